#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on a window as soon as it is there, from the event loop: a test arms a driver, then
// runs the command that opens a dialog with exec() (or starts a message loop that shows a
// window), and the driver drives that window. The action must end the dialog or the loop,
// so that nothing is left waiting. A driver acts once and stops looking when destroyed.
class WindowDriver : public QObject {
public:
    using Finder = std::function<QWidget *()>;
    using Action = std::function<void(QWidget *)>;

    WindowDriver(Finder find, Action action);
    ~WindowDriver() override;

    bool acted() const { return m_acted; }

    // The active modal dialog, once it has the focus.
    static Finder activeModal();
    // A visible, active top-level window of the class.
    template <typename T>
    static Finder activeWindowOf()
    {
        return []() -> QWidget * {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<T *>(w) && w->isVisible() && w->isActiveWindow())
                    return w;
            }
            return nullptr;
        };
    }
    // A top-level window of the class, active or not (a progress dialog shows behind the
    // window the clerk works in); with visibleOnly, once it is shown.
    template <typename T>
    static Finder windowOf(bool visibleOnly = true)
    {
        return [visibleOnly]() -> QWidget * {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<T *>(w) && (!visibleOnly || w->isVisible()))
                    return w;
            }
            return nullptr;
        };
    }

private:
    void look();

    Finder m_find;
    Action m_action;
    QTimer m_timer;
    bool m_acted = false;
};

// Answers any modal dialog that opens while it lives by rejecting it: the guard around a
// command whose dialog a test does not drive.
class RejectModalDialogs : public QObject {
public:
    RejectModalDialogs();
    int rejected() const { return m_rejected; }

private:
    QTimer m_timer;
    int m_rejected = 0;
};
