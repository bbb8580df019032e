#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <thread>

// Scanning through SANE. Devices are listed in SANE's order (their position is what the
// scanner dialog stores); a scan runs on a thread of its own and delivers one image per page.
namespace scanner {

struct Device {
    QString name;  // "test:0", "epson2:libusb:001:004", …
    QString label; // vendor and model, for people
};

// Starts SANE once per process. False when the library cannot start.
bool initialise();
// The devices SANE finds now (empty when there are none or SANE cannot start).
QList<Device> devices();

// One scan of one device: every page the device delivers, until its feeder is empty (a
// flatbed delivers one page), at most maxPages when that is above 0. Options are set by
// name before the first page (a device's "source", "mode", "resolution", …).
class ScanJob : public QObject {
    Q_OBJECT
public:
    ScanJob(const QString &deviceName, const QVariantMap &options = {}, int maxPages = 0, QObject *parent = nullptr);
    ~ScanJob() override; // cancels and waits for the thread

    void start();
    // Asks the device to stop; finished follows.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void pageScanned(const QImage &page);
    // ok false: error holds SANE's message ("" when cancelled).
    void finished(bool ok, const QString &error);

private:
    void run();

    QString m_device;
    QVariantMap m_options;
    int m_maxPages;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<void *> m_handle{nullptr};
    bool m_running = false;
};

} // namespace scanner
