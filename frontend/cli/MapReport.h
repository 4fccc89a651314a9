#pragma once

#include "BuildProgress.h"
#include "MapView.h"

#include <optional>
#include <string>
#include <vector>

// What one map's build came to, for the reports of `orvane --build` that
// other programs read (JUnit, JSON lines).
namespace cli {

enum class MapOutcome {
    Built,              // warnings included
    Failed,             // a stage failed
    Leaked,             // the map leaked
    NotBuilt,           // it could not start, or had nothing to build
    Stopped,            // stopped while it was built
    StoppedBeforeStart, // stopped before it started
    UpToDate,           // nothing needed to run: its last build still stands (a success)
};

// "built", "failed", "leaked", "not built", "stopped", "stopped before it
// started", "up to date".
std::string OutcomeWord(MapOutcome outcome);

struct MapReport {
    std::string mod;   // the mod folder ("baseq3"); for a file outside a maps folder, its folder's name
    std::string name;  // the map's name ("box")
    std::string shown; // as the progress shows it: "box", or "box (othermod)"
    MapOutcome outcome = MapOutcome::Built;
    std::string buildPath; // which path its build took and why: "entities only: 1 item moved"; empty when unknown
    std::string title; // "Build succeeded with 2 warnings", "Failed at LIGHT", "Map leaked", or why it wasn't built
    std::optional<feedback::Point3> leakPoint; // Leaked: the first leak point, when known
    std::string leakDetail;                    // Leaked: the outcome's detail (the point, the trail file)
    double seconds = 0;                        // the time its stages took
    int warnings = 0;
    std::vector<std::string> stageLines;       // "BSP: done in 0:02", "LIGHT: failed in 0:03 (Exit code 1)"
    std::string logFile;                       // empty when none
    std::string outputFile;                    // the batch runner's output; empty when none
};

// The report of a map: `source` is its list entry ("baseq3/maps/box.map")
// or, for a map that could not be built, the file as given; `progress` the
// build's progress, null when it never started.
MapReport ReportOf(const buildqueue::MapView& view, const std::string& source,
                   const progress::BuildProgress* progress, const std::string& logFile,
                   const std::string& outputFile);

// "(12 -8 64)", as the progress tells a point.
std::string PointText(const feedback::Point3& point);

} // namespace cli
