#include "BaseGame.h"

#include "TextUtil.h"

#include <utility>

namespace build {

std::string BaseGameSwitchValue(const std::string& baseGame)
{
    if (baseGame.empty() || baseGame == kDefaultBaseGame)
        return {};
    return baseGame;
}

std::string CompilerBaseFolder(const std::string& baseGame, const std::string& compGame)
{
    const std::string named = BaseGameSwitchValue(baseGame);
    if (!named.empty())
        return named;
    // The base folder of the games Q3Map2's -game knows best; another game
    // is read from Quake III's, which at worst rebuilds fully where nothing
    // changed.
    static const std::pair<const char*, const char*> kBases[] = {
        {"quake3", "baseq3"}, {"et", "etmain"}, {"wolf", "main"}, {"oa", "baseoa"}, {"ef", "baseEF"},
        {"wop", "wop"},      {"tremulous", "base"}, {"unvanquished", "pkg"}, {"qfusion", "basewsw"},
    };
    const std::string game = text::LowerCase(compGame);
    for (const auto& [name, folder] : kBases) {
        if (game == name)
            return folder;
    }
    return kDefaultBaseGame;
}

} // namespace build
