#include "ByteQueue.h"

#include <algorithm>
#include <cstring>

namespace net {

namespace {

// Storage kept after the queue runs empty; more is given back.
constexpr std::size_t kKeptCapacity = std::size_t(4) << 20;

} // namespace

char* ByteQueue::PrepareAppend(std::size_t count)
{
    if (m_capacity - m_end >= count)
        return m_data.get() + m_end;

    const std::size_t size = Size();
    // Sliding the bytes to the front costs `size`; doing it only when the
    // gap in front is at least that large pays for it with bytes already
    // taken, which keeps taking and appending linear overall.
    if (size + count <= m_capacity && m_begin >= size) {
        std::memmove(m_data.get(), m_data.get() + m_begin, size);
    } else {
        const std::size_t capacity = std::max(m_capacity * 2, size + count);
        // Not value-initialised: the new space is written by the caller.
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size > 0)
            std::memcpy(data.get(), m_data.get() + m_begin, size);
        m_data = std::move(data);
        m_capacity = capacity;
    }
    m_begin = 0;
    m_end = size;
    return m_data.get() + m_end;
}

void ByteQueue::Append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    std::memcpy(PrepareAppend(bytes.size()), bytes.data(), bytes.size());
    Commit(bytes.size());
}

std::string ByteQueue::Take(std::size_t count)
{
    count = std::min(count, Size());
    if (count == 0)
        return {};
    std::string taken(m_data.get() + m_begin, count);
    Discard(count);
    return taken;
}

void ByteQueue::Discard(std::size_t count)
{
    m_begin += std::min(count, Size());
    if (m_begin == m_end) {
        m_begin = m_end = 0;
        if (m_capacity > kKeptCapacity)
            Clear();
    }
}

void ByteQueue::Clear()
{
    m_data.reset();
    m_capacity = m_begin = m_end = 0;
}

} // namespace net
