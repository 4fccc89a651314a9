// Fuzz target: what Orvane reads from the batch runner's report channel, and
// what the runner reads of Orvane's answers. The input is what a peer sends.
// Read whole and cut into pieces at positions taken from the input itself, it
// must give the same events; every event written again as its report line
// must read back as the same event.

#include "FuzzSupport.h"

#include "ReportParser.h"
#include "ReportProtocol.h"

#include <string>
#include <vector>

namespace {

using report::RunnerEvent;
using report::RunnerEventKind;

// The token the seed inputs say hello with.
const std::string kToken = "0123456789abcdef0123456789abcdef";

bool SameEvent(const RunnerEvent& a, const RunnerEvent& b)
{
    return a.kind == b.kind && a.line == b.line && a.pid == b.pid && a.pgid == b.pgid && a.signaled == b.signaled &&
           a.code == b.code;
}

bool SameEvents(const std::vector<RunnerEvent>& a, const std::vector<RunnerEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameEvent(a[i], b[i]))
            return false;
    }
    return true;
}

std::vector<RunnerEvent> Read(const std::vector<std::string_view>& pieces)
{
    report::ReportParser parser(kToken);
    std::vector<RunnerEvent> events;
    for (std::string_view piece : pieces) {
        std::vector<RunnerEvent> more = parser.Feed(piece);
        events.insert(events.end(), more.begin(), more.end());
    }
    return events;
}

// The report line an event came from, as the runner writes it.
std::string LineOf(const RunnerEvent& e)
{
    switch (e.kind) {
    case RunnerEventKind::Hello: return report::HelloLine(kToken, e.pid, e.pgid);
    case RunnerEventKind::Ask: return report::AskLine(e.line);
    case RunnerEventKind::LineStart: return report::StartLine(e.line);
    case RunnerEventKind::PauseStart: return report::PauseLine(e.line);
    case RunnerEventKind::PauseEnd: return report::ResumeLine(e.line);
    case RunnerEventKind::LineEnd:
        return e.signaled ? report::EndSignalLine(e.line, e.code) : report::EndExitLine(e.line, e.code);
    case RunnerEventKind::BatchEnd: return report::DoneLine();
    case RunnerEventKind::Rejected: break;
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::Text(data, size);
    const std::vector<RunnerEvent> whole = Read({input});
    FUZZ_CHECK(SameEvents(whole, Read(fuzz::CutIntoPieces(input))));

    // A hello first or nothing but one rejection; nothing after a rejection.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        FUZZ_CHECK((whole[i].kind == RunnerEventKind::Hello) == (i == 0 && whole[i].kind != RunnerEventKind::Rejected));
        if (whole[i].kind == RunnerEventKind::Rejected)
            FUZZ_CHECK(i + 1 == whole.size());
    }

    // The events written again read back as themselves.
    std::string again;
    std::vector<RunnerEvent> expected;
    for (const RunnerEvent& e : whole) {
        if (e.kind == RunnerEventKind::Rejected)
            break;
        again += LineOf(e);
        expected.push_back(e);
    }
    FUZZ_CHECK(SameEvents(Read({again}), expected));

    // The runner's reading of an answer, on every line of the input.
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view text = input.substr(start, end - start);
        if (std::optional<report::Answer> answer = report::ParseAnswer(text)) {
            FUZZ_CHECK(answer->line >= 1);
            FUZZ_CHECK(answer->run || !answer->keep);
            const std::string written = !answer->run ? report::SkipAnswer(answer->line)
                                        : answer->keep ? report::KeepAnswer(answer->line)
                                                       : report::RunAnswer(answer->line);
            std::optional<report::Answer> reread = report::ParseAnswer(written.substr(0, written.size() - 1));
            FUZZ_CHECK(reread && reread->line == answer->line && reread->run == answer->run &&
                       reread->keep == answer->keep);
        }
        start = end + 1;
    }
    return 0;
}
