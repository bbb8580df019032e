#include "repeated_zip.h"

#include <QFile>
#include <QtTest>
#include <zlib.h>

namespace {

// Deflate's bits, first bit lowest.
class BitWriter {
public:
    void put(quint32 value, int bits)
    {
        m_held |= quint64(value) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_bytes.append(char(m_held & 0xFF));
            m_held >>= 8;
            m_count -= 8;
        }
    }
    // A Huffman code, first bit highest.
    void putCode(quint32 code, int bits)
    {
        quint32 reversed = 0;
        for (int i = 0; i < bits; ++i)
            reversed |= ((code >> i) & 1u) << (bits - 1 - i);
        put(reversed, bits);
    }
    QByteArray finish()
    {
        if (m_count > 0)
            m_bytes.append(char(m_held & 0xFF));
        m_held = 0;
        m_count = 0;
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint64 m_held = 0;
    int m_count = 0;
};

// One block of deflate's fixed codes.
class FixedBlock {
public:
    FixedBlock() { m_out.put(1 | 1 << 1, 3); } // the last block, fixed codes

    void literal(uchar c)
    {
        if (c < 144)
            m_out.putCode(0x30 + c, 8);
        else
            m_out.putCode(0x190 + (c - 144), 9);
    }
    void symbol(int s) // 256 ... 287
    {
        if (s < 280)
            m_out.putCode(quint32(s - 256), 7);
        else
            m_out.putCode(quint32(0xC0 + (s - 280)), 8);
    }
    // A copy of `length` (3 ... 258) bytes from `distance` (1 ... 32768) back.
    void copy(int length, int distance)
    {
        static const int lengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int lengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int distanceBase[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                           33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        int l = 28;
        while (lengthBase[l] > length)
            --l;
        symbol(257 + l);
        m_out.put(quint32(length - lengthBase[l]), lengthExtra[l]);
        int d = 29;
        while (distanceBase[d] > distance)
            --d;
        m_out.putCode(quint32(d), 5);
        m_out.put(quint32(distance - distanceBase[d]), d < 4 ? 0 : d / 2 - 1);
    }
    QByteArray finish()
    {
        symbol(256);
        return m_out.finish();
    }

private:
    BitWriter m_out;
};

struct Entry {
    QByteArray name;
    QByteArray data;
    quint32 crc = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

Entry deflated(const QString &name, const RepeatedPart &part)
{
    Entry entry;
    entry.name = name.toUtf8();
    FixedBlock block;
    uLong crc = crc32(0, nullptr, 0);
    for (const RepeatedPiece &piece : part) {
        const qsizetype length = piece.bytes.size();
        if (length == 0 || piece.times == 0)
            continue;
        for (const char c : piece.bytes)
            block.literal(uchar(c));
        quint64 rest = (piece.times - 1) * quint64(length);
        if (length > 32768) {
            for (quint64 t = 1; t < piece.times; ++t)
                for (const char c : piece.bytes)
                    block.literal(uchar(c));
            rest = 0;
        }
        // The rest as copies of what lies one piece back; the last two share what is left.
        while (rest >= 3) {
            const quint64 take = rest > 258 && rest < 261 ? 130 : std::min<quint64>(rest, 258);
            block.copy(int(take), int(length));
            rest -= take;
        }
        for (; rest > 0; --rest) // fewer than three bytes: as they are
            block.literal(uchar(piece.bytes.at(qsizetype((piece.times * quint64(length) - rest) % quint64(length)))));
        // The checksum of the piece repeated, by doubling.
        uLong once = crc32(0, reinterpret_cast<const Bytef *>(piece.bytes.constData()), uInt(length));
        quint64 onceLength = quint64(length);
        for (quint64 times = piece.times; times > 0; times >>= 1) {
            if (times & 1)
                crc = crc32_combine(crc, once, z_off_t(onceLength));
            once = crc32_combine(once, once, z_off_t(onceLength));
            onceLength *= 2;
        }
        entry.size += piece.times * quint64(length);
    }
    entry.data = block.finish();
    entry.crc = quint32(crc);
    return entry;
}

void putLE(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

void WriteRepeatedZip(const QString &path, const QList<QPair<QString, RepeatedPart>> &parts)
{
    QByteArray zip;
    QList<Entry> entries;
    for (const auto &[name, part] : parts) {
        Entry entry = deflated(name, part);
        QVERIFY(entry.size < (quint64(1) << 32));
        entry.offset = quint64(zip.size());
        zip += QByteArray("PK\x03\x04", 4);
        putLE(zip, 20, 2);   // version needed
        putLE(zip, 0, 2);    // flags
        putLE(zip, 8, 2);    // deflated
        putLE(zip, 0, 2);    // time
        putLE(zip, 0x21, 2); // date: 1980-01-01
        putLE(zip, entry.crc, 4);
        putLE(zip, quint64(entry.data.size()), 4);
        putLE(zip, entry.size, 4);
        putLE(zip, quint64(entry.name.size()), 2);
        putLE(zip, 0, 2);
        zip += entry.name + entry.data;
        entries.append(entry);
    }
    const quint64 directory = quint64(zip.size());
    for (const Entry &entry : entries) {
        zip += QByteArray("PK\x01\x02", 4);
        putLE(zip, 20, 2); // made by
        putLE(zip, 20, 2); // needed
        putLE(zip, 0, 2);
        putLE(zip, 8, 2);
        putLE(zip, 0, 2);
        putLE(zip, 0x21, 2);
        putLE(zip, entry.crc, 4);
        putLE(zip, quint64(entry.data.size()), 4);
        putLE(zip, entry.size, 4);
        putLE(zip, quint64(entry.name.size()), 2);
        putLE(zip, 0, 2);  // extra
        putLE(zip, 0, 2);  // comment
        putLE(zip, 0, 2);  // disk
        putLE(zip, 0, 2);  // internal attributes
        putLE(zip, 0, 4);  // external attributes
        putLE(zip, entry.offset, 4);
        zip += entry.name;
    }
    const quint64 directorySize = quint64(zip.size()) - directory;
    zip += QByteArray("PK\x05\x06", 4);
    putLE(zip, 0, 2);
    putLE(zip, 0, 2);
    putLE(zip, quint64(entries.size()), 2);
    putLE(zip, quint64(entries.size()), 2);
    putLE(zip, directorySize, 4);
    putLE(zip, directory, 4);
    putLE(zip, 0, 2);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(zip), zip.size());
}
