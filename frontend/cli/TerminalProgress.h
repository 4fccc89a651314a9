#pragma once

#include "MapView.h"

#include <string>
#include <vector>

// What `orvane --build` prints while it builds: on a terminal, a bar for
// each map that runs, redrawn in place, with a line for each map as it
// ends; elsewhere (a file, a pipe, a build server's log) plain lines as
// things happen.
namespace buildqueue {

// The bars of the running maps, one line each, none wider than `width`
// columns: map, stage, bar, percent (or "..." while the phase gives none),
// phase and the stage's time. Maps waiting to start are counted on a last line.
std::vector<std::string> ProgressBars(const std::vector<MapView>& maps, int width);

// The text that replaces `previousBars` lines of bars (the cursor standing
// just below them) with `lines` that stay, then the new bars.
std::string Redraw(int previousBars, const std::vector<std::string>& lines, const std::vector<std::string>& bars);

// The plain lines that tell what changed from `before` to `now` for one
// map: "box: LIGHT" for each stage (or custom line) that has started, even
// one that ended in between, "box: LIGHT SlowLightmaps" when a phase of the
// running stage starts, "box: LIGHT 40%" when its progress passes a tenth,
// and the outcome ("box: Map leaked") when the map's build ends.
std::vector<std::string> PlainLines(const MapView& before, const MapView& now);

// The line for a map that ended (or could not start): "box: Build succeeded
// (log /games/logs/box.log)"; a map that did not build well names the file
// with the batch runner's output too.
std::string OutcomeLine(const MapView& map, const std::string& logFile, const std::string& outputFile);

} // namespace buildqueue
