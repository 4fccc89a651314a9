/*
 * Turns the bytes of one feedback connection into stage events: text, selections, phases,
 * progress, warnings, errors, leaks and how the connection ended. Feed and Close point m_out at a
 * local list and pass the bytes through the FrameReader to Scan, which parts text from tags.
 * HandleTag opens and closes records and their children, and FinishRecord turns a record into
 * events. Message text below level 3 goes on to FeedLines, where StepDots follows the progress
 * dots and CompleteLine finds phases, level 2 warnings and the clean end. Parsing state lives in
 * members, so the input may be cut at any byte. After Close the reader gives nothing more.
 */
#include "ProgressReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace feedback {
namespace {

// Bounds the text kept of a point or brush child, which needs to hold just two or three numbers;
// the rest is cut off.
constexpr std::size_t kMaxChildText = 256;
// The compiler writes a winding into a buffer of 2048 bytes.
constexpr std::size_t kMaxWindingText = 4096;

std::string_view Trim(std::string_view text)
{
    const char* blanks = " \t\r\n";
    std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

std::string_view TagName(std::string_view tag)
{
    // A slash ends the name too, so "message/" from a self-closing tag gives "message". A closing
    // tag must lose its leading slash before it comes here.
    std::size_t end = tag.find_first_of(" \t\r\n/");
    return tag.substr(0, end);
}

// The level attribute of an opening tag: 1 when missing, held to 0..3.
int LevelOf(std::string_view tag)
{
    std::size_t at = tag.find("level");
    if (at == std::string_view::npos)
        return 1;
    std::string_view rest = tag.substr(at + 5);
    // Only the first digit counts, so level="12" gives 1 and level="7" is held to 3. Anything but
    // blanks, quotes and an equals sign between the word and the digit makes the level 1.
    std::size_t digit = rest.find_first_of("0123456789");
    if (digit == std::string_view::npos || Trim(rest.substr(0, digit)).find_first_not_of("=\"' \t") !=
                                               std::string_view::npos)
        return 1;
    int level = rest[digit] - '0';
    return std::min(level, 3);
}

// The entities of XML text decoded: &lt; &gt; &amp; &quot; &apos; and
// numeric ones; anything else stays as it stands.
std::string Decode(std::string_view raw)
{
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '&') {
            text += c;
            continue;
        }
        std::size_t semi = raw.find(';', i);
        // A ';' more than ten characters on is not taken to belong to this '&', which is then
        // plain text.
        if (semi == std::string_view::npos || semi - i > 10) {
            text += c;
            continue;
        }
        std::string_view name = raw.substr(i + 1, semi - i - 1);
        char decoded = 0;
        if (name == "lt")
            decoded = '<';
        else if (name == "gt")
            decoded = '>';
        else if (name == "amp")
            decoded = '&';
        else if (name == "quot")
            decoded = '"';
        else if (name == "apos")
            decoded = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            unsigned value = 0;
            int base = 10;
            std::string_view digits = name.substr(1);
            if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
                base = 16;
                digits.remove_prefix(1);
            }
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
            // Only ASCII codes are decoded, as the result is a single char: "&#65;" and "&#x41;"
            // give 'A', while "&#233;" stays as it stands. Zero is refused because a zero in
            // decoded means that nothing matched.
            if (error == std::errc() && end == digits.data() + digits.size() && value > 0 && value < 128)
                decoded = static_cast<char>(value);
        }
        // Just the '&' is copied here; the loop goes on with the character after it, so nothing of
        // an unknown entity is lost.
        if (!decoded) {
            text += c;
            continue;
        }
        text += decoded;
        i = semi;
    }
    return text;
}

