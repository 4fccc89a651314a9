#include "MessageExtractor.h"

#include <algorithm>
#include <cstring>

namespace feedback {

namespace {

constexpr std::string_view kOpen = "<message";
constexpr std::string_view kClose = "</message>";

// Consumed bytes are erased once there are at least this many of them and
// they make up half the buffer, so erasing stays linear in what passes
// through and the buffer never holds more than twice what is pending.
constexpr std::size_t kCompactAt = std::size_t(64) << 10;

// True when the opening tag from `tag` to its '>' ends in "/>", outside any
// quoted attribute value.
bool IsSelfClosing(std::string_view tag)
{
    if (tag.size() < kOpen.size() + 2 || tag[tag.size() - 2] != '/')
        return false;
    return std::count(tag.begin(), tag.end(), '"') % 2 == 0;
}

} // namespace

void AppendDecodedText(std::string_view raw, bool decodeApos, std::string& out)
{
    // No replacement produces an '&', so one pass from left to right gives
    // what replacing each entity in turn over the whole text would.
    struct Entity {
        std::string_view name;
        char character;
    };
    static constexpr Entity kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

    // Runs of plain characters are copied whole; only line feeds and '&'
    // need a look, and memchr finds each of them quickly. (An empty text may
    // have no data at all, which memchr must not be given.)
    if (raw.empty())
        return;
    const char* at = raw.data();
    const char* const end = at + raw.size();
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* lineFeed = next(at, '\n');
    const char* ampersand = next(at, '&');
    for (;;) {
        const char* special = std::min(lineFeed, ampersand);
        out.append(at, static_cast<std::size_t>(special - at));
        if (special == end)
            break;
        if (special == lineFeed) {
            out += "\r\n";
            at = special + 1;
            lineFeed = next(at, '\n');
            continue;
        }
        const std::string_view rest(special, static_cast<std::size_t>(end - special));
        char decoded = '&';
        at = special + 1;
        for (const Entity& entity : kEntities) {
            if (entity.character == '\'' && !decodeApos)
                continue;
            if (rest.starts_with(entity.name)) {
                decoded = entity.character;
                at = special + entity.name.size();
                break;
            }
        }
        out += decoded;
        ampersand = next(at, '&');
    }
}

std::string DecodeMessageText(std::string_view raw, bool decodeApos)
{
    std::string text;
    text.reserve(raw.size() + raw.size() / 8);
    AppendDecodedText(raw, decodeApos, text);
    return text;
}

MessageExtractor::MessageExtractor(ExtractionOptions options)
    : m_options(options)
{
    m_options.maxPending = std::max(m_options.maxPending, kClose.size());
}

void MessageExtractor::Append(std::string_view data)
{
    m_frames.Feed(data, [this](std::string_view text) { AppendText(text); });
}

void MessageExtractor::AppendText(std::string_view data)
{
    if (data.size() > m_options.maxPending) {
        DropFront(m_buffer.size());
        data = data.substr(data.size() - m_options.maxPending);
    }
    const std::size_t excess = PendingSize() + data.size() > m_options.maxPending
        ? PendingSize() + data.size() - m_options.maxPending
        : 0;
    if (excess > 0)
        DropFront(m_head + excess);
    m_buffer.append(data);
}

void MessageExtractor::DropFront(std::size_t absolutePosition)
{
    m_overflowed = true;
    m_head = absolutePosition;
    if (m_seek != Seek::Start && m_start < m_head)
        m_seek = Seek::Start;
    m_scan = m_seek == Seek::Start ? m_head : std::max(m_scan, m_head);
    Compact();
}

void MessageExtractor::Compact()
{
    if (m_head < kCompactAt || m_head * 2 < m_buffer.size())
        return;
    m_buffer.erase(0, m_head);
    m_scan -= std::min(m_scan, m_head);
    m_start -= std::min(m_start, m_head);
    m_tagEnd -= std::min(m_tagEnd, m_head);
    m_head = 0;
}

template <class OnMessage>
void MessageExtractor::Cut(OnMessage&& onMessage)
{
    const std::string_view buffer(m_buffer);
    for (;;) {
        switch (m_seek) {
        case Seek::Start: {
            const std::size_t s = buffer.find(kOpen, std::max(m_scan, m_head));
            if (s == std::string_view::npos) {
                // Nothing before a possible start of "<message" at the very
                // end can ever be delivered: let it go now.
                const std::size_t keep = kOpen.size() - 1;
                if (buffer.size() > m_head + keep)
                    m_head = buffer.size() - keep;
                m_scan = m_head;
                Compact();
                return;
            }
            m_start = s;
            m_scan = s + 1;
            m_seek = Seek::TagEnd;
            break;
        }
        case Seek::TagEnd: {
            const std::size_t g = buffer.find('>', m_scan);
            if (g == std::string_view::npos) {
                m_scan = buffer.size();
                Compact();
                return;
            }
            if (IsSelfClosing(buffer.substr(m_start, g + 1 - m_start))) {
                onMessage(std::string_view());
                m_head = g + 1;
                m_scan = m_head;
                m_seek = Seek::Start;
            } else {
                m_tagEnd = g;
                m_scan = g + 1;
                m_seek = Seek::Close;
            }
            break;
        }
        case Seek::Close: {
            const std::size_t e = buffer.find(kClose, m_scan);
            if (e == std::string_view::npos) {
                // A closing tag that began in the bytes looked at so far
                // must still be found once the rest arrives.
                const std::size_t keep = kClose.size() - 1;
                m_scan = std::max(m_tagEnd + 1, buffer.size() > keep ? buffer.size() - keep : 0);
                Compact();
                return;
            }
            onMessage(buffer.substr(m_tagEnd + 1, e - m_tagEnd - 1));
            m_head = e + kClose.size();
            m_scan = m_head;
            m_seek = Seek::Start;
            break;
        }
        }
    }
}

void MessageExtractor::Extract(const std::function<void(const std::string&)>& deliver)
{
    Cut([&](std::string_view raw) {
        m_decoded.clear();
        AppendDecodedText(raw, m_options.decodeApos, m_decoded);
        deliver(m_decoded);
    });
}

std::size_t MessageExtractor::ExtractInto(std::string& out)
{
    std::size_t count = 0;
    Cut([&](std::string_view raw) {
        AppendDecodedText(raw, m_options.decodeApos, out);
        ++count;
    });
    return count;
}

void MessageExtractor::Clear()
{
    m_frames.Reset();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_head = m_scan = m_start = m_tagEnd = 0;
    m_seek = Seek::Start;
    m_overflowed = false;
    m_overflowNoticed = false;
}

bool MessageExtractor::TakeOverflowNotice()
{
    if (!m_overflowed || m_overflowNoticed)
        return false;
    m_overflowNoticed = true;
    return true;
}

} // namespace feedback
