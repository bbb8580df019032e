/*
 * Pairs a read-only field with a button that asks the owner to open a dialog. The owner answers
 * customDlg and hands the result back through setColor or setText.
 */
#include "dlg_edit_box.h"

#include "core/win_color.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

DlgEditBox::DlgEditBox(const QString &name, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    setObjectName(name);
    m_edit->setObjectName(name + QStringLiteral("Edit"));
    m_edit->setReadOnly(true);
    m_edit->setFocusPolicy(Qt::NoFocus);
    m_button->setObjectName(name + QStringLiteral("Button"));
    m_button->setText(QStringLiteral("…"));
    m_button->setFocusPolicy(Qt::TabFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    // Focus given to the whole widget goes to the button, as the field itself takes none.
    setFocusProxy(m_button);
    connect(m_button, &QToolButton::clicked, this, &DlgEditBox::customDlg);
    setColor(kDesignColor);
}

void DlgEditBox::setColor(int bgr)
{
    // Only the three colour bytes are kept: 0x12FF0000 is stored as 0x00FF0000.
    m_color = bgr & 0x00FFFFFF;
    QPalette p = m_edit->palette();
    p.setColor(QPalette::Base, fromWinColor(m_color));
    m_edit->setPalette(p);
}

QString DlgEditBox::text() const
{
    return m_edit->text();
}

void DlgEditBox::setText(const QString &text)
{
    m_edit->setText(text);
    // Returns to the start, so a long text shows its beginning.
    m_edit->setCursorPosition(0);
}
