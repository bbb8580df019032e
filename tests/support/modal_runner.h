#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs a command that opens a modal dialog with exec(): the action runs on the dialog inside
// its modal loop, then the dialog is closed if the action left it open (any other modal
// window is closed unanswered). True when a dialog of the class opened. The look ends with
// the call, so it never acts on a later dialog.
template <typename T>
bool RunModal(const std::function<void()> &open, const std::function<void(T &)> &act)
{
    bool seen = false;
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<T *>(modal)) {
            seen = true;
            act(*dialog);
        }
        if (modal && modal->isVisible())
            modal->close();
    });
    look.start(0);
    open();
    return seen;
}

// Runs the action on the modal window the next exec() opens (a dialog opened by a dialog).
inline void OnNextModal(const std::function<void(QWidget *)> &action)
{
    QTimer::singleShot(0, [action] { action(QApplication::activeModalWidget()); });
}
