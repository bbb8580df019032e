#pragma once

#include <QtEndian>

#include <cstdint>

// Numbers where they lie in the bytes of a file written on a little-endian machine.
namespace spreadsheet::detail {

inline std::uint16_t u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

inline std::uint32_t u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

inline std::uint64_t u64(const char *p)
{
    return qFromLittleEndian<quint64>(p);
}

} // namespace spreadsheet::detail
