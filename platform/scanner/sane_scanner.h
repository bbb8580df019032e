#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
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

// A setting that a device offers before a scan, with its current value. Only a few common ones
// are read ("source", "mode", "resolution"), and only when the device lets them be set and
// offers more than one value.
struct Option {
    QString name;  // SANE's name: "source", "mode", "resolution"
    QString title; // SANE's own title, in English
    QString unit;  // "dpi" for a resolution, else empty
    QVariant value;
    // The values to choose from (texts or numbers), when the device lists them …
    QVariantList choices;
    // … or else a range of whole numbers.
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    bool isRange() const { return choices.isEmpty(); }
};

// The settings read, in this order, when the device has them.
QStringList offeredOptionNames();

// Starts SANE once per process. False when the library cannot start.
bool initialise();
// The devices SANE finds now, on this computer and on the network (through saned); empty when
// there are none or SANE cannot start.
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

// Finds the device at a position of SANE's list and reads the settings it offers, on a thread of
// its own (finding and opening a device can take seconds). The device is closed again before
// finished: the scan opens it afresh.
class DeviceProbe : public QObject {
    Q_OBJECT
public:
    explicit DeviceProbe(int position, QObject *parent = nullptr);
    ~DeviceProbe() override; // waits for the thread

    void start();
    bool isRunning() const { return m_running; }

    // Valid once finished has come with ok true.
    Device device() const { return m_device; }
    QList<Option> options() const { return m_options; }

signals:
    // ok false: no device at that position, or it cannot be opened (error: SANE's message).
    void finished(bool ok, const QString &error);

private:
    void run();

    int m_position;
    Device m_device;
    QList<Option> m_options;
    std::thread m_thread;
    bool m_running = false;
};

} // namespace scanner
