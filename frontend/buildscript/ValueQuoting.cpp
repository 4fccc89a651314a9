/*
 * Checks stored settings before they go into a batch line or the game launch line and returns the
 * first one that would upset the quoting, as an EINVAL error naming its source. Two platform tests
 * do the judging, one for values between quotes and one for switches; the functions for whole
 * inputs decide which values are in use and need them. Switches of stages that are off go
 * unchecked, so a bad leftover setting doesn't block a build that has no use for it.
 */
#include "ValueQuoting.h"

#include "BatchSyntax.h"
#include "GenerateExecLine.h"
#include "MakeBatch.h"
#include "TextUtil.h"

#include <cerrno>
#include <string>

namespace build {
namespace {

// The caption of the stage's options dialog ("Light options").
std::string DialogName(std::string_view key)
{
    // The key must not be empty, since substr(1) throws on an empty one.
    return std::string(key.substr(0, 1)) + text::LowerCase(key.substr(1)) + " options";
}

} // namespace

std::optional<BuildError> CheckQuotedValue(std::string_view setting, std::string_view value)
{
    if (platform::FitsBetweenQuotes(value))
        return std::nullopt;
    return BuildError{EINVAL, "The " + std::string(setting) +
                                  " setting holds a double-quote character, a carriage return or a line feed, "
                                  "which can't stand in a command line: " +
                                  std::string(value)};
}

std::optional<BuildError> CheckSwitches(std::string_view source, std::string_view switches, std::string_view fix)
{
    if (platform::KeepsLineQuoting(switches))
        return std::nullopt;
    return BuildError{EINVAL, "The switches of " + std::string(source) +
                                  " hold a double quote that is never closed, or a line break, which would change "
                                  "how the rest of the command line is split: " +
                                  std::string(switches) + ". " + std::string(fix)};
}

std::optional<BuildError> CheckBatchValues(const BatchInput& in)
{
    bool q3map2 = false;
    // Starts true for a game launch, so that GameDir is checked even when no stage runs.
    bool any = in.playAfterBuild;
    auto checkStage = [&](Stage stage) -> std::optional<BuildError> {
        const size_t i = static_cast<size_t>(stage);
        const std::string key = StageKey(stage);
        // Only the text the selected mode uses is checked: the stored setting for Custom, the
        // stage file's line otherwise, each with its own advice on mending it.
        if (in.modes[i] == StageMode::Custom)
            return CheckSwitches("the setting " + key + "Cmd", in.commandTexts[i],
                                 "Open the " + DialogName(key) + " dialog and save it, or choose a profile.");
        return CheckSwitches("the " + key + " block's NormalCmd in " + StageCommandFileName, in.normalCommands[i],
                             "Mend that line of the file.");
    };
    if (in.kind == BuildKind::Full) {
        for (Stage stage : {Stage::Bsp, Stage::Vis, Stage::Light}) {
            if (in.modes[static_cast<size_t>(stage)] == StageMode::None)
                continue;
            q3map2 = any = true;
            if (std::optional<BuildError> bad = checkStage(stage))
                return bad;
        }
    }
    // Not bound to the build kind: BSPC's values are checked in a build that isn't full too.
    const bool bspc = in.bspcAvailable && in.modes[static_cast<size_t>(Stage::Bspc)] != StageMode::None;
    if (bspc) {
        any = true;
        if (std::optional<BuildError> bad = CheckQuotedValue("BSPCExe", in.bspcExe))
            return bad;
        if (std::optional<BuildError> bad = checkStage(Stage::Bspc))
            return bad;
    }
    // These values are shared by the Q3Map2 stages, so they are checked once, after the loop has
    // found at least one such stage on.
    if (q3map2) {
        if (std::optional<BuildError> bad = CheckQuotedValue("Q3Map2", in.q3map2))
            return bad;
        if (std::optional<BuildError> bad = CheckQuotedValue("CompGame", in.compGame))
            return bad;
        if (std::optional<BuildError> bad = CheckQuotedValue("BaseGame", in.baseGame))
            return bad;
    }
    // The map's path (and the custom lines' %d) starts with the game folder.
    if (any)
        return CheckQuotedValue("GameDir", in.gameDir);
    return std::nullopt;
}

std::optional<BuildError> CheckLaunchValues(const ExecLineInput& in)
{
    if (std::optional<BuildError> bad = CheckQuotedValue("GameExe", in.gameExe))
        return bad;
    if (std::optional<BuildError> bad = CheckQuotedValue("GameDir", in.gameDir))
        return bad;
    // Checks only the one of the two texts that UsesGameNormalCommand picks.
    if (UsesGameNormalCommand(in.gameCmd))
        return CheckSwitches(std::string("the GAME block's NormalCmd in ") + StageCommandFileName,
                             in.gameNormalCommand, "Mend that line of the file.");
    return CheckSwitches("the setting GAMECmd", in.gameCmd,
                         "Open the " + DialogName("GAME") + " dialog and save it, or choose a profile.");
}

} // namespace build
