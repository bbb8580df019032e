#include "plain_text_box.h"

#include "db/value_text.h"

#include <QMimeData>
#include <QTextDocumentFragment>

void PlainTextBox::insertFromMimeData(const QMimeData *source)
{
    if (!source || !(textInteractionFlags() & Qt::TextEditable))
        return;
    QString text = source->text();
    if (text.isEmpty() && source->hasHtml())
        text = QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    text = db::withoutDroppedControls(text);
    if (text.isEmpty())
        return;
    insertPlainText(text);
    ensureCursorVisible();
}
