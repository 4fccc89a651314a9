/*
 * Rewrites single stages of a build plan and turns a plan's stages into lines that can be compared
 * between builds. Every change takes the plan by value and returns it, so the caller's plan stays
 * untouched and changes can be chained. Find gives a pointer into that copy's stages, or null when
 * the stage is absent, and the plan then comes back as it was.
 */
#include "PlanChanges.h"

namespace build {
namespace {

PlannedStage* Find(BuildPlan& plan, Stage stage)
{
    for (PlannedStage& planned : plan.stages) {
        if (planned.stage == stage)
            return &planned;
    }
    return nullptr;
}

// True when the switches hold the word (or the run of words) whole.
bool HoldsSwitch(std::string_view switches, std::string_view word)
{
    // Goes on one character after a hit that is only part of a longer word: for "-fast" in
    // "-faster -fast" the hit at 0 ends before an 'e', the one at 8 fits.
    for (std::size_t at = switches.find(word); at != std::string_view::npos; at = switches.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || switches[at - 1] == ' ') && (end == switches.size() || switches[end] == ' '))
            return true;
    }
    return false;
}

} // namespace

BuildPlan SkipStage(BuildPlan plan, Stage stage, std::string_view reason)
{
    if (PlannedStage* planned = Find(plan, stage))
        planned->skipped = reason.empty() ? std::string("skipped") : std::string(reason);
    return plan;
}

BuildPlan AddStageSwitch(BuildPlan plan, Stage stage, std::string_view word)
{
    PlannedStage* planned = Find(plan, stage);
    if (planned && !word.empty() && !HoldsSwitch(planned->command.switches, word))
        planned->command.switches += " " + std::string(word);
    return plan;
}

BuildPlan ReachInsteadOfBsp2aas(BuildPlan plan)
{
    PlannedStage* bspc = Find(plan, Stage::Bspc);
    if (bspc && bspc->command.action == " -bsp2aas")
        bspc->command.action = " -reach";
    return plan;
}

BuildPlan FixAasInsteadOfBspc(BuildPlan plan, std::string_view baseGame)
{
    const PlannedStage* bsp = Find(plan, Stage::Bsp);
    PlannedStage* bspc = Find(plan, Stage::Bspc);
    if (!bsp || !bspc)
        return plan;
    // Starts from an empty command, so BSPC's switches and thread count can't carry over to
    // Q3Map2; only the map path comes from the old command.
    StageCommand command;
    command.program = bsp->command.program;
    command.gameSwitches = bsp->command.gameSwitches;
    std::string lowerBase(baseGame);
    for (char& c : lowerBase)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!baseGame.empty() && lowerBase != "baseq3" && !HoldsSwitch(command.gameSwitches, "-fs_basegame"))
        command.gameSwitches += " -fs_basegame \"" + std::string(baseGame) + "\"";
    command.action = " -fixaas";
    command.mapPath = bspc->command.mapPath;
    bspc->command = std::move(command);
    return plan;
}

PerStage<std::optional<std::string>> ComparableStageLines(const BuildPlan& plan)
{
    PerStage<std::optional<std::string>> lines;
    for (const PlannedStage& planned : plan.stages) {
        StageCommand command = planned.command;
        // Zeroed on a copy, so the plan keeps its real port and thread count.
        command.connectPort = 0;
        command.threads = 0;
        lines[static_cast<std::size_t>(planned.stage)] = StageLine(command);
    }
    return lines;
}

} // namespace build
