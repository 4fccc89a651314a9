#pragma once

#include "MapReport.h"
#include "MapView.h"

#include <string>
#include <vector>

// What `orvane --build --json` prints in place of the progress bars or
// lines: one JSON object per line, as things happen. Every object has
// "event"; those of a map have "map" (its name), "mod" and "shown" (as the
// plain lines name it).
//   {"event":"start","maps":3,"given":12,"shard":"2/4"}
//   {"event":"path","map":"box",...,"path":"entities only: 1 item moved"}
//   {"event":"stage","map":"box",...,"stage":"LIGHT","state":"running"}
//   {"event":"phase",...,"stage":"LIGHT","phase":"SlowLightmaps"}
//   {"event":"progress",...,"stage":"LIGHT","percent":40}
//   {"event":"end",...,"state":"ended","outcome":"leaked","title":"Map leaked",
//    "seconds":12.5,"warnings":2,"leak":[1,2,3],"log":"...","output":"..."}
//   {"event":"summary","maps":3,"built":1,"failed":0,...,"junit":"report.xml","status":2}
namespace cli {

// Which map the lines are about.
struct JsonMap {
    std::string name;
    std::string mod;
    std::string shown;
};

// The lines that tell what changed from `before` to `now` while the map is
// built: a "stage" line for each row that started (even one that ended in
// between), a "phase" line when a phase of the running row starts, a
// "progress" line when its whole percent moves on. The end is told by
// JsonEndLine.
std::vector<std::string> JsonProgressLines(const JsonMap& map, const buildqueue::MapView& before,
                                           const buildqueue::MapView& now);

// The line that tells which path the map's build takes and why ("entities
// only: 1 item moved"), before its stages start.
std::string JsonPathLine(const JsonMap& map, const std::string& buildPath);

// The line of a map that has ended or could not start.
std::string JsonEndLine(const MapReport& report);

// The first line: the maps this run builds, the maps given, the shard
// ("" when the run is not split).
std::string JsonStartLine(std::size_t maps, std::size_t given, const std::string& shard);

// The last line: the maps counted by outcome, the JUnit report written (or
// "" for none) and the exit status.
std::string JsonSummaryLine(const std::vector<MapReport>& maps, const std::string& junitFile, int status);

} // namespace cli
