#include "StageHistory.h"

#include "DataFolder.h"
#include "FileAccess.h"
#include "TextFile.h"
#include "TextUtil.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace progress {

std::filesystem::path StageHistoryPath()
{
    return platform::DataFolder() / "Orvane.history";
}

std::string HistoryLine(const StageTiming& timing)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", timing.seconds);
    return text::FieldEscaped(timing.map) + "\t" + text::FieldEscaped(timing.stage) + "\t" + text::FieldEscaped(timing.outcome) + "\t" + seconds;
}

bool ParseHistoryLine(std::string_view line, StageTiming& timing)
{
    std::string_view fields[4];
    for (int i = 0; i < 4; ++i) {
        std::size_t tab = line.find('\t');
        if ((i < 3) == (tab == std::string_view::npos))
            return false;
        fields[i] = line.substr(0, tab);
        line = i < 3 ? line.substr(tab + 1) : std::string_view();
    }
    if (!text::FieldUnescaped(fields[0], timing.map) || !text::FieldUnescaped(fields[1], timing.stage) ||
        !text::FieldUnescaped(fields[2], timing.outcome) || timing.map.empty() || timing.stage.empty())
        return false;
    // Seconds are written with one decimal: a figure cut short by a crash
    // (which the next append ends with a line feed) lacks it.
    const std::string_view seconds = fields[3];
    if (seconds.size() < 3 || seconds[seconds.size() - 2] != '.')
        return false;
    auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), timing.seconds);
    return error == std::errc() && end == seconds.data() + seconds.size() && std::isfinite(timing.seconds) &&
           timing.seconds >= 0;
}

bool AppendStageHistory(const std::filesystem::path& file, const std::vector<StageTiming>& timings)
{
    if (timings.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Two Orvanes ending builds at once take turns. The lock lies on a file
    // of its own: the history itself is replaced when it is cut down, and a
    // lock on the replaced file would let the next writer append to it.
    std::filesystem::path lockFile = file;
    lockFile += ".lock";
    const platform::FileLock lock(lockFile);
    if (!lock.Held())
        return false;
    std::string bytes;
    bool ok = false;
    {
        platform::AppendingFile history(file, platform::FileAccess::UserAlone, platform::AppendMode::ReadAndWrite);
        if (!history.Open())
            return false;
        std::string text;
        const std::optional<std::uint64_t> size = history.Size();
        if (size && *size > 0) {
            // A line cut short by a crash stays alone (and is skipped when read).
            const std::optional<char> last = history.ByteAt(*size - 1);
            if (last && *last != '\n')
                text += '\n';
        }
        for (const StageTiming& timing : timings)
            text += HistoryLine(timing) + "\n";
        ok = history.Append(text) && history.Flush();
        const std::optional<std::uint64_t> grown = ok ? history.Size() : std::nullopt;
        if (grown && *grown > kMaxHistoryBytes && !history.ReadAll(bytes))
            bytes.clear();
    }
    // Cut down with the file closed, so nothing holds the old one open while
    // the new one is renamed over it.
    if (bytes.size() > kMaxHistoryBytes) {
        std::size_t cut = bytes.find('\n', bytes.size() - kMaxHistoryBytes / 2);
        if (cut != std::string::npos)
            platform::WriteFileAtomically(file, bytes.substr(cut + 1));
    }
    return ok;
}

std::map<std::string, double> LastStageTimes(const std::filesystem::path& file, std::string_view map)
{
    std::map<std::string, double> times;
    const platform::WholeFile read = platform::ReadWholeFile(file, std::string().max_size());
    if (!read.ok)
        return times;
    const std::string& bytes = read.bytes;
    // Only whole lines: one without its line feed was cut short.
    std::string_view rest(bytes);
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        StageTiming timing;
        if (!ParseHistoryLine(line, timing) || timing.map != map)
            continue;
        if (timing.outcome == "done" || timing.outcome == "warnings" || timing.outcome == "leaked")
            times[timing.stage] = timing.seconds;
    }
    return times;
}

} // namespace progress
