#include "scanner/scan_process.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QtEndian>
#include <QFileInfo>
#include <QIODevice>

#include <cstring>

namespace scanner {

namespace {

QString g_helperProgram;

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

template <typename Write>
QByteArray encoded(Write write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    write(out);
    return bytes;
}

template <typename Read>
bool decoded(const QByteArray &bytes, Read read)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    read(in);
    return in.status() == QDataStream::Ok;
}

QDataStream &operator<<(QDataStream &out, const Device &device)
{
    return out << device.name << device.label;
}

QDataStream &operator>>(QDataStream &in, Device &device)
{
    return in >> device.name >> device.label;
}

} // namespace

void setHelperProgram(const QString &path)
{
    g_helperProgram = path;
}

QString helperProgram()
{
    return g_helperProgram.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/tolm-scanner")
                                     : g_helperProgram;
}

// --- a device operation in the helper --------------------------------------------------------

DeviceTask::DeviceTask(QObject *parent) : QObject(parent)
{
    // A driver's own messages go where the program's go.
    m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_stopTimer.setSingleShot(true);
    m_stopTimer.setInterval(kStopWithinMs);
    connect(&m_stopTimer, &QTimer::timeout, &m_helper, &QProcess::kill);
    connect(&m_helper, &QProcess::readyReadStandardOutput, this, &DeviceTask::readRecords);
    connect(&m_helper, &QProcess::finished, this, &DeviceTask::helperEnded);
    connect(&m_helper, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(false, QFileInfo(m_helper.program()).fileName() + QStringLiteral(": ") + m_helper.errorString());
    });
}

DeviceTask::~DeviceTask()
{
    if (m_helper.state() == QProcess::NotRunning)
        return;
    m_helper.disconnect(this);
    m_helper.closeWriteChannel();
    // Waiting reads what the helper still writes, so that it is never held up writing.
    if (!m_helper.waitForFinished(kStopWithinMs)) {
        m_helper.kill();
        m_helper.waitForFinished(kStopWithinMs);
    }
}

void DeviceTask::startHelper(const QStringList &arguments)
{
    if (m_running)
        return;
    m_running = true;
    m_cancelled = false;
    m_outcome.reset();
    m_helper.start(helperProgram(), arguments);
}

void DeviceTask::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    // The end of its input is the helper's cue to stop.
    m_helper.closeWriteChannel();
    m_stopTimer.start();
}

void DeviceTask::readRecords()
{
    QDataStream in(&m_helper);
    in.setVersion(kStreamVersion);
    for (;;) {
        // Decoding waits until the whole record has come (its tag, its payload's length and
        // the payload), so that a large page is decoded once, not again at every piece.
        const QByteArray head = m_helper.peek(5);
        if (head.size() < 5)
            return;
        const quint32 length = qFromBigEndian<quint32>(head.constData() + 1);
        if (length != 0xFFFFFFFFu && m_helper.bytesAvailable() < 5 + qint64(length))
            return;
        in.startTransaction();
        quint8 tag = 0;
        QByteArray payload;
        in >> tag >> payload;
        if (!in.commitTransaction())
            return; // the rest comes later
        if (tag == helper::OutcomeRecord)
            m_outcome = helper::outcomeFrom(payload);
        else
            record(tag, payload);
    }
}

void DeviceTask::helperEnded()
{
    readRecords();
    if (m_cancelled)
        end(false, QString());
    else if (m_outcome)
        end(m_outcome->ok, m_outcome->error);
    else // ended without its outcome: crashed or was ended
        end(false, QFileInfo(m_helper.program()).fileName() + QStringLiteral(": ") + m_helper.errorString());
}

void DeviceTask::end(bool ok, const QString &error)
{
    if (!m_running)
        return;
    m_stopTimer.stop();
    m_running = false;
    emit finished(ok, error);
}

ScanJob::ScanJob(const QString &deviceName, const QVariantMap &options, int maxPages, QObject *parent)
    : DeviceTask(parent), m_device(deviceName), m_options(options), m_maxPages(maxPages)
{
}

void ScanJob::start()
{
    startHelper({QStringLiteral("scan"), m_device, QString::number(m_maxPages), helper::optionsArgument(m_options)});
}

void ScanJob::record(quint8 tag, const QByteArray &payload)
{
    if (tag != helper::PageRecord)
        return;
    const QImage page = helper::pageFrom(payload);
    if (!page.isNull())
        emit pageScanned(page);
}

