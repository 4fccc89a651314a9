#pragma once

#include "BuildArgs.h"
#include "BuildCommands.h"
#include "Profile.h"

#include <string>

namespace buildqueue {

// The setting of "Stop at a leak" ("1", the default, or "0").
inline constexpr const char* kStopAtLeakSetting = "StopAtLeak";
bool StoredStopAtLeak();

// The setting of "Only what changed" ("1", the default, or "0"); `--build`
// follows it unless given --full.
inline constexpr const char* kOnlyWhatChangedSetting = "OnlyWhatChanged";
bool StoredOnlyWhatChanged();

// The context of a map file for a build without the window: the file must
// lie in a maps folder of a mod folder of the game folder; the kind comes
// from its ending (.map builds, .bsp makes the bot areas only). The command
// texts are the settings'; the modes and game options the choices'.
build::Result<build::CommandContext> ContextForMapFile(const std::string& appFolder,
                                                       const profiles::BuildChoices& choices,
                                                       const build::BuildSettings& settings, const std::string& file);

// Runs `orvane --build`: builds the maps without a window, prints their
// progress and outcomes on stdout (problems on stderr) and returns the exit
// status. Needs a QCoreApplication; SIGINT, SIGTERM and SIGHUP stop the
// builds (a second one ends them at once) and the status is then 128 and
// the signal's number (130 for Ctrl+C).
int RunCommandLineBuild(const cli::BuildArgs& args);

} // namespace buildqueue
