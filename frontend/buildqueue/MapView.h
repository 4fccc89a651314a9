#pragma once

#include "BuildProgress.h"

#include <optional>
#include <string>
#include <vector>

// Builds of several maps, one after another or some at once, without a
// terminal window: `orvane --build` and the main window's "Build all listed
// maps" and rebuilds on save.
namespace buildqueue {

enum class MapState {
    Waiting,    // not started yet
    Running,    // its batch file runs, or its processes are being ended
    Ended,      // its build has ended: see outcome
    NotStarted, // it could not start, or was stopped before it started: see problem
};

// The problem of a map that was stopped before it started.
inline constexpr const char* kStoppedBeforeStart = "stopped before it started";

// What one map's build has come to, as the progress displays show it.
struct MapView {
    std::string map;                    // the map as shown: its name ("box"), with the mod beside
                                        // another mod's map of that name ("box (othermod)")
    std::string name;                   // the map's name alone ("box")
    MapState state = MapState::Waiting;
    std::vector<std::string> started;   // the rows that have started, in order
    std::string stage;                  // Running: the row that runs ("LIGHT"); empty between rows;
                                        // stopped: the row that ran when the build was stopped
    std::string phase;                  // its phase, when known
    std::optional<double> fraction;     // progress of the phase, 0..1; nullopt: not known
    bool stopped = false;               // the build was stopped (it may still be ending)
    double seconds = 0;                 // time the row has taken so far
    double totalSeconds = 0;            // time the map's rows have taken so far
    progress::OutcomeKind outcome = progress::OutcomeKind::Running;
    std::string outcomeTitle;           // Ended: "Build succeeded", "Map leaked", "Failed at LIGHT", ...; a
                                        // success with its note ("Build succeeded. The bots' areas are ...")
    std::string problem;                // NotStarted: why
    bool nothingToBuild = false;        // NotStarted because no stage of it would run
    std::string buildPath;              // which path its build takes and why ("entities only: 1 item moved");
                                        // empty until that is known
};

// The map has built, warnings or not.
bool BuiltWell(const MapView& view);

// The map failed, leaked or could not start (a stopped build is neither,
// nor is a map stopped before it started or one with nothing to build).
bool WentWrong(const MapView& view);

// The map was stopped before it started.
bool NeverStarted(const MapView& view);

// The maps counted by what they came to; the counts add up to the maps.
struct MapCounts {
    int waiting = 0;
    int building = 0;
    int built = 0;      // warnings included
    int failed = 0;     // the build failed, or the map could not start
    int leaked = 0;
    int stopped = 0;    // stopped while it was being built
    int notStarted = 0; // stopped before it started
    int nothing = 0;    // no stage of it would run
};
MapCounts CountMaps(const std::vector<MapView>& maps);

// The view of a map whose build the progress follows. A stopped build keeps
// the stage, phase and progress of the row that ran when it was stopped.
MapView ViewOf(std::string map, const progress::BuildProgress& progress, bool ended);

// A map that could not start.
MapView NotStartedView(std::string map, std::string problem);

// The exit status of a build of these maps: 128 and the signal's number
// when a signal stopped it (130 for Ctrl+C's SIGINT), else 1 when any map
// failed, stopped or could not start, else 2 when any leaked, else 0
// (warnings included).
int ExitStatus(const std::vector<MapView>& maps, int stoppedBySignal);

} // namespace buildqueue
