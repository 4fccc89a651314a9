#pragma once

#include "BuildError.h"

#include <optional>
#include <string>
#include <string_view>

namespace build {

// What lets Orvane reach a game it starts through the engine's remote
// console: the UDP port the game listens on and the file, in the game's
// search path, that sets the remote-console password. The password itself
// never goes on the line: every user of the machine can read a command line.
struct GameRemoteConsole {
    int port = 0;          // "+set net_port N"
    std::string execFile;  // "+exec FILE"
};

// What the game launch line is made of.
struct ExecLineInput {
    char separator = '\\';
    std::string entry;    // selected map entry
    std::string gameExe;  // GameExe setting
    std::string gameDir;  // GameDir setting
    // GAMECmd as read with its default of one space: one space when never
    // saved (no options), empty when saved empty (then gameNormalCommand is
    // used), else the saved switches.
    std::string gameCmd = " ";
    // The GAME block's normal command of the stage command file; read it
    // only when UsesGameNormalCommand(gameCmd).
    std::string gameNormalCommand;
    // Only for the games the window starts; none: the line as it always was.
    std::optional<GameRemoteConsole> remoteConsole;
};

// True when the options come from the stage command file's GAME block.
inline bool UsesGameNormalCommand(std::string_view gameCmd)
{
    return gameCmd.empty();
}

// The command line that starts the game on the entry's map:
//   "GameExe" +set fs_basepath "GameDir" [options ][+set fs_game mod ][remote ]+devmap "name"
// "+set fs_game" is left out when the options mention fs_game in any case.
// remote, with remoteConsole: "+set net_port N +exec FILE". After the
// options, so their own net_port gives way; the engine reads every "+set"
// early and runs "+exec" and "+devmap" later, in that order.
// Empty when the entry holds no separator. Fails when the entry can't be
// quoted or its file name has no dot, and when a stored value would change
// the quoting of the line (see ValueQuoting.h).
Result<std::string> GenerateExecLine(const ExecLineInput& input);

} // namespace build
