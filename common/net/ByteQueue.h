#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace net {

// A first-in first-out run of bytes: appended at the back, taken from the
// front. Taking n bytes costs O(n) however long the queue is, and receiving
// writes straight into the free space at the back (PrepareAppend/Commit), so
// a stream passes through with one copy in and one copy out.
class ByteQueue {
public:
    ByteQueue() = default;
    ByteQueue(const ByteQueue&) = delete;
    ByteQueue& operator=(const ByteQueue&) = delete;

    std::size_t Size() const { return m_end - m_begin; }
    bool Empty() const { return m_end == m_begin; }
    std::string_view View() const { return {m_data.get() + m_begin, Size()}; }

    // Room for `count` more bytes at the back; Commit(n) keeps the first n.
    char* PrepareAppend(std::size_t count);
    void Commit(std::size_t count) { m_end += count; }

    void Append(std::string_view bytes);

    // The first `count` bytes (at most Size()), removed from the queue.
    std::string Take(std::size_t count);
    std::string TakeAll() { return Take(Size()); }
    // Drops the first `count` bytes (at most Size()).
    void Discard(std::size_t count);
    void Clear();

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace net
