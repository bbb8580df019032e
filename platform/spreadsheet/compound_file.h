#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace spreadsheet::detail {

// The streams of a compound file, the container an .xls workbook lies in: a header, a table
// of sector chains (FAT), a directory of named streams, and small streams kept in 64-byte
// pieces of a stream of their own (the mini stream, with its own table).
//
// Everything is checked as it is read: every sector inside the file, every chain without a
// loop and as long as its stream says. A damaged container throws SpreadsheetError with the
// reason; no file makes the reader read outside it or go round forever.
class CompoundFile {
public:
    // Reads the header, the tables and the directory.
    explicit CompoundFile(QByteArray bytes);

    // The stream of that name in the top storage (letter case ignored), whole; nothing
    // when there is none.
    std::optional<QByteArray> stream(QStringView name) const;

private:
    struct Entry {
        QString name;
        std::uint8_t type = 0; // 1 storage, 2 stream, 5 the root
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    const char *sector(std::uint32_t index) const;
    std::uint32_t sectorCount() const;
    // The sectors of a chain of `table`, from `start`, as many as `needed`, each below `limit`.
    std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t> &table, std::uint64_t needed,
                                     std::uint32_t limit) const;
    // The whole chain, to its end.
    std::vector<std::uint32_t> wholeChain(std::uint32_t start) const;
    QByteArray read(std::uint32_t start, std::uint64_t size) const;
    QByteArray readMini(std::uint32_t start, std::uint64_t size) const;
    void readTables();
    void readDirectory();

    QByteArray m_bytes;
    int m_sectorShift = 9;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    QByteArray m_miniStream;
    std::vector<Entry> m_entries;
};

} // namespace spreadsheet::detail
