#pragma once

#include "BuildError.h"
#include "BuildTypes.h"
#include "DefinitionFiles.h"
#include "MadeBatchList.h"

#include <string>

namespace build {

// Everything a batch file is made from.
struct BatchInput {
    char separator = '\\';
    std::string entry;             // selected map entry
    std::string q3map2;            // Q3Map2 setting
    std::string gameDir;           // GameDir setting
    std::string compGame;          // CompGame setting, may be empty
    std::string bspcExe;           // BSPCExe setting
    std::string gameExe;           // GameExe setting (launch line)
    PerStage<std::string> commandTexts; // BSPCmd, VISCmd, LIGHTCmd, BSPCCmd
    std::string gameCmd = " ";     // GAMECmd as read with default " "
    PerStage<StageMode> modes{};   // selected button of each stage
    PerStage<bool> pauseAfter{};   // Pause boxes
    bool bspcAvailable = false;    // the BSPC frame is enabled (BSPCExe set)
    BuildKind kind = BuildKind::Full;
    bool playAfterBuild = false;
    bool useLogging = false;
    int logPort = 0;               // LogPort; "-connect" only when > 0 and logging
    NormalCommandTable normalCommands;
    CustomLineTable customLines;   // read with this entry's map name and folder
    std::string gameNormalCommand; // GAME normal command, used when gameCmd is empty
};

// The batch file's text, every line ended by CR LF: for a full build the
// BSP, VIS and LIGHT stages through Q3Map2 (each with its custom lines
// before and after and its Pause), then the BSPC stage, then the game
// launch line when asked. Q3Map2 lines carry "-connect 127.0.0.1:port"
// before the map path when logging; the BSPC line never does (BSPC doesn't
// know the option). Fails when the entry can't be quoted or has no map
// name or mod folder.
Result<std::string> MakeBatch(const BatchInput& input);

// AppFolder + map name + ".bat".
std::string BatchPath(const std::string& appFolder, const std::string& mapName);

// Writes the text completely beside the batch path and renames it over any
// earlier file, adds the path to the list and returns it in double quotes.
// On failure nothing is added and an earlier file stays as it was.
Result<std::string> WriteBatch(const std::string& batchPath, const std::string& text, MadeBatchList& list);

} // namespace build
