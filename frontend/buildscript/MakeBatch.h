#pragma once

#include "BuildError.h"
#include "BuildTypes.h"
#include "DefinitionFiles.h"
#include "GenerateExecLine.h"
#include "MadeBatchList.h"

#include <optional>
#include <string>
#include <vector>

namespace build {

// Everything a batch file is made from.
struct BatchInput {
    char separator = '\\';
    std::string entry;             // selected map entry
    std::string q3map2;            // Q3Map2 setting
    std::string gameDir;           // GameDir setting
    std::string compGame;          // CompGame setting, may be empty
    std::string baseGame = "baseq3"; // BaseGame setting; "-fs_basegame" when not baseq3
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
    int threads = 0;               // "-threads" for BSP, VIS, LIGHT and BSPC; 0: as chosen
    NormalCommandTable normalCommands;
    CustomLineTable customLines;   // read with this entry's map name and folder
    std::string gameNormalCommand; // GAME normal command, used when gameCmd is empty
    std::optional<GameRemoteConsole> gameRemoteConsole; // on the game line: the window's game starts
};

// What a piece of the batch file is for.
enum class BatchPieceRole {
    Stage,  // the command line of a stage (Q3Map2 or BSPC)
    Custom, // a custom slot, possibly several lines joined by CR LF
    Pause,  // the "Pause" after a stage
    Game,   // the game launch line (Play after build)
    Folder, // the "pushd" before BSPC's line and the "popd" after it
};

// One piece of the batch file, written as its text followed by CR LF.
struct BatchPiece {
    BatchPieceRole role = BatchPieceRole::Stage;
    Stage stage = Stage::Bsp; // the stage it belongs to (not for Game)
    int slot = -1;            // Custom: the custom slot, 0..7
    std::string text;
};

// The pieces of the batch file in the order they are written; MakeBatch is
// their texts, each followed by CR LF. Fails as MakeBatch fails.
Result<std::vector<BatchPiece>> MakeBatchPieces(const BatchInput& input);

// The texts of the pieces, each followed by CR LF.
std::string BatchText(const std::vector<BatchPiece>& pieces);

// The batch file's text, every line ended by CR LF: for a full build the
// BSP, VIS and LIGHT stages through Q3Map2 (each with its custom lines
// before and after and its Pause), then the BSPC stage, then the game
// launch line when asked. Q3Map2 lines carry "-connect 127.0.0.1:port"
// before the map path when logging; the BSPC line never does (BSPC doesn't
// know the option). BSPC runs in the map's folder, where it writes its
// bspc.log: its line stands between `pushd "<map folder>"` and `popd`. Fails when the entry can't be quoted or has no map
// name or mod folder, and when a stored value would change the quoting of
// the line it goes into (see ValueQuoting.h).
Result<std::string> MakeBatch(const BatchInput& input);

// AppFolder + map name + ".bat".
std::string BatchPath(const std::string& appFolder, const std::string& mapName);

// Writes the text completely beside the batch path and renames it over any
// earlier file, adds the path to the list and returns it in double quotes.
// On failure nothing is added and an earlier file stays as it was.
Result<std::string> WriteBatch(const std::string& batchPath, const std::string& text, MadeBatchList& list);

} // namespace build
