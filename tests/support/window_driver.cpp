#include "window_driver.h"

#include <QApplication>
#include <QDialog>

WindowDriver::WindowDriver(Finder find, Action action) : m_find(std::move(find)), m_action(std::move(action))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &WindowDriver::look);
    m_timer.start();
}

WindowDriver::~WindowDriver()
{
    m_timer.stop();
}

void WindowDriver::look()
{
    QWidget *window = m_find();
    if (!window)
        return;
    m_timer.stop();
    m_acted = true;
    m_action(window);
}

WindowDriver::Finder WindowDriver::activeModal()
{
    return []() -> QWidget * {
        QWidget *w = QApplication::activeModalWidget();
        return w && w->isActiveWindow() ? w : nullptr;
    };
}

RejectModalDialogs::RejectModalDialogs()
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            ++m_rejected;
            dialog->reject();
        }
    });
    m_timer.start();
}
