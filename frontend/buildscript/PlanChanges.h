#pragma once

#include "BuildPlan.h"
#include "BuildTypes.h"

#include <optional>
#include <string>
#include <string_view>

// Changes of a build's plan for a build that redoes only part of the work,
// and the stage lines a later build compares with this one's. Pure
// functions: the batch text and the rows follow from the changed plan.
namespace build {

// What the row of a stage skipped because nothing it depends on changed
// shows.
inline constexpr const char* SkippedUnchanged = "skipped (unchanged)";

// The plan with the stage skipped: left out of the batch file with its
// custom lines and its pause, so the runner never sees them, while its row
// stays and shows `reason` (an empty one counts as "skipped"). A stage the
// plan doesn't hold stays out.
BuildPlan SkipStage(BuildPlan plan, Stage stage, std::string_view reason = SkippedUnchanged);

// The plan with `word` at the end of the stage's switches, where a switch
// the user chose would stand: before the map path for Q3Map2, which reads
// only what comes before it as the stage's switches ("-onlyents" for BSP),
// after it for BSPC. A word the switches already hold is not added again;
// a stage the plan doesn't hold stays out.
BuildPlan AddStageSwitch(BuildPlan plan, Stage stage, std::string_view word);

// The plan with BSPC recomputing the reachability and clusters of the
// existing bot-area file ("-reach") in place of making it anew
// ("-bsp2aas"); the rest of its line stays.
BuildPlan ReachInsteadOfBsp2aas(BuildPlan plan);

// The plan with the BSPC stage writing only the new .bsp's checksum into the
// existing bot-area file: Q3Map2 (the BSP stage's program and game switches,
// with "-fs_basegame" naming `baseGame` when that is set, is not "baseq3"
// and the switches name none) with "-fixaas" and the .bsp, in place of
// BSPC's line; BSPC's own switches and thread share go, the stage's custom
// lines, pause and folder stay. A plan without a BSP or a BSPC stage stays
// as it is.
BuildPlan FixAasInsteadOfBspc(BuildPlan plan, std::string_view baseGame);

// Each stage's line as the plan writes it, without what changes from build
// to build: the feedback port ("-connect 127.0.0.1:N") and the thread count
// a run shares out ("-threads N"; one among the stage's own switches
// stays). Skipped stages included; nullopt for a stage the plan doesn't
// hold. Given the plan of the full build, these are the lines a record of
// the last build keeps and compares.
PerStage<std::optional<std::string>> ComparableStageLines(const BuildPlan& plan);

} // namespace build
