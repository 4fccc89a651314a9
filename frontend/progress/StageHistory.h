#pragma once

#include "BuildProgress.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The stage timings history: one line per stage of every build that ran
// (map, stage, outcome, seconds), kept beside the settings file so a
// designer sees whether a change made a stage slower.
namespace progress {

// "Orvane.history" in the data folder (platform::DataFolder: on Linux the
// settings folder $XDG_CONFIG_HOME/Kestrova/; on Windows %APPDATA%\Kestrova\).
std::filesystem::path StageHistoryPath();

// Appends the lines in one write at the end of the file, creating the
// folder and the file when needed. Earlier lines are never rewritten in
// place: a crash can at worst leave the last line unfinished, and the next
// append starts on a line of its own. A file grown past kMaxHistoryBytes is
// cut to its newer half by writing a new file and renaming it over the old.
// False when the file can't be written.
bool AppendStageHistory(const std::filesystem::path& file, const std::vector<StageTiming>& timings);

// The last time of each stage of the map (stage name to seconds) among the
// lines whose stage ran to its end (done, warnings or leaked); a stopped or
// failed run says nothing about how long the stage takes. Lines that don't
// parse are skipped; a missing file gives nothing.
std::map<std::string, double> LastStageTimes(const std::filesystem::path& file, std::string_view map);

// One history line without its line feed: the four fields joined by tabs,
// with '\\', tab, line feed and carriage return written as \\ \t \n \r, and
// the seconds with one decimal.
std::string HistoryLine(const StageTiming& timing);
// A history line read back; false when it doesn't parse.
bool ParseHistoryLine(std::string_view line, StageTiming& timing);

inline constexpr std::size_t kMaxHistoryBytes = std::size_t(1) << 20;

} // namespace progress
