/*
 * Builds the game's launch line by settling the option text first and then putting the program,
 * the base path and the map around it. The entry and the stored values are checked before they are
 * joined into the line.
 */
#include "GenerateExecLine.h"

#include "MapEntry.h"
#include "ValueQuoting.h"

namespace build {

Result<std::string> GenerateExecLine(const ExecLineInput& input)
{
    if (std::optional<BuildError> bad = CheckEntryQuoting(input.entry))
        return *bad;
    Result<std::string> mod = ModFolder(input.entry, input.separator);
    if (!mod)
        return std::string();
    if (std::optional<BuildError> bad = CheckLaunchValues(input))
        return *bad;

    std::string options(input.gameCmd);
    if (UsesGameNormalCommand(options))
        options = input.gameNormalCommand;
    options = std::string(TrimSpaces(options));
    if (LowerCase(options).find("fs_game") == std::string::npos)
        options += " +set fs_game " + *mod;

    Result<std::string> name = MapName(input.entry, input.separator);
    if (!name)
        return name.error();
    // With GAMECmd at its default the text is now just " +set fs_game " and the mod, so this
    // second trim removes the leading space.
    options = std::string(TrimSpaces(options));
    if (input.remoteConsole)
        options += " +set net_port " + std::to_string(input.remoteConsole->port) + " +exec " +
                   input.remoteConsole->execFile;
    options += " +devmap \"" + *name + "\"";

    return "\"" + input.gameExe + "\" +set fs_basepath \"" + input.gameDir + "\" " +
           std::string(TrimSpaces(options));
}

} // namespace build
