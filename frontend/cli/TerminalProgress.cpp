/*
 * Shows the progress of builds as text, in two ways. For a terminal, ProgressBars makes a block of
 * lines from the current views and Redraw wraps it in the control codes that replace the block
 * drawn before. For plain output, PlainLines compares two views of one map and gives only the
 * news, and OutcomeLine sums up a finished map. No state is kept between calls: the caller
 * remembers the number of bars last drawn and each map's last view.
 */
#include "TerminalProgress.h"

#include "TimeText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace buildqueue {
namespace {

std::string Padded(std::string text, std::size_t width)
{
    // Widths are counted in bytes, here and in the line limits below.
    if (text.size() > width)
        text.resize(width);
    text.resize(width, ' ');
    return text;
}

int Tenths(const std::optional<double>& fraction)
{
    // Floored, so a step is told only once it is reached: 0.39 gives 3. An unknown fraction counts
    // as 0, the same as no step yet.
    return fraction ? static_cast<int>(std::floor(std::clamp(*fraction, 0.0, 1.0) * 10.0 + 1e-9)) : 0;
}

bool SameWords(const std::string& a, const std::string& b)
{
    // The casts are needed because tolower is undefined for negative values, which a signed char
    // can hold.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string EndText(const MapView& map)
{
    if (map.state == MapState::NotStarted)
        return "Not built: " + map.problem;
    return map.outcomeTitle;
}

} // namespace

std::vector<std::string> ProgressBars(const std::vector<MapView>& maps, int width)
{
    std::size_t nameWidth = 0;
    int waiting = 0;
    for (const MapView& map : maps) {
        if (map.state == MapState::Running)
            nameWidth = std::max(nameWidth, map.map.size());
        waiting += map.state == MapState::Waiting ? 1 : 0;
    }
    // Names line up at the longest running one, but no wider than 20, so one long name can't push
    // the bars away.
    nameWidth = std::min<std::size_t>(nameWidth, 20);
    // One column stays free, as a full line could wrap on some terminals. Redraw counts one row
    // for each line, and a wrapped one would leave remains on the screen.
    const std::size_t limit = static_cast<std::size_t>(std::max(width, 20) - 1);
    std::vector<std::string> lines;
    for (const MapView& map : maps) {
        if (map.state != MapState::Running)
            continue;
        // With a name of 3 this part takes 10 columns. At width 60 the limit is 59, which leaves
        // the bar 59 - 10 - 30 = 19.
        std::string line = Padded(map.map, nameWidth) + " " + Padded(map.stage.empty() ? "..." : map.stage, 5) + " ";
        const std::string time = progress::TimeText(map.seconds);
        // Name, stage, bar, percent, phase and time share the width; the
        // bar takes what is left, from 10 to 30 columns.
        const int barWidth = std::clamp(static_cast<int>(limit) - static_cast<int>(line.size()) - 30, 10, 30);
        // The bar rounds while the percent is floored, so a bar can look full early: 0.98 of 19
        // columns fills all 19 beside "98%". The count is clamped on use, since the fraction isn't
        // clamped here.
        const int filled = map.fraction ? static_cast<int>(std::lround(*map.fraction * barWidth)) : 0;
        line += "[" + std::string(static_cast<std::size_t>(std::clamp(filled, 0, barWidth)), '#') +
                std::string(static_cast<std::size_t>(barWidth - std::clamp(filled, 0, barWidth)), '-') + "] ";
        if (map.fraction) {
            const int percent = static_cast<int>(std::floor(std::clamp(*map.fraction, 0.0, 1.0) * 100.0 + 1e-9));
            const std::string number = std::to_string(percent) + "%";
            // Filled up to four columns, the width of "100%" and of the " ..." for an unknown
            // fraction, so the times stay in line.
            line += std::string(4 - std::min<std::size_t>(4, number.size()), ' ') + number;
        } else {
            line += " ...";
        }
        line += "  " + time;
        // Added only when at least one character of the phase would fit after the two blanks; the
        // cut below shortens the rest.
        if (!map.phase.empty() && line.size() + 2 < limit)
            line += "  " + map.phase;
        if (line.size() > limit)
            line.resize(limit);
        lines.push_back(line);
    }
    // This line is part of the block too, so the number given to the next Redraw has to include
    // it.
    if (waiting > 0) {
        std::string line = std::to_string(waiting) + (waiting == 1 ? " map waits" : " maps wait") + " to start";
        if (line.size() > limit)
            line.resize(limit);
        lines.push_back(line);
    }
    return lines;
}

std::string Redraw(int previousBars, const std::vector<std::string>& lines, const std::vector<std::string>& bars)
{
    std::string text;
    // Moves the cursor up to the first old bar. Left out for 0, because terminals take a count of
    // 0 as 1 and would go up into the line above.
    if (previousBars > 0)
        text += "\x1b[" + std::to_string(previousBars) + "A";
    // Back to the first column, then everything from there down is erased. The new lines take the
    // place of the old bars and stay, with the bars drawn again beneath them. The last line break
    // leaves the cursor just below the block, where the next call starts counting.
    text += "\r\x1b[J";
    for (const std::string& line : lines)
        text += line + "\n";
    for (const std::string& bar : bars)
        text += bar + "\n";
    return text;
}

std::vector<std::string> PlainLines(const MapView& before, const MapView& now)
{
    std::vector<std::string> lines;
    const std::string prefix = now.map + ": ";
    for (std::size_t i = before.started.size(); i < now.started.size(); ++i)
        lines.push_back(prefix + now.started[i]);
    if (now.state == MapState::Ended || now.state == MapState::NotStarted) {
        // The ending is told once, when the state changes. Later calls with the same state give
        // nothing, and stage news is skipped for a map that is over.
        if (before.state != now.state)
            lines.push_back(prefix + EndText(now));
        return lines;
    }
    if (now.state != MapState::Running || now.stage.empty())
        return lines;
    // A stage whose line ended waits a moment for its stream while the next
    // one starts: rows starting after it are no news of it.
    const bool newStage = now.stage != before.stage ||
                          (now.started.size() != before.started.size() && now.started.back() == now.stage);
    const bool newPhase = newStage || now.phase != before.phase;
    // The compiler opens a stage with a phase of the stage's own name
    // ("--- BSP ---", "--- Vis ---"): the stage's line has told that.
    if (newPhase && !now.phase.empty() && !SameWords(now.phase, now.stage))
        lines.push_back(prefix + now.stage + " " + now.phase);
    const int tenths = Tenths(now.fraction);
    // Within a phase only a higher step is news: from 0.38 to 0.41 gives "40%", and falling back
    // gives nothing. A new phase is measured from 0, so it can tell 30% after the last one reached
    // 80%, but no line says 0%.
    if (tenths > (newPhase ? 0 : Tenths(before.fraction)))
        lines.push_back(prefix + now.stage + " " + std::to_string(tenths * 10) + "%");
    return lines;
}

std::string OutcomeLine(const MapView& map, const std::string& logFile, const std::string& outputFile)
{
    std::string line = map.map + ": " + EndText(map);
    std::vector<std::string> files;
    if (!logFile.empty())
        files.push_back("log " + logFile);
    // The output is named only for a map that didn't build well, the log whenever there is one.
    if (!BuiltWell(map) && !outputFile.empty())
        files.push_back("output " + outputFile);
    // The first file opens the bracket and the others follow a comma, as in "box: Map leaked (log
    // a.log, output b.txt)".
    for (std::size_t i = 0; i < files.size(); ++i)
        line += (i == 0 ? " (" : ", ") + files[i];
    if (!files.empty())
        line += ")";
    return line;
}

} // namespace buildqueue
