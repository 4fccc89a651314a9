// Fuzz target: the build progress window's reader of a compiler's feedback
// stream. The input is the stream. Read whole and cut into pieces at
// positions taken from the input itself, it must give the same events; only
// the progress of the dots may be reported more often when the stream comes
// in pieces, so each run of progress events counts by its last one. Under
// small limits (taken from the input) the same holds.

#include "FuzzSupport.h"

#include "ProgressReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using feedback::StageEvent;
using feedback::StageEventKind;

// Bitwise, so that a NaN read from the stream equals itself.
bool SamePoint(const feedback::Point3& p, const feedback::Point3& q)
{
    return std::memcmp(&p.x, &q.x, sizeof(double)) == 0 && std::memcmp(&p.y, &q.y, sizeof(double)) == 0 &&
           std::memcmp(&p.z, &q.z, sizeof(double)) == 0;
}

bool SameEvent(const StageEvent& a, const StageEvent& b)
{
    if (a.point.has_value() != b.point.has_value() || (a.point && !SamePoint(*a.point, *b.point)) ||
        a.points.size() != b.points.size())
        return false;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        if (!SamePoint(a.points[i], b.points[i]))
            return false;
    }
    return a.kind == b.kind && a.level == b.level && a.text == b.text && a.detail == b.detail &&
           a.fraction == b.fraction && a.seconds == b.seconds && a.entity == b.entity && a.brush == b.brush &&
           a.place == b.place;
}

// The events with every run of progress events reduced to its last one.
std::vector<StageEvent> Settled(const std::vector<StageEvent>& events)
{
    std::vector<StageEvent> settled;
    for (const StageEvent& e : events) {
        if (e.kind == StageEventKind::Progress && !settled.empty() && settled.back().kind == StageEventKind::Progress)
            settled.back() = e;
        else
            settled.push_back(e);
    }
    return settled;
}

std::vector<StageEvent> Read(const std::vector<std::string_view>& pieces, feedback::ProgressReaderLimits limits)
{
    feedback::ProgressReader reader(limits);
    std::vector<StageEvent> events;
    for (std::string_view piece : pieces) {
        std::vector<StageEvent> more = reader.Feed(piece);
        events.insert(events.end(), more.begin(), more.end());
    }
    FUZZ_CHECK(!reader.Closed());
    std::vector<StageEvent> last = reader.Close();
    events.insert(events.end(), last.begin(), last.end());
    FUZZ_CHECK(reader.Closed());
    FUZZ_CHECK(reader.Feed("<message level=\"1\">more\n</message>").empty() && reader.Close().empty());

    // One end: a clean one where the compiler said so, else an unclean one
    // as the last event.
    FUZZ_CHECK(!events.empty());
    if (!reader.CleanEnd())
        FUZZ_CHECK(events.back().kind == StageEventKind::UncleanEnd);
    const std::size_t longest = std::max<std::size_t>(limits.maxElementText, 16) + std::max<std::size_t>(limits.maxLine, 16) + 1;
    std::size_t ends = 0;
    for (const StageEvent& e : events) {
        if (e.kind == StageEventKind::CleanEnd)
            FUZZ_CHECK(reader.CleanEnd() && ++ends == 1);
        if (e.kind == StageEventKind::UncleanEnd)
            FUZZ_CHECK(!reader.CleanEnd() && ++ends == 1);
        FUZZ_CHECK(e.level >= 0 && e.level <= 3);
        if (e.kind == StageEventKind::Progress)
            FUZZ_CHECK(e.fraction >= 0 && e.fraction <= 1);
        FUZZ_CHECK(e.text.size() <= longest && e.detail.size() <= longest);
        FUZZ_CHECK(e.points.size() <= std::max<std::size_t>(limits.maxPoints, 1));
        FUZZ_CHECK(e.points.empty() == (e.place == feedback::PlaceKind::None || e.place == feedback::PlaceKind::Brush));
        FUZZ_CHECK(e.point.has_value() == !e.points.empty());
    }
    FUZZ_CHECK(ends == 1);
    return events;
}

void CheckCuts(std::string_view stream, const std::vector<std::string_view>& pieces,
               feedback::ProgressReaderLimits limits)
{
    const std::vector<StageEvent> whole = Settled(Read({stream}, limits));
    const std::vector<StageEvent> cut = Settled(Read(pieces, limits));
    FUZZ_CHECK(whole.size() == cut.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        FUZZ_CHECK(SameEvent(whole[i], cut[i]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view stream = fuzz::Text(data, size);
    const std::vector<std::string_view> pieces = fuzz::CutIntoPieces(stream);
    CheckCuts(stream, pieces, {});

    feedback::ProgressReaderLimits small;
    const unsigned char a = size > 0 ? data[0] : 0;
    const unsigned char b = size > 1 ? data[1] : 0;
    small.maxElementText = a % 64;
    small.maxLine = b % 64;
    small.maxTag = (a ^ b) % 64;
    small.maxPoints = (a + b) % 8;
    CheckCuts(stream, pieces, small);
    return 0;
}
