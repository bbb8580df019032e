#include "loan_form_parts.h"

#include "core/win_color.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

QLabel *LoanFieldLabel(const QString &name, const QString &text, QWidget *buddy, QWidget *parent, bool required)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    // Rich text for the blue star; the blanks that space the caption out are kept.
    const QString caption = text.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    label->setText(required ? caption + QStringLiteral("<span style=\"color:#0000ff\">*</span>") : caption);
    label->setBuddy(buddy);
    return label;
}

void PaintField(QWidget *field, int bgr)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, fromWinColor(bgr));
    field->setPalette(p);
}

QString SaveErrorText(const QString &message)
{
    return QStringLiteral("保存失败：") + message;
}
