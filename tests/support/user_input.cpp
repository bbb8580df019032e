#include "user_input.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

void typeOne(QWidget *widget, QChar c)
{
    if (!widget)
        return;
    if (c == QLatin1Char('\n')) {
        QTest::keyClick(widget, Qt::Key_Return);
    } else if (c.unicode() < 128) {
        QTest::keyClick(widget, c.toLatin1());
    } else {
        // The composition may open an editor (a grid cell's) that has the focus for the commit.
        QInputMethodEvent compose(QString(c), {});
        QApplication::sendEvent(widget, &compose);
        QWidget *focus = QApplication::focusWidget();
        QWidget *target = focus && (focus == widget || widget->isAncestorOf(focus) || focus->isAncestorOf(widget))
                              ? focus
                              : widget;
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(target, &commit);
    }
}

} // namespace

void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        typeOne(widget, c);
}

void TypeText(const QString &text)
{
    for (const QChar c : text)
        typeOne(QApplication::focusWidget(), c);
}

namespace {

// Runs the user's action that drops a menu down and answers the menu from the event loop:
// the visible entry with the text is clicked, or the menu is closed unused. Returns the texts
// of the menu's visible entries ("-" for a separator).
QStringList AnswerMenuOf(const std::function<void()> &action, const QString &entry)
{
    QStringList entries;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        look.stop();
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            if (!a->isVisible())
                continue;
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (!chosen && !entry.isEmpty() && !a->isSeparator() && a->text() == entry)
                chosen = a;
        }
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            menu->close();
    });
    look.start();
    action();
    return entries;
}

} // namespace

QStringList ClickToolButton(QToolButton *button, const QString &entry)
{
    return AnswerMenuOf([button] { QTest::mouseClick(button, Qt::LeftButton); }, entry);
}

QStringList ChoosePopupEntry(QWidget *widget, const QString &entry)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    QWidget *target = area ? area->viewport() : widget;
    return AnswerMenuOf(
        [target] {
            const QPoint middle = target->rect().center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, middle, target->mapToGlobal(middle));
            QApplication::sendEvent(target, &click);
        },
        entry);
}
