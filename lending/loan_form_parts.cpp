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
    label->setText(required ? text.toHtmlEscaped() + QStringLiteral("<span style=\"color:#0000ff\">*</span>")
                            : text.toHtmlEscaped());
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
