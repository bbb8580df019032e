#pragma once

#include "scanner/sane_scanner.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class QIODevice;

// Device operations of the scanner dialog, run by the scan helper (tolm-scanner beside the
// program) in a process of its own: a driver that hangs, crashes or leaves its process broken
// (a driver's reader thread cancelled in the middle of an allocation) ends only that process.
// The program waits for it with the event loop running and ends it when it does not stop when
// asked.
namespace scanner {

// The helper to run; tolm-scanner beside the program unless set.
void setHelperProgram(const QString &path);
QString helperProgram();

// A device operation in the helper. Its outcome comes as finished, exactly once per start.
class DeviceTask : public QObject {
    Q_OBJECT
public:
    ~DeviceTask() override; // stops the helper, waiting for it at most 2 × kStopWithinMs

    // How long the helper has to stop when asked before it is ended.
    static constexpr int kStopWithinMs = 2000;

    bool isRunning() const { return m_running; }
    // Asks the helper to stop; finished(false, "") follows within kStopWithinMs.
    void cancel();

signals:
    // ok false: error holds SANE's message ("" when cancelled).
    void finished(bool ok, const QString &error);

protected:
    explicit DeviceTask(QObject *parent);
    void startHelper(const QStringList &arguments);
    // A record of the helper other than its outcome.
    virtual void record(quint8 tag, const QByteArray &payload) = 0;

private:
    void readRecords();
    void helperEnded();
    void end(bool ok, const QString &error);

    QProcess m_helper;
    QTimer m_stopTimer;
    std::optional<ScanOutcome> m_outcome;
    bool m_running = false;
    bool m_cancelled = false;
};

// One scan of one device (scanPages in the helper).
class ScanJob : public DeviceTask {
    Q_OBJECT
public:
    ScanJob(const QString &deviceName, const QVariantMap &options = {}, int maxPages = 0, QObject *parent = nullptr);

    void start();

signals:
    void pageScanned(const QImage &page);

protected:
    void record(quint8 tag, const QByteArray &payload) override;

private:
    QString m_device;
    QVariantMap m_options;
    int m_maxPages;
};

// Finds the device at a position of SANE's list and reads the settings it offers (probeDevice
// in the helper): finding and opening a device can take seconds.
class DeviceProbe : public DeviceTask {
    Q_OBJECT
public:
    explicit DeviceProbe(int position, QObject *parent = nullptr);

    void start();

    // Valid once finished has come with ok true.
    Device device() const { return m_device; }
    QList<Option> options() const { return m_options; }

protected:
    void record(quint8 tag, const QByteArray &payload) override;

private:
    int m_position;
    Device m_device;
    QList<Option> m_options;
};

// The devices SANE finds, on this computer and on the network (listDevices in the helper):
// loading the drivers and searching the network can take seconds, or hang.
class DeviceList : public DeviceTask {
    Q_OBJECT
public:
    explicit DeviceList(QObject *parent = nullptr);

    void start();

    // Valid once finished has come with ok true; in SANE's order.
    QList<Device> devices() const { return m_devices; }

protected:
    void record(quint8 tag, const QByteArray &payload) override;

private:
    QList<Device> m_devices;
};

// What the helper writes on its standard output: records, each a tag and its payload in a
// QDataStream; the outcome record comes last.
namespace helper {

enum Tag : quint8 { PageRecord = 'P', ProbeRecord = 'D', ListRecord = 'L', OutcomeRecord = 'E' };

// False when the record could not be written whole.
bool writeRecord(QIODevice &out, Tag tag, const QByteArray &payload);

QByteArray pagePayload(const QImage &page);
QImage pageFrom(const QByteArray &payload); // null when the payload is no page
QByteArray probePayload(const Probe &probe);
Probe probeFrom(const QByteArray &payload);
QByteArray listPayload(const QList<Device> &devices);
QList<Device> listFrom(const QByteArray &payload); // empty when unreadable
QByteArray outcomePayload(const ScanOutcome &outcome);
std::optional<ScanOutcome> outcomeFrom(const QByteArray &payload); // none when unreadable

// The device settings of a scan as one command-line argument.
QString optionsArgument(const QVariantMap &options);
QVariantMap optionsFrom(const QString &argument);

} // namespace helper

} // namespace scanner