// Reads a number at `begin` of `text` and moves `text` past it.
template <typename Number>
bool TakeNumber(std::string_view& text, std::size_t begin, Number& value)
{
    if (begin == std::string_view::npos)
        return false;
    text.remove_prefix(begin);
    // from_chars skips no leading blanks, so begin must already be at the number. On failure text
    // has still moved up to begin.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool ParseNumber(std::string_view& text, double& value)
{
    // The opening bracket is skipped along with blanks, so "(1 2 3)" and "1 2 3" both read as a
    // point.
    return TakeNumber(text, text.find_first_not_of(" \t\r\n("), value);
}

std::optional<Point3> ParsePoint(std::string_view text)
{
    Point3 point;
    if (ParseNumber(text, point.x) && ParseNumber(text, point.y) && ParseNumber(text, point.z))
        return point;
    return std::nullopt;
}

bool ParseLong(std::string_view& text, long& value)
{
    // Skips words before the number: from "Entity 2, Brush 0" it reads 2 and leaves ", Brush 0"
    // for the next call.
    return TakeNumber(text, text.find_first_of("0123456789-"), value);
}

// The corners of a winding: their count, then "(x y z)" for each. Reading
// stops at the first corner that doesn't parse (the compiler cuts a long
// winding short).
void ParseWinding(std::string_view text, std::vector<Point3>& points, std::size_t maxPoints)
{
    // The count must be there but is read only to get past it. The brackets that follow decide how
    // many corners there are, up to maxPoints.
    long count = 0;
    if (!ParseLong(text, count))
        return;
    for (std::size_t open; (open = text.find('(')) != std::string_view::npos && points.size() < maxPoints;) {
        text.remove_prefix(open);
        Point3 point;
        if (!ParseNumber(text, point.x) || !ParseNumber(text, point.y) || !ParseNumber(text, point.z))
            return;
        points.push_back(point);
    }
}

} // namespace

ProgressReader::ProgressReader(ProgressReaderLimits limits)
    : m_limits(limits)
{
    // Scan needs this floor: a split can leave up to nine bytes of a cut entity in m_recordText,
    // and with a limit no greater than that there might be no room for more text, so its loop
    // would never end.
    m_limits.maxElementText = std::max<std::size_t>(m_limits.maxElementText, 16);
    m_limits.maxLine = std::max<std::size_t>(m_limits.maxLine, 16);
    m_limits.maxTag = std::max<std::size_t>(m_limits.maxTag, 32);
}

std::vector<StageEvent> ProgressReader::Feed(std::string_view bytes)
{
    std::vector<StageEvent> events;
    if (m_closed)
        return events;
    // The list is local to this call, so m_out must be null again before the return; Emit drops
    // events while it is null.
    m_out = &events;
    m_frames.Feed(bytes, [this](std::string_view text) { Scan(text); });
    // Progress is held back until here unless another event forces it out, so "0...1...2..." in
    // one message gives a single event with 0.2 instead of three.
    EmitProgress();
    m_out = nullptr;
    return events;
}

std::vector<StageEvent> ProgressReader::Close()
{
    std::vector<StageEvent> events;
    if (m_closed)
        return events;
    m_out = &events;
    // The order of these steps matters: leftover bytes may add to the record, the record may add
    // to the open line, and that line may be the "Disconnecting" that sets m_cleanEnd, which is
    // therefore tested after them.
    m_frames.Finish([this](std::string_view text) { Scan(text); });
    if (m_record != Record::None)
        FinishRecord(false);
    if (m_lineOpen)
        CompleteLine();
    EmitProgress();
    if (!m_cleanEnd) {
        StageEvent end;
        end.kind = StageEventKind::UncleanEnd;
        Emit(std::move(end));
    }
    m_out = nullptr;
    m_closed = true;
    // Swapping with an empty object gives the memory back, which clear() need not do.
    std::string().swap(m_recordText);
    std::vector<Point3>().swap(m_points);
    std::string().swap(m_line);
    std::string().swap(m_tag);
    return events;
}

