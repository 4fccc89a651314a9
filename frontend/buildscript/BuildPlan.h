#pragma once

#include "BatchPlan.h"
#include "BuildError.h"
#include "BuildTypes.h"
#include "ChoiceRecord.h"
#include "MakeBatch.h"

#include <optional>
#include <string>
#include <vector>

// The plan of a build: which stages it writes, each with its command line
// in parts, the custom lines around it and its pause, and the game line.
// Made from the record of the build's choices by a pure function; the batch
// text and the BatchPlan (lines and rows) are made from it by pure
// functions too, so a change of the plan (PlanChanges.h) changes both alike.
namespace build {

// A stage's command line in the parts a change of the plan works on:
//   Q3Map2: program gameSwitches action switches[ -threads N][ -connect 127.0.0.1:P] "map"
//   BSPC:   program action "map.bsp" switches[ -threads N]
// Q3Map2 reads its stage's switches before the map path; BSPC takes them
// after it.
struct StageCommand {
    std::string program;      // the compiler, quoted
    std::string gameSwitches; // Q3Map2's " -fs_basepath ... -fs_game ...[ -game ...]"; empty for BSPC
    std::string action;       // " -vis", " -light", empty for BSP; BSPC's " -bsp2aas"
    std::string switches;     // each after a space: the stage's own, and any a change of the plan added
    int threads = 0;          // the share put in place of any "-threads" of the switches; 0: none
    int connectPort = 0;      // the feedback port of Q3Map2's "-connect"; 0: none
    std::string mapPath;      // quoted: the .map, or for BSPC the .bsp beside it
    bool switchesAfterMap = false;
};

// The text after the program on the stage's line.
std::string StageArguments(const StageCommand& command);

// The stage's whole line.
std::string StageLine(const StageCommand& command);

// A stage that the build writes, and what goes with it.
struct PlannedStage {
    Stage stage = Stage::Bsp;
    StageCommand command;
    std::string customBefore; // its custom slot before it, lines joined by CR LF; empty: none
    std::string customAfter;  // and after it
    bool pauseAfter = false;
    // The folder the stage runs in, without a separator at its end: BSPC's
    // is the map's, where it writes its bspc.log; empty: where the batch
    // file runs (Q3Map2 writes beside the map whatever its folder).
    std::string folder;
    // Empty while it runs. A stage that is skipped is left out of the batch
    // file with its custom lines and its pause, so the runner never sees it;
    // its row stays, showing this ("skipped (unchanged)").
    std::string skipped;
};

struct BuildPlan {
    std::vector<PlannedStage> stages;    // in the order they run; stages at None are not here
    std::optional<std::string> gameLine; // the game launch line after the stages (Play after build)
};

// The plan of the batch file that MakeBatch writes for the same input;
// fails as MakeBatch fails.
Result<BuildPlan> MakeBuildPlan(const BatchInput& input);

// The plan of the record's build, with "-connect" on logPort when logging;
// fails as BatchInputOf and MakeBatch fail, in that order.
Result<BuildPlan> MakeBuildPlan(const ChoiceRecord& record, int logPort);

// The pieces of the batch file, in order: for each stage that runs, its
// custom lines before, its line, its custom lines after and its pause; then
// the game line.
std::vector<BatchPiece> PiecesOfPlan(const BuildPlan& plan);

// The batch file's text: the pieces, each followed by CR LF.
std::string BatchTextOfPlan(const BuildPlan& plan);

// The batch file's lines and rows; a skipped stage has a row without lines
// (see PlanRow::skipped) where it would have run.
BatchPlan BatchPlanOfPlan(const BuildPlan& plan);

} // namespace build
