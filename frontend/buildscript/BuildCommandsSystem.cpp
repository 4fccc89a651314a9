// The commands' parts that lean on the settings store and the start
// operation: reading the settings, the Port number of View .Bat, and Build
// and Play starting what they made with the start operation. The rest of
// the commands (BuildCommands.cpp) takes the settings and the starter from
// its caller.
#include "BuildCommands.h"

#include "MakeBatch.h"
#include "Registry.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace build {

BuildSettings ReadBuildSettings()
{
    BuildSettings s;
    s.q3map2 = registry::GetSettingValue("Q3Map2", "");
    s.gameDir = registry::GetSettingValue("GameDir", "");
    s.gameExe = registry::GetSettingValue("GameExe", "");
    s.compGame = registry::GetSettingValue("CompGame", "");
    s.bspcExe = registry::GetSettingValue("BSPCExe", "");
    s.baseGame = registry::GetSettingValue("BaseGame", "baseq3");
    for (int i = 0; i < StageCount; ++i)
        s.commandTexts[static_cast<size_t>(i)] =
            registry::ReadSettingValue(std::string(StageKey(static_cast<Stage>(i))) + "Cmd");
    s.gameCmd = registry::GetSettingValue("GAMECmd", " ");
    s.port = registry::GetSettingValue("Port", "0");
    s.logDir = registry::GetSettingValue("LogDir", "");
    s.logFilename = registry::GetSettingValue("LogFilename", "");
    return s;
}

BuildCommandResult RunBuild(const CommandContext& context, int listenerPort, MadeBatchList& list)
{
    return RunBuild(context, listenerPort, list,
                    [](const std::string& commandLine) { return platform::StartProgram(commandLine); });
}

ViewBatResult RunViewBat(const CommandContext& context, MadeBatchList& list)
{
    ViewBatResult result;
    if (context.window.useLogging) {
        std::optional<long> port = registry::ParseSettingInt(context.settings.port);
        if (!port) {
            result.error = BuildError{EINVAL, "The Port setting is not a whole number: " + context.settings.port};
            return result;
        }
        result.logPort = static_cast<int>(std::clamp<long>(*port, INT_MIN, INT_MAX));
    }
    Result<std::string> batch = MakeBatchFile(context, result.logPort, list);
    if (!batch) {
        result.makeBatchError = batch.error();
        return result;
    }
    result.batchPath = BatchPath(context.appFolder, *FileName(context));
    return result;
}

PlayResult RunPlay(const CommandContext& context)
{
    return RunPlay(context, [](const std::string& commandLine) { return platform::StartProgram(commandLine); });
}

} // namespace build