// Parts text from tags and keeps its place between calls in m_inTag, m_quote and m_tag. Text
// directly in a record (m_depth is 0) goes to m_recordText and text directly in the followed child
// to m_childText. Text outside records or in other elements is ignored.
void ProgressReader::Scan(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (!m_inTag) {
            std::size_t lt = text.find('<', i);
            std::string_view content = text.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i);
            if (m_record != Record::None) {
                if (m_depth == 0 && m_record == Record::Message) {
                    // A very long message is handed on in parts. A full part
                    // goes only when more text comes, so where the parts end
                    // doesn't depend on how the stream was cut.
                    while (!content.empty()) {
                        if (m_recordText.size() >= m_limits.maxElementText)
                            FinishRecord(true);
                        // Computed anew after the split above, because FinishRecord(true) may have
                        // left the start of an entity in m_recordText.
                        std::size_t room =
                            m_limits.maxElementText - std::min(m_recordText.size(), m_limits.maxElementText);
                        std::size_t take = std::min(room, content.size());
                        m_recordText.append(content.substr(0, take));
                        content.remove_prefix(take);
                    }
                } else if (m_depth == 0) {
                    // Records other than messages are not split; what goes past the limit is cut
                    // off.
                    std::size_t room = m_limits.maxElementText - std::min(m_recordText.size(), m_limits.maxElementText);
                    m_recordText.append(content.substr(0, std::min(room, content.size())));
                } else if (m_child != Child::None && m_depth == m_childDepth) {
                    const std::size_t limit = m_child == Child::Winding ? kMaxWindingText : kMaxChildText;
                    std::size_t room = limit - std::min(m_childText.size(), limit);
                    m_childText.append(content.substr(0, std::min(room, content.size())));
                }
            }
            if (lt == std::string_view::npos)
                return;
            i = lt + 1;
            m_inTag = true;
            m_quote = 0;
            m_tagDropped = false;
            m_tag.clear();
            continue;
        }
        const char c = text[i++];
        // Inside quotes '<' and '>' belong to the attribute value and neither end the tag nor
        // start it over.
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '>') {
            m_inTag = false;
            // A tag longer than maxTag is skipped whole. Cut short, it could lose its final slash
            // and pass for an opening tag.
            if (!m_tagDropped)
                HandleTag(m_tag);
            continue;
        } else if (c == '<') {
            // A tag that never ended: start over with this one.
            m_tag.clear();
            m_tagDropped = false;
            continue;
        }
        if (m_tag.size() < m_limits.maxTag)
            m_tag += c;
        else
            m_tagDropped = true;
    }
}

// Takes a tag without its angle brackets. m_depth counts the elements open inside the current
// record, and that is how Scan knows whose text it is reading.
void ProgressReader::HandleTag(std::string_view tag)
{
    if (tag.empty() || tag[0] == '?' || tag[0] == '!')
        return;
    auto recordKind = [](std::string_view name) {
        if (name == "message")
            return Record::Message;
        if (name == "select")
            return Record::Select;
        if (name == "pointmsg")
            return Record::PointMsg;
        if (name == "windingmsg")
            return Record::WindingMsg;
        return Record::None;
    };
    if (tag[0] == '/') {
        std::string_view name = TagName(Trim(tag.substr(1)));
        if (m_record == Record::None)
            return;
        // The record's own closing tag ends it at any depth; FinishRecord also closes a child that
        // is still open.
        if (recordKind(name) == m_record) {
            FinishRecord(false);
            return;
        }
        // The names of other closing tags aren't compared: each takes off one level, and the one
        // at m_childDepth ends the child.
        if (m_depth > 0) {
            if (m_child != Child::None && m_depth == m_childDepth)
                FinishChild();
            --m_depth;
        }
        return;
    }
    const bool selfClosing = tag.back() == '/';
    std::string_view name = TagName(tag);
    const Record kind = recordKind(name);
    if (kind != Record::None) {
        // A record inside a record: the first one was never closed.
        if (m_record != Record::None)
            FinishRecord(false);
        OpenRecord(kind, LevelOf(tag));
        if (selfClosing)
            FinishRecord(false);
        return;
    }
    // A self-closing element has no closing tag to come. Counting it would leave m_depth one too
    // high, and the record's further text would be ignored.
    if (m_record == Record::None || selfClosing)
        return;
    ++m_depth;
    // One child is followed at a time; a point inside an open winding only adds to the depth.
    if (m_child == Child::None && (name == "point" || name == "brush" || name == "winding")) {
        m_child = name == "point" ? Child::Point : name == "brush" ? Child::Brush : Child::Winding;
        m_childDepth = m_depth;
        m_childText.clear();
    }
}