DeviceProbe::DeviceProbe(int position, QObject *parent) : DeviceTask(parent), m_position(position)
{
}

void DeviceProbe::start()
{
    if (isRunning())
        return;
    m_device = {};
    m_options.clear();
    startHelper({QStringLiteral("probe"), QString::number(m_position)});
}

void DeviceProbe::record(quint8 tag, const QByteArray &payload)
{
    if (tag != helper::ProbeRecord)
        return;
    const Probe probe = helper::probeFrom(payload);
    m_device = probe.device;
    m_options = probe.options;
}

DeviceList::DeviceList(QObject *parent) : DeviceTask(parent)
{
}

void DeviceList::start()
{
    if (isRunning())
        return;
    m_devices.clear();
    startHelper({QStringLiteral("list")});
}

void DeviceList::record(quint8 tag, const QByteArray &payload)
{
    if (tag == helper::ListRecord)
        m_devices = helper::listFrom(payload);
}

// --- the helper's records ---------------------------------------------------------------------

namespace helper {

bool writeRecord(QIODevice &out, Tag tag, const QByteArray &payload)
{
    const QByteArray bytes = encoded([&](QDataStream &s) { s << quint8(tag) << payload; });
    return out.write(bytes) == bytes.size();
}

QByteArray pagePayload(const QImage &page)
{
    return encoded([&](QDataStream &s) {
        s << qint32(page.width()) << qint32(page.height()) << qint32(page.format())
          << QByteArray::fromRawData(reinterpret_cast<const char *>(page.constBits()), page.sizeInBytes());
    });
}

QImage pageFrom(const QByteArray &payload)
{
    qint32 width = 0, height = 0, format = 0;
    QByteArray bits;
    if (!decoded(payload, [&](QDataStream &in) { in >> width >> height >> format >> bits; })
        || (format != QImage::Format_RGB32 && format != QImage::Format_Grayscale8) || width <= 0 || height <= 0)
        return QImage();
    QImage page(width, height, QImage::Format(format));
    if (page.isNull() || page.sizeInBytes() != bits.size())
        return QImage();
    std::memcpy(page.bits(), bits.constData(), size_t(bits.size()));
    return page;
}

QByteArray probePayload(const Probe &probe)
{
    return encoded([&](QDataStream &s) {
        s << probe.device << qint32(probe.options.size());
        for (const Option &o : probe.options)
            s << o.name << o.title << o.unit << o.value << o.choices << qint32(o.minimum) << qint32(o.maximum)
              << qint32(o.step);
    });
}

Probe probeFrom(const QByteArray &payload)
{
    Probe probe;
    const bool read = decoded(payload, [&](QDataStream &in) {
        qint32 count = 0;
        in >> probe.device >> count;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            Option o;
            qint32 minimum = 0, maximum = 0, step = 1;
            in >> o.name >> o.title >> o.unit >> o.value >> o.choices >> minimum >> maximum >> step;
            o.minimum = minimum;
            o.maximum = maximum;
            o.step = step;
            probe.options.append(o);
        }
    });
    return read ? probe : Probe();
}

QByteArray listPayload(const QList<Device> &devices)
{
    return encoded([&](QDataStream &s) {
        s << qint32(devices.size());
        for (const Device &d : devices)
            s << d;
    });
}

QList<Device> listFrom(const QByteArray &payload)
{
    QList<Device> devices;
    const bool read = decoded(payload, [&](QDataStream &in) {
        qint32 count = 0;
        in >> count;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            Device d;
            in >> d;
            devices.append(d);
        }
    });
    return read ? devices : QList<Device>();
}

QByteArray outcomePayload(const ScanOutcome &outcome)
{
    return encoded([&](QDataStream &s) { s << outcome.ok << outcome.error; });
}

std::optional<ScanOutcome> outcomeFrom(const QByteArray &payload)
{
    ScanOutcome outcome;
    if (!decoded(payload, [&](QDataStream &in) { in >> outcome.ok >> outcome.error; }))
        return std::nullopt;
    return outcome;
}

QString optionsArgument(const QVariantMap &options)
{
    return QString::fromLatin1(encoded([&](QDataStream &s) { s << options; }).toBase64());
}

QVariantMap optionsFrom(const QString &argument)
{
    QVariantMap options;
    if (!decoded(QByteArray::fromBase64(argument.toLatin1()), [&](QDataStream &in) { in >> options; }))
        return {};
    return options;
}

} // namespace helper

} // namespace scanner
