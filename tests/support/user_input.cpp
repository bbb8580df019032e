#include "user_input.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
        } else if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

QStringList ClickToolButton(QToolButton *button, const QString &entry)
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
    QTest::mouseClick(button, Qt::LeftButton);
    return entries;
}