void ProgressReader::OpenRecord(Record kind, int level)
{
    m_record = kind;
    m_recordLevel = level;
    m_recordText.clear();
    m_depth = 0;
    m_child = Child::None;
    m_points.clear();
    m_entity = m_brush = -1;
}

void ProgressReader::FinishChild()
{
    if (m_child == Child::Point) {
        if (m_points.size() < m_limits.maxPoints) {
            if (std::optional<Point3> point = ParsePoint(m_childText))
                m_points.push_back(*point);
        }
    } else if (m_child == Child::Winding) {
        ParseWinding(m_childText, m_points, m_limits.maxPoints);
    } else if (m_child == Child::Brush) {
        std::string_view text = m_childText;
        long entity = -1;
        long brush = -1;
        // Both numbers are needed: with just one, the entity and brush stay as they were, -1
        // unless an earlier brush element set them.
        if (ParseLong(text, entity) && ParseLong(text, brush)) {
            m_entity = entity;
            m_brush = brush;
        }
    }
    m_child = Child::None;
    m_childText.clear();
}

// Turns the collected record into events. With partial set, which Scan does only for long
// messages, the record stays open and keeps its level for the next part.
void ProgressReader::FinishRecord(bool partial)
{
    if (m_child != Child::None)
        FinishChild();
    std::string raw;
    if (partial) {
        // An entity cut by the split stays for the next part.
        std::size_t amp = m_recordText.rfind('&');
        // With "a &l" at the end, the '&' is 2 bytes from the end and no ';' follows, so "a " goes
        // out now and "&l" waits for its rest.
        if (amp != std::string::npos && m_recordText.size() - amp < 10 &&
            m_recordText.find(';', amp) == std::string::npos) {
            raw = m_recordText.substr(0, amp);
            m_recordText.erase(0, amp);
        } else {
            raw.swap(m_recordText);
        }
    } else {
        raw.swap(m_recordText);
    }
    // Entities are decoded only after the tags were cut out, so a decoded '<' can't be taken for
    // the start of a tag.
    const std::string text = Decode(raw);
    const Record kind = m_record;
    const int level = m_recordLevel;
    if (!partial)
        m_record = Record::None;

    if (kind == Record::Message) {
        std::string_view trimmed = Trim(text);
        // A leak is reported in place of an error: this branch returns before the error below is
        // made. Its text is the first line only, while the Text event carries the whole message.
        if (level >= 3 && trimmed.substr(0, 10) == "MAP LEAKED") {
            if (m_lineOpen)
                CompleteLine();
            EmitText(level, text);
            StageEvent leak;
            leak.kind = StageEventKind::Leak;
            leak.level = level;
            leak.text = std::string(Trim(trimmed.substr(0, trimmed.find('\n'))));
            if (!m_points.empty()) {
                // The first point must be copied before the move below empties m_points.
                leak.point = m_points.front();
                leak.place = PlaceKind::Trail;
                leak.points = std::move(m_points);
            }
            Emit(std::move(leak));
            return;
        }
        if (!text.empty()) {
            // An open line of another level is completed before the new text is emitted, so its
            // warning or phase comes first in the list.
            if (m_lineOpen && m_lineLevel != level)
                CompleteLine();
            EmitText(level, text);
        }
        // From level 3 up a message is one error however many lines it has, with the last warning
        // as its detail. It never reaches FeedLines.
        if (level >= 3) {
            if (m_lineOpen)
                CompleteLine();
            if (!trimmed.empty()) {
                StageEvent error;
                error.kind = StageEventKind::Error;
                error.level = level;
                error.text = std::string(trimmed);
                error.detail = m_lastWarning;
                Emit(std::move(error));
            }
            return;
        }
        // The text may end in the middle of a line. That line stays open, and the next message of
        // the same level goes on with it.
        FeedLines(text, level);
        return;
    }

    // select, pointmsg and windingmsg stand for one line each.
    if (m_lineOpen)
        CompleteLine();
    const std::string line(Trim(text));
    EmitText(level, line + "\n");
    // The place the element names, given to its Select and its Warning or Error.
    StageEvent placed;
    if (kind == Record::Select) {
        placed.entity = m_entity;
        placed.brush = m_brush;
        if (m_entity < 0) {
            // Without a brush element, the text may still name them:
            // "Entity 2, Brush 0: ...".
            std::string_view rest = line;
            long entity = -1;
            long brush = -1;
            // For "Entity 2, Brush 0: ..." the first ParseLong leaves ", Brush 0: ...", which is
            // what the second comparison needs. The place is set only when both numbers were read.
            if (rest.substr(0, 7) == "Entity " && ParseLong(rest, entity) && rest.substr(0, 8) == ", Brush " &&
                ParseLong(rest, brush)) {
                placed.entity = entity;
                placed.brush = brush;
            }
        }
        if (placed.entity >= 0)
            placed.place = PlaceKind::Brush;
    } else if (!m_points.empty()) {
        placed.point = m_points.front();
        placed.place = kind == Record::PointMsg ? PlaceKind::Point : PlaceKind::Polygon;
        // A pointmsg names a single place, so any further points are dropped; a windingmsg keeps
        // them all as its polygon.
        if (placed.place == PlaceKind::Point)
            m_points.resize(1);
        placed.points = std::move(m_points);
    }
    placed.level = level;
    placed.text = line;
    // A select gives a Select event at any level and from level 2 up a Warning or Error with the
    // same place as well, hence the copy here and the move below.
    if (kind == Record::Select) {
        StageEvent select = placed;
        select.kind = StageEventKind::Select;
        Emit(std::move(select));
    }
    if (level >= 2 && !line.empty()) {
        StageEvent flagged = std::move(placed);
        flagged.kind = level >= 3 ? StageEventKind::Error : StageEventKind::Warning;
        // An error takes the latest warning as its detail; a level 2 line becomes that warning for
        // errors to come.
        if (level >= 3)
            flagged.detail = m_lastWarning;
        else
            m_lastWarning = line;
        Emit(std::move(flagged));
    }
}

