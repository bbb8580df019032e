#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include <sys/mman.h>

namespace spreadsheet {

// An array of plain values that grows at its end without copying: its pages come straight
// from the system and are moved, not copied, when it grows (mremap), and go back to the
// system when it is freed. It begins with room of 64 MB of address space, of which only the
// pages written to are ever backed, and asks for huge pages, so that a few faults bring in
// megabytes (a fault is costly on these machines).
template<typename T>
class GrowingBlock {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingBlock() = default;
    ~GrowingBlock() { release(); }
    GrowingBlock(GrowingBlock &&other) noexcept { take(other); }
    GrowingBlock &operator=(GrowingBlock &&other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    GrowingBlock(const GrowingBlock &) = delete;
    GrowingBlock &operator=(const GrowingBlock &) = delete;

    T *data() { return m_data; }
    const T *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }
    T &back() { return m_data[m_size - 1]; }

    void push_back(const T &value)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = value;
    }
    // Room for `count` more values at the end, not yet counted; append() counts them.
    T *reserveMore(std::size_t count)
    {
        if (m_capacity - m_size < count)
            grow(m_size + count);
        return m_data + m_size;
    }
    void append(const T *values, std::size_t count)
    {
        std::memcpy(reserveMore(count), values, count * sizeof(T));
        m_size += count;
    }
    void appended(std::size_t count) { m_size += count; }
    void resize(std::size_t size)
    {
        if (size > m_capacity)
            grow(size);
        if (size > m_size)
            std::memset(static_cast<void *>(m_data + m_size), 0, (size - m_size) * sizeof(T));
        m_size = size;
    }

private:
    static constexpr std::size_t kFirstBytes = 64 * 1024 * 1024;
    static constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

    void grow(std::size_t least)
    {
        std::size_t bytes = m_capacity ? m_capacity * sizeof(T) : kFirstBytes;
        while (bytes < least * sizeof(T))
            bytes *= 2;
        void *at = m_data ? mremap(m_data, m_capacity * sizeof(T), bytes, MREMAP_MAYMOVE)
                          : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        if (bytes >= kHugePageBytes)
            madvise(at, bytes, MADV_HUGEPAGE);
        m_data = static_cast<T *>(at);
        m_capacity = bytes / sizeof(T);
    }
    void release()
    {
        if (m_data)
            munmap(m_data, m_capacity * sizeof(T));
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    void take(GrowingBlock &other)
    {
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }

    T *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace spreadsheet
