#pragma once

// B5's children report the first paint of their window on standard output and end: the
// program's start-up (bench_startup) and the bare window it is compared with (bare-window).

#include <QEvent>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <link.h>
#include <unistd.h>

// The shared objects the process has loaded (the executable and the kernel's vDSO included).
inline int loadedObjects()
{
    int count = 0;
    dl_iterate_phdr([](dl_phdr_info *, size_t, void *data) { return ++*static_cast<int *>(data), 0; }, &count);
    return count;
}

// Reports the first paint of the window named `windowName` (any window when empty) once the
// paint pass that drew it has finished, as "painted WIDTH HEIGHT OBJECTS", and ends the
// process.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString windowName) : m_windowName(std::move(windowName)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget *window = static_cast<QWidget *>(watched)->window();
            if (m_windowName.isEmpty() || window->objectName() == m_windowName) {
                m_seen = true;
                const QSize size = window->size();
                QTimer::singleShot(0, [size] {
                    std::printf("painted %d %d %d\n", size.width(), size.height(), loadedObjects());
                    std::fflush(stdout);
                    ::_exit(0);
                });
            }
        }
        return false;
    }

private:
    QString m_windowName;
    bool m_seen = false;
};
