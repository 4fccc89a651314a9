// The maps of one run (Build all, `orvane --build`) kept apart where they
// would share a batch, output or log file, and the names they are shown by.
#include "RunNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace build;

namespace {

// What one entry of a run ends up with. The defaulted comparison lets a test compare whole vectors
// of these at once.
struct Named {
    std::string entry;
    std::string files; // FileName: the batch file's and output's name
    std::string shown;
    std::string log;   // the log file's name
    bool operator==(const Named&) const = default;
};

// GoogleTest finds this operator through the type's namespace and prints readable rows when a
// comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Named& n)
{
    return out << n.entry << " -> " << n.files << " | " << n.shown << " | " << n.log;
}

// Builds one context per entry, passes them through KeepMapsApart together and collects the names
// that result, in the order of the entries. The separator also chooses between Windows and Unix
// style folders.
std::vector<Named> NamesOf(const std::vector<std::string>& entries, const std::string& logFilename,
                           char separator = '/')
{
    std::vector<CommandContext> maps;
    for (const std::string& entry : entries) {
        CommandContext map;
        const bool windows = separator == '\\';
        map.appFolder = windows ? "C:\\Orvane\\" : "/app/";
        map.separator = separator;
        map.window.entry = entry;
        map.settings.gameDir = windows ? "C:\\Quake III" : "/games/q3";
        map.settings.logDir = windows ? "C:\\logs\\" : "/logs/";
        map.settings.logFilename = logFilename;
        maps.push_back(map);
    }
    // Has to run before the names are asked for: FileName and LogFileFor see one map at a time, so
    // what they need to know of the other maps must already be in the contexts.
    const std::vector<std::string> shown = KeepMapsApart(maps);
    std::vector<Named> named;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        Result<std::string> files = FileName(maps[i]);
        Result<LogFileInfo> log = LogFileFor(maps[i]);
        // "(none)" marks a name that could not be made, so a failed result can be compared like
        // any other. The shown name has no such case, as each entry gets one.
        named.push_back({entries[i], files ? *files : "(none)", shown.at(i), log ? log->name : "(none)"});
    }
    return named;
}

