#include "control_character_filter.h"

#include "db/value_text.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace {

// Takes any text, less its control characters; the cursor keeps its place in what is left.
class ControlCharacterFilter : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override
    {
        if (db::hasDroppedControls(input)) {
            const QStringView before = QStringView(input).left(std::clamp<qsizetype>(position, 0, input.size()));
            position -= int(std::count_if(before.begin(), before.end(),
                                          [](QChar c) { return db::isDroppedControl(c.unicode()); }));
            input = db::withoutDroppedControls(input);
        }
        return Acceptable;
    }
};

} // namespace

void KeepControlCharactersOut(QLineEdit *box)
{
    box->setValidator(new ControlCharacterFilter(box));
}
