// B5's observer of a process's first frame, the same for every process it times: preloaded
// (LD_PRELOAD) into a Qt program, it takes the place of QBackingStore::flush, the call through
// which a widget window's painted content goes to the window system. After the first flush it
// waits until the display server has taken the frame in (QGuiApplication::sync), writes the
// monotonic clock's time, the window's size and the shared objects loaded to the file named
// in BENCH_FIRST_FLUSH_FILE, and ends the process. The starter notes the clock just before it
// starts the process: the difference is the start-up to the first frame shown.

#include <QBackingStore>
#include <QGuiApplication>
#include <QPoint>
#include <QRegion>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace {

using Flush = void (*)(QBackingStore *, const QRegion &, QWindow *, const QPoint &);

Flush realFlush()
{
    static const Flush real = reinterpret_cast<Flush>(
        dlvsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint", "Qt_6"));
    return real;
}

int loadedObjects()
{
    int count = 0;
    dl_iterate_phdr([](dl_phdr_info *, size_t, void *data) { return ++*static_cast<int *>(data), 0; }, &count);
    return count - 1; // not this observer
}

void report(QWindow *window)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *path = getenv("BENCH_FIRST_FLUSH_FILE");
    if (!path)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[160];
    const QSize size = window ? window->size() : QSize();
    const int n = snprintf(line, sizeof line, "%lld %d %d %d\n",
                           static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, size.width(),
                           size.height(), loadedObjects());
    if (n > 0)
        [[maybe_unused]] const ssize_t written = write(fd, line, size_t(n)); // a short line: the starter says so
    close(fd);
}

} // namespace

void QBackingStore::flush(const QRegion &region, QWindow *window, const QPoint &offset)
{
    realFlush()(this, region, window, offset);
    static bool done = false;
    if (done)
        return;
    done = true;
    QGuiApplication::sync(); // the display server has the frame
    report(window);
    _exit(0);
}