TEST(KeepMapsApart, MapsOfOneNameInOtherModsGetTheirModInFilesAndNames)
{
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::string logFilename;
        std::vector<Named> named;
    };
    // A map gets its mod added only when another mod in the run has a map of the same name: box in
    // baseq3 and othermod become box-baseq3 and box-othermod, while arena stays arena. A .map and
    // .bsp of one mod count as the same map. A log name without %f gets the file name appended
    // once the run has different maps, so compile turns into compile-arena.log. In the last row
    // the entry without an extension yields no map name and so doesn't clash with the other box.
    const Case cases[] = {
        {"a map alone keeps its names", {"baseq3/maps/box.map"}, "build_%f",
         {{"baseq3/maps/box.map", "box", "box", "build_box.log"}}},
        {"maps of other names keep theirs",
         {"baseq3/maps/box.map", "baseq3/maps/arena.map"},
         "%f",
         {{"baseq3/maps/box.map", "box", "box", "box.log"}, {"baseq3/maps/arena.map", "arena", "arena", "arena.log"}}},
        {"one name in two mods: both get their mod, the other maps nothing",
         {"baseq3/maps/box.map", "othermod/maps/box.map", "baseq3/maps/arena.map"},
         "build_%f",
         {{"baseq3/maps/box.map", "box-baseq3", "box (baseq3)", "build_box-baseq3.log"},
          {"othermod/maps/box.map", "box-othermod", "box (othermod)", "build_box-othermod.log"},
          {"baseq3/maps/arena.map", "arena", "arena", "build_arena.log"}}},
        {"a mod's .map and .bsp of one name are one map's and share its files",
         {"baseq3/maps/box.map", "baseq3/maps/box.bsp"},
         "%f",
         {{"baseq3/maps/box.map", "box", "box", "box.log"}, {"baseq3/maps/box.bsp", "box", "box", "box.log"}}},
        {"... and beside another mod's map of that name, both have their mod",
         {"baseq3/maps/box.map", "baseq3/maps/box.bsp", "othermod/maps/box.bsp"},
         "%f",
         {{"baseq3/maps/box.map", "box-baseq3", "box (baseq3)", "box-baseq3.log"},
          {"baseq3/maps/box.bsp", "box-baseq3", "box (baseq3)", "box-baseq3.log"},
          {"othermod/maps/box.bsp", "box-othermod", "box (othermod)", "box-othermod.log"}}},
        {"mod folders differing in letter case only are other folders",
         {"Mod/maps/box.map", "mod/maps/box.map"},
         "%f",
         {{"Mod/maps/box.map", "box-Mod", "box (Mod)", "box-Mod.log"},
          {"mod/maps/box.map", "box-mod", "box (mod)", "box-mod.log"}}},
        {"names with spaces, & and ' stay as they are",
         {"my mod/maps/a & b's.map", "baseq3/maps/a & b's.map"},
         "%f",
         {{"my mod/maps/a & b's.map", "a & b's-my mod", "a & b's (my mod)", "a & b's-my mod.log"},
          {"baseq3/maps/a & b's.map", "a & b's-baseq3", "a & b's (baseq3)", "a & b's-baseq3.log"}}},
        {"a log name without %f would be one log for every map: each gets its file name",
         {"baseq3/maps/box.map", "othermod/maps/box.map", "baseq3/maps/arena.map"},
         "compile",
         {{"baseq3/maps/box.map", "box-baseq3", "box (baseq3)", "compile-box-baseq3.log"},
          {"othermod/maps/box.map", "box-othermod", "box (othermod)", "compile-box-othermod.log"},
          {"baseq3/maps/arena.map", "arena", "arena", "compile-arena.log"}}},
        {"... but not for a map alone", {"baseq3/maps/box.map"}, "compile",
         {{"baseq3/maps/box.map", "box", "box", "compile.log"}}},
        {"... nor for one map's .map and .bsp",
         {"baseq3/maps/box.map", "baseq3/maps/box.bsp"},
         "compile",
         {{"baseq3/maps/box.map", "box", "box", "compile.log"}, {"baseq3/maps/box.bsp", "box", "box", "compile.log"}}},
        {"an entry without a map name is shown by its file name",
         {"baseq3/maps/box", "othermod/maps/box.map"},
         "%f",
         {{"baseq3/maps/box", "(none)", "box", "(none)"},
          {"othermod/maps/box.map", "box", "box", "box.log"}}},
    };
    for (const Case& c : cases) {
        // Adds the row's description to a failure message, as the loop runs every row through the
        // same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamesOf(c.entries, c.logFilename), c.named);
    }
}

TEST(KeepMapsApart, FullPathsTakeTheModFromAboveTheMapsFolder)
{
    // With full paths the mod is the folder right above maps, so C:\Quake III\cpma\maps\box.map
    // gives cpma and the folders before it play no part. The backslash is passed both as the
    // separator and to get Windows folders in the contexts.
    EXPECT_EQ(NamesOf({"C:\\Quake III\\baseq3\\maps\\box.map", "C:\\Quake III\\cpma\\maps\\box.map"}, "%f", '\\'),
              (std::vector<Named>{
                  {"C:\\Quake III\\baseq3\\maps\\box.map", "box-baseq3", "box (baseq3)", "box-baseq3.log"},
                  {"C:\\Quake III\\cpma\\maps\\box.map", "box-cpma", "box (cpma)", "box-cpma.log"}}));
    EXPECT_EQ(ModOfEntry("/games/q3/othermod/maps/box.map", '/'), "othermod");
    // Nothing stands above maps here, and the next entry has no folder at all. Both give an empty
    // mod instead of a wrong folder name.
    EXPECT_EQ(ModOfEntry("/maps/box.map", '/'), "");
    EXPECT_EQ(ModOfEntry("box.map", '/'), "");
}

} // namespace