void ProgressReader::FeedLines(std::string_view text, int level)
{
    if (m_lineOpen && m_lineLevel != level)
        CompleteLine();
    for (char c : text) {
        if (!m_lineOpen) {
            m_lineOpen = true;
            m_lineLevel = level;
            m_dots = Dots::LineStart;
        }
        // Runs before the length limit below, so dots are still followed on a line whose stored
        // text was cut at maxLine.
        if (level <= 1)
            StepDots(c);
        if (c == '\n') {
            CompleteLine();
            continue;
        }
        if (m_line.size() < m_limits.maxLine)
            m_line += c;
    }
}

// Follows a progress line such as "0...1...2... (12)" one character at a time, since its pieces
// may come in separate messages. Three dots after a number give tenths, so "2..." is 0.2; the
// number in brackets gives the seconds and sets the fraction to 1. A character that doesn't fit
// turns to Off, which lasts until the next line.
void ProgressReader::StepDots(char c)
{
    const bool digit = c >= '0' && c <= '9';
    switch (m_dots) {
    case Dots::LineStart:
        m_runSeen = false;
        [[fallthrough]];
    // LineStart falls through with m_dots unchanged, so a blank or a dot is accepted only after a
    // run. A line that begins with a blank goes straight to Off.
    case Dots::AfterRun:
        if (digit) {
            m_dots = Dots::Number;
            m_dotNumber = c - '0';
        } else if (m_dots == Dots::AfterRun && c == ' ') {
            m_dots = Dots::Paren;
        } else if (m_dots == Dots::AfterRun && c == '.') {
            // a fourth dot: let it pass
        } else {
            m_dots = Dots::Off;
        }
        break;
    case Dots::Number:
        if (digit) {
            // The cap keeps a long row of digits from overflowing; from 10 up the fraction is 1
            // anyway.
            m_dotNumber = std::min<long>(m_dotNumber * 10 + (c - '0'), 1000000);
        } else if (c == '.') {
            m_dots = Dots::Dots;
            m_dotCount = 1;
        } else {
            m_dots = Dots::Off;
        }
        break;
    case Dots::Dots:
        if (c != '.') {
            m_dots = Dots::Off;
            break;
        }
        if (++m_dotCount == 3) {
            // A run of dots on a new line starts the count again; within a
            // run it never goes back.
            const double fraction = std::min<double>(static_cast<double>(m_dotNumber), 10.0) / 10.0;
            // Within one line "5...3..." stays at 0.5, but "3..." on a new line goes back to 0.3
            // and clears the seconds.
            if (!m_runSeen) {
                m_fraction = fraction;
                m_progressSeconds = -1;
            } else {
                m_fraction = std::max(m_fraction, fraction);
            }
            m_progressPending = true;
            m_runSeen = true;
            m_dots = Dots::AfterRun;
        }
        break;
    case Dots::Paren:
        if (c == '(') {
            m_dots = Dots::Seconds;
            m_dotNumber = 0;
        } else if (c != ' ') {
            m_dots = Dots::Off;
        }
        break;
    case Dots::Seconds:
        if (digit) {
            // With this cap the next step reaches at most 1,000,000,009 before it is cut back,
            // which fits a 32-bit long, and the result fits the cast to int below.
            m_dotNumber = std::min<long>(m_dotNumber * 10 + (c - '0'), 100000000);
        } else if (c == ')') {
            m_fraction = 1.0;
            m_progressSeconds = static_cast<int>(m_dotNumber);
            m_progressPending = true;
            m_dots = Dots::Off;
        } else {
            m_dots = Dots::Off;
        }
        break;
    case Dots::Off:
        break;
    }
}

