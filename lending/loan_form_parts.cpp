/*
 * Shared building blocks for the lending dialogs: labels, buttons, field colours and the final
 * layout. A dialog creates its widgets first and then passes them to LayoutLoanForm, which
 * arranges them, binds the keys and fixes the size.
 */
#include "loan_form_parts.h"

#include "core/base_dbform.h"
#include "core/win_color.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

QLabel *LoanFieldLabel(const QString &name, const QString &text, QWidget *buddy, QWidget *parent, bool required)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // The caption is escaped before its blanks are replaced. The other way round, the ampersand of
    // the inserted entity would be escaped as well and show up as text.
    label->setTextFormat(Qt::RichText);
    // Rich text for the blue star; the blanks that space the caption out are kept.
    const QString caption = text.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    label->setText(required ? caption + QStringLiteral("<span style=\"color:#0000ff\">*</span>") : caption);
    label->setBuddy(buddy);
    return label;
}

QPushButton *LoanFormButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Qt makes push buttons in a dialog auto-default, which lets Enter trigger them; here Enter is
    // wanted for the fields.
    button->setAutoDefault(false);
    return button;
}

void PaintField(QWidget *field, int bgr)
{
    // Changes a copy of the field's own palette, so its other colours survive. In this byte order
    // 0x000000FF is red.
    QPalette p = field->palette();
    p.setColor(QPalette::Base, fromWinColor(bgr));
    field->setPalette(p);
}

QString SaveErrorText(const QString &message)
{
    return QStringLiteral("保存失败：") + message;
}

void LayoutLoanForm(Tfrm_base_dbform *form, const QList<QPair<QLabel *, QWidget *>> &rows, QPushButton *save,
                    QPushButton *close, const QSize &minimum)
{
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(14);
    for (int i = 0; i < rows.size(); ++i) {
        fields->addWidget(rows[i].first, i, 0, Qt::AlignRight | Qt::AlignVCenter);
        fields->addWidget(rows[i].second, i, 1);
        form->bindKeyP(rows[i].second);
        form->bindKeyD(rows[i].second);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addSpacing(24);
    buttons->addWidget(close);
    buttons->addStretch(1);
    // Installs itself as the form's layout, so the form must not have one yet.
    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(40, 28, 40, 22);
    outer->addLayout(fields);
    outer->addSpacing(18);
    outer->addLayout(buttons);
    // Comes last because the size hint depends on the finished layout. The larger value wins per
    // direction: a hint of 420 x 300 with a minimum of 500 x 260 gives 500 x 300.
    form->setFixedSize(form->sizeHint().expandedTo(minimum));
}
