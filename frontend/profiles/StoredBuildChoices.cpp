/*
 * Gathers the stored settings of the stages and of the whole build into one BuildChoices, with a
 * default for each.
 */
#include "StoredBuildChoices.h"

#include "Registry.h"
#include "StoredChoices.h"

namespace profiles {

BuildChoices ReadStoredChoices()
{
    BuildChoices choices;
    // In stage order: the first three start at mode 1, the one at index 3 at mode 0.
    const int modeDefaults[build::StageCount] = {1, 1, 1, 0};
    for (std::size_t i = 0; i < build::StageCount; ++i) {
        const std::string key = build::StageKey(static_cast<build::Stage>(i));
        choices.modes[i] = static_cast<build::StageMode>(stored::StageMode(key, modeDefaults[i]));
        choices.commandTexts[i] = registry::GetSettingValue(key + "Cmd", "");
        choices.pauses[i] = stored::CheckState(kPauseNames[i], true);
    }
    choices.gameCmd = registry::GetSettingValue("GAMECmd", " ");
    choices.playAfterBuild = stored::CheckState("PlayAfterBuild", false);
    choices.useLoggingAvailable = stored::Boolean("SetLog", false);
    // A stored UseLogging of true still reads as false while SetLog is off.
    choices.useLogging = choices.useLoggingAvailable && stored::Boolean("UseLogging", false);
    return choices;
}

} // namespace profiles