void ProgressReader::CompleteLine()
{
    std::string line;
    // The line is taken out and the line state reset before the events are made, so the next
    // character starts a new line.
    line.swap(m_line);
    const int level = m_lineLevel;
    m_lineOpen = false;
    m_dots = Dots::LineStart;
    std::string_view trimmed = Trim(line);
    if (level <= 1) {
        if (trimmed == "Disconnecting") {
            EmitProgress();
            if (!m_cleanEnd) {
                m_cleanEnd = true;
                StageEvent end;
                end.kind = StageEventKind::CleanEnd;
                Emit(std::move(end));
            }
        } else if (trimmed.size() > 8 && trimmed.substr(0, 4) == "--- " &&
                   trimmed.substr(trimmed.size() - 4) == " ---") {
            // The size test above keeps the two marks from overlapping: "--- abc ---" has 11
            // characters, so the 3 from position 4 are the name.
            std::string_view name = Trim(trimmed.substr(4, trimmed.size() - 8));
            if (!name.empty()) {
                // Progress still waiting belongs to the phase before, so it must go out before the
                // fraction is set to 0.
                EmitProgress();
                m_fraction = 0;
                m_progressSeconds = -1;
                StageEvent phase;
                phase.kind = StageEventKind::Phase;
                phase.level = level;
                phase.text = std::string(name);
                Emit(std::move(phase));
            }
        }
    } else if (level == 2 && !trimmed.empty()) {
        EmitProgress();
        m_lastWarning = std::string(trimmed);
        StageEvent warning;
        warning.kind = StageEventKind::Warning;
        warning.level = level;
        warning.text = m_lastWarning;
        Emit(std::move(warning));
    }
}

void ProgressReader::EmitProgress()
{
    if (!m_progressPending)
        return;
    m_progressPending = false;
    StageEvent progress;
    progress.kind = StageEventKind::Progress;
    progress.fraction = m_fraction;
    progress.seconds = m_progressSeconds;
    Emit(std::move(progress));
}

void ProgressReader::EmitText(int level, std::string text)
{
    // Progress found earlier goes ahead of this text. The dots in the text itself are read
    // afterwards by FeedLines, so their progress follows it.
    EmitProgress();
    StageEvent shown;
    shown.kind = StageEventKind::Text;
    shown.level = level;
    shown.text = std::move(text);
    Emit(std::move(shown));
}

void ProgressReader::Emit(StageEvent event)
{
    if (m_out)
        m_out->push_back(std::move(event));
}

} // namespace feedback
