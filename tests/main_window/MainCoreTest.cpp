/*
 * Checks the logic behind the map list: matching names against a pattern, searching the game
 * folder, making full paths, deciding what a selected entry offers, and the header's text. The
 * search tests create real files in a scratch folder and run SearchMapFolders with hooks that
 * supply the pattern and the stop flag and collect the entries. Those hooks mostly refer to local
 * variables of the test, which have to live until the search returns. Wherever several entries are
 * compared they are sorted first, so no test depends on the order in which a folder is read.
 */
#include "FolderListing.h"
#include "HeaderText.h"
#include "MapSearch.h"
#include "PatternMatch.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// The name comes first and the pattern second, the same order in which MatchesPattern takes them.
struct PatternCase {
    const char* name;
    const char* pattern;
    bool matches;
};

TEST(PatternLanguage, Table)
{
    // '#' takes one digit and "[!...]" any character not listed. Inside brackets '*' is a plain
    // character, and so is a '-' with nothing on either side; an empty "[]" takes up no character,
    // so "a[]b" matches "ab". A star may take nothing, and it has to grow until the rest fits: in
    // "m*iss*ppi" the first star takes "i"-less nothing only if "iss" follows at once, and the
    // second must take "issi" to reach "ppi".
    const PatternCase cases[] = {
        {"q3dm1.map", "*.map", true},
        {"Q3DM1.MAP", "*.map", false}, // letters compare case-sensitively
        {"q3dm1.bsp", "*.map", false},
        {".map", "*.map", true},
        {"a.map.bak", "*.map", false}, // the whole name must match
        {"q3dm1.map", "q3dm?.map", true},
        {"q3dm10.map", "q3dm?.map", false},
        {"q3dm7.map", "q3dm#.map", true},
        {"q3dmx.map", "q3dm#.map", false},
        {"b.map", "[abc].map", true},
        {"d.map", "[abc].map", false},
        {"m.map", "[a-z].map", true},
        {"M.map", "[a-z].map", false},
        {"d.map", "[!abc].map", true},
        {"a.map", "[!abc].map", false},
        {"x-y", "x[-]y", true},
        {"5", "[0-9a-f]", true},
        {"g", "[0-9a-f]", false},
        {"a*b", "a[*]b", true},
        {"aXb", "a[*]b", false},
        {"[x", "[x", true}, // unclosed bracket is a literal
        {"ab", "a[]b", true},
        {"", "*", true},
        {"", "?", false},
        {"abc", "a**c", true},
        {"aXbXc", "a*b*c", true},
        {"aXbX", "a*b*c", false},
        {"mississippi", "m*iss*ppi", true},
        {"ünï.map", "*.map", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

// '?' and a bracket list take one character, a whole UTF-8 sequence; a name
// or pattern that is not well-formed UTF-8 is taken byte by byte.
TEST(PatternLanguage, CharactersAreUtf8Sequences)
{
    // Literals such as "\xC3\xA9" "a" are split because a hex escape takes in every hex digit
    // after it, and 'a' is one. A single bad byte changes how the whole name is counted: é
    // followed by \xFF is three characters, one for each byte, and not two.
    const PatternCase cases[] = {
        {"\xC3\xA9.map", "?.map", true}, // é: two bytes, one character
        {"\xC3\xA9.map", "??.map", false},
        {"\xE6\x97\xA5\xE6\x9C\xAC.map", "??.map", true},   // 日本
        {"\xF0\x9F\x98\x80.map", "?.map", true},             // four-byte sequence
        {"\xC3\xA9.map", "\xC3\xA9.map", true},
        {"e.map", "\xC3\xA9.map", false},
        {"\xC3\xA9.map", "[\xC3\xA0\xC3\xA9].map", true},      // [àé]
        {"\xC3\xA8.map", "[\xC3\xA0\xC3\xA9].map", false},     // è is not in [àé]
        {"\xC3\xA9.map", "[\xC3\xA0-\xC3\xAA].map", true},     // é in [à-ê]
        {"\xC3\xAB.map", "[\xC3\xA0-\xC3\xAA].map", false},    // ë is past ê
        {"\xC3\xA9.map", "[!a].map", true},
        {"\xC3\xA9.map", "[!\xC3\xA9].map", false},
        {"e.map", "[!\xC3\xA9].map", true},
        {"\xD9\xA3.map", "#.map", false},                    // an Arabic-Indic digit is no 0-9
        {"\xC3\xA9" "a" "\xC3\xA9.map", "*\xC3\xA9.map", true},    // the star backs up a whole character
        {"\xC3\xA9" "a" "\xC3\xA9.map", "*a?.map", true},
        {"\xC3\xA9" "a" "\xC3\xA9.map", "*a??.map", false},
        // Not well-formed UTF-8: every byte is a character.
        {"\xE9.map", "?.map", true},                          // Latin-1 é
        {"\xC3\xA9\xFF.map", "???.map", true},
        {"\xC3\xA9\xFF.map", "??.map", false},
        {"\xC0\xAF", "??", true},                            // overlong '/'
        {"\xC0\xAF", "?", false},
        {"\xED\xA0\x80", "???", true},                       // a surrogate
        {"\xE9.map", "\xE9.map", true},
        {"\xC3\xA9", "\xC3", false},                          // pattern not well-formed
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

// An entry as the search gives it: "baseq3/maps/a.map" with the system's
// separator.
std::string Entry(std::string path)
{
    // Where the separator is already '/', this changes nothing, so expected entries can be written
    // with forward slashes for every system.
    std::replace(path.begin(), path.end(), '/', platform::kFolderSeparator);
    return path;
}

// Takes the list by value and edits that copy in place.
std::vector<std::string> Entries(std::vector<std::string> paths)
{
    for (std::string& path : paths)
        path = Entry(path);
    return paths;
}

// A pattern read once and kept, as the search keeps it, matches each name
// of a run as when it is read anew for that name, names that are UTF-8 and
// names that are not taken in turns.
TEST(PatternLanguage, APatternReadOnceMatchesEveryNameAsWhenReadAnew)
{
    // The last pattern is a lone lead byte and so not well-formed, which puts the byte-by-byte
    // reading of a pattern under test as well.
    const char* patterns[] = {"*.map", "?.map", "??.map", "[\xC3\xA0-\xC3\xAA].map", "[!a].map", "*a?.map", "\xC3\xA9.map", "\xC3"};
    const char* names[] = {"q3dm1.map",  "\xC3\xA9.map", "\xE9.map", "e.map",      "\xC3\xA9" "a" "\xC3\xA9.map",
                           "\xC3\xA9\xFF.map", "ab.map", "\xC3\xA9", "\xC3\xAB.map", ""};
    for (const char* pattern : patterns) {
        // Made once per pattern and used for all the names; MatchesPattern below gives the
        // reference answer from a fresh start each time.
        const NamePattern kept(pattern);
        EXPECT_EQ(kept.Text(), pattern);
        // The second round meets every name again after all the others, so anything that a match
        // leaves behind in the kept pattern would show as a difference.
        for (int round = 0; round < 2; ++round)
            for (const char* name : names)
                EXPECT_EQ(kept.Matches(name), MatchesPattern(name, pattern)) << name << " ~ " << pattern;
    }
}

// gtest makes a new fixture object for each test, so m_scratch and m_root are set up anew every
// time.
class GameFolder : public ::testing::Test {
protected:
    void SetUp() override { m_root = m_scratch.Path(); }

    // Creates the parent folders first, because an output stream doesn't make them. The stream is
    // a temporary and closes at the end of its statement, so the file is complete before a search
    // begins.
    void Touch(const std::string& relative)
    {
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative) << "x";
    }

    // An empty root stands for the scratch folder with a separator added; a root that is given is
    // used exactly as written. The result comes back sorted.
    std::vector<std::string> Search(const std::string& pattern, std::string root = {})
    {
        std::vector<std::string> found;
        MapSearchHooks hooks;
        hooks.stopRequested = [] { return false; };
        hooks.yield = [] {};
        // The return type has to be spelled out: without it the lambda would return a copy instead
        // of a reference to the caller's string.
        hooks.pattern = [&pattern]() -> const std::string& { return pattern; };
        hooks.addEntry = [&found](const std::string& e) { found.push_back(e); };
        if (root.empty())
            root = WithTrailingSeparator(m_root.string(), platform::kFolderSeparator);
        SearchMapFolders(root, root, 0, hooks);
        std::sort(found.begin(), found.end());
        return found;
    }

    testsupport::ScratchFolder m_scratch;
    fs::path m_root;
};

TEST_F(GameFolder, ListsOnlyMapsFoldersTwoLevelsDown)
{
    // Only a file directly in mod/maps counts: "maps/top.map" is too shallow, and the "sub" and
    // "a/b" files are too deep. The folder's name is matched without regard to case, but the
    // file's name is not, so "MAPS/upper.map" is listed and "Q3DM1.MAP" is not.
    for (const char* f : {"baseq3/maps/q3dm1.map", "maps/top.map", "baseq3/maps/sub/deep.map", "a/b/maps/far.map",
                          "mymod/MAPS/upper.map", "baseq3/maps/Q3DM1.MAP", "baseq3/maps/q3dm1.bsp",
                          "baseq3/notmaps/x.map", "baseq3/maps.map"})
        Touch(f);
    // A folder whose name fits the pattern must still not be listed as a map.
    fs::create_directories(m_root / "baseq3/maps/folder.map");
    EXPECT_EQ(Search("*.map"), Entries({"baseq3/maps/q3dm1.map", "mymod/MAPS/upper.map"}));
    EXPECT_EQ(Search("*.bsp"), Entries({"baseq3/maps/q3dm1.bsp"}));
}

TEST_F(GameFolder, RootWithOrWithoutTrailingSlashGivesSameEntries)
{
    Touch("baseq3/maps/a.map");
    std::string bare = m_root.string();
    const std::string slashed = bare + platform::kFolderSeparator;
    EXPECT_EQ(Search("*.map", slashed), Entries({"baseq3/maps/a.map"}));
    std::vector<std::string> found;
    // The hooks are given by position: stop, yield, pattern, entry. The pattern is static because
    // the hook returns a reference, which must stay valid after the lambda has returned.
    MapSearchHooks hooks{[] { return false; }, [] {}, []() -> const std::string& { static const std::string p = "*.map"; return p; },
                         [&found](const std::string& e) { found.push_back(e); }};
    // Only the first argument goes without the separator here; the second ends with one in every
    // search of these tests.
    SearchMapFolders(bare, slashed, 0, hooks);
    EXPECT_EQ(found, Entries({"baseq3/maps/a.map"}));
}

#ifndef _WIN32
TEST_F(GameFolder, MissingFolderAndSymlinkLoopsEnd)
{
    // A folder that doesn't exist gives an empty list, not an error.
    EXPECT_TRUE(Search("*.map", "/nonexistent/orvane/game/").empty());
    Touch("baseq3/maps/a.map");
    // One link leads back to the game folder and the other from maps/ up to its parent. The search
    // must end, and the map must be listed once, not again by way of a link.
    fs::create_directory_symlink(m_root, m_root / "baseq3/loop");
    fs::create_directory_symlink(m_root / "baseq3", m_root / "baseq3/maps/back");
    EXPECT_EQ(Search("*.map"), (std::vector<std::string>{"baseq3/maps/a.map"}));
}
#endif

// Names beyond ASCII, in folders and files: on Linux their bytes; on
// Windows the code page's bytes, and a name the code page can't write is
// passed over (no entry could name it).
TEST_F(GameFolder, NamesBeyondAscii)
{
#ifdef _WIN32
    const fs::path folder = m_root / L"mod\u00e9" / "maps";
    fs::create_directories(folder);
    std::ofstream(folder / L"\u00e9t\u00e9.map") << "x";
    // The letter U+0416 has no place in code page 1252, so the first expectation below leaves this
    // file out, while the UTF-8 one includes it.
    std::ofstream(folder / L"\u0416.map") << "x";
    // The expected bytes depend on the system's code page: é is the one byte \xE9 in 1252 and the
    // two bytes \xC3\xA9 in UTF-8. Under any other page the test is skipped.
    if (::GetACP() == 1252) {
        EXPECT_EQ(Search("*.map"), Entries({"mod\xE9/maps/\xE9t\xE9.map"}));
    } else if (::GetACP() == CP_UTF8) {
        EXPECT_EQ(Search("*.map"), Entries({"mod\xC3\xA9/maps/\xC3\xA9t\xC3\xA9.map", "mod\xC3\xA9/maps/\xD0\x96.map"}));
    } else {
        GTEST_SKIP() << "code page " << ::GetACP();
    }
#else
    Touch("mod\xC3\xA9/maps/\xC3\xA9t\xC3\xA9.map");
    Touch("mod\xC3\xA9/maps/\xD0\x96.map");
    // Strings compare by unsigned bytes, so the name starting with \xC3 sorts ahead of the one
    // starting with \xD0.
    EXPECT_EQ(Search("*.map"), (std::vector<std::string>{"mod\xC3\xA9/maps/\xC3\xA9t\xC3\xA9.map",
                                                         "mod\xC3\xA9/maps/\xD0\x96.map"}));
#endif
}

#ifdef _WIN32
// The game folder as a Windows setting holds it: a drive letter and
// backslashes, with or without the last one, or forward slashes.
TEST_F(GameFolder, DriveLetterFolders)
{
    Touch("baseq3/maps/a.map");
    Touch("mymod/MAPS/b.map");
    std::string root = m_root.string();
    // Checked before the next line, where substr would throw on an empty string.
    ASSERT_GE(root.size(), 3u);
    ASSERT_EQ(root.substr(1, 2), ":\\") << root;
    const std::vector<std::string> expected = {"baseq3\\maps\\a.map", "mymod\\MAPS\\b.map"};
    EXPECT_EQ(Search("*.map", root + "\\"), expected);
    std::vector<std::string> found;
    MapSearchHooks hooks{[] { return false; }, [] {}, []() -> const std::string& { static const std::string p = "*.map"; return p; },
                         [&found](const std::string& e) { found.push_back(e); }};
    SearchMapFolders(root, root + "\\", 0, hooks);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // The root now has forward slashes, yet the same backslash entries are expected: an entry's
    // separator doesn't follow the spelling of the root.
    std::replace(root.begin(), root.end(), '\\', '/');
    EXPECT_EQ(Search("*.map", root + "/"), expected);
    EXPECT_TRUE(Search("*.map", "Q:\\no\\such\\game\\").empty());
}
#endif

TEST_F(GameFolder, StopIsTestedBeforeEveryEntryAndYieldFollowsEach)
{
    for (int i = 0; i < 20; ++i)
        Touch("baseq3/maps/m" + std::to_string(i) + ".map");
    int yields = 0;
    bool stop = false;
    std::vector<std::string> found;
    MapSearchHooks hooks{[&stop] { return stop; }, [&yields] { ++yields; }, []() -> const std::string& { static const std::string p = "*.map"; return p; },
                         [&](const std::string& e) {
                             // The flag is raised from inside the search, so it takes effect when
                             // the search next asks for it. Of the 20 files exactly five may
                             // arrive; a sixth would mean that an entry was handled without asking
                             // first.
                             found.push_back(e);
                             if (found.size() == 5)
                                 stop = true;
                         }};
    std::string root = WithTrailingSeparator(m_root.string(), platform::kFolderSeparator);
    SearchMapFolders(root, root, 0, hooks);
    EXPECT_EQ(found.size(), 5u);
    // With the flag set from the start, no entry may be reached, and so the yield that follows
    // each entry must not run even once.
    stop = true;
    yields = 0;
    SearchMapFolders(root, root, 0, hooks);
    EXPECT_EQ(yields, 0);
}

// The pattern box may change while the search runs: every name checked
// after the change is matched against the new pattern.
TEST_F(GameFolder, APatternChangedDuringTheSearchCountsFromThere)
{
    for (int i = 0; i < 5; ++i) {
        Touch("baseq3/maps/m" + std::to_string(i) + ".map");
        Touch("baseq3/maps/m" + std::to_string(i) + ".bsp");
    }
    std::string pattern = "*.map";
    std::vector<std::string> found;
    MapSearchHooks hooks;
    hooks.stopRequested = [] { return false; };
    // The first entry of the game folder comes before any name in maps/.
    hooks.yield = [&pattern] { pattern = "*.bsp"; };
    // Has to be asked again for each name. A search that kept the text from its start would return
    // the five .map files instead of the .bsp files.
    hooks.pattern = [&pattern]() -> const std::string& { return pattern; };
    hooks.addEntry = [&found](const std::string& e) { found.push_back(e); };
    const std::string root = WithTrailingSeparator(m_root.string(), platform::kFolderSeparator);
    SearchMapFolders(root, root, 0, hooks);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, Entries({"baseq3/maps/m0.bsp", "baseq3/maps/m1.bsp", "baseq3/maps/m2.bsp", "baseq3/maps/m3.bsp",
                              "baseq3/maps/m4.bsp"}));
}

TEST(FullPath, Table)
{
    struct Case {
        const char* entry;
        const char* gameDir;
        // Passed in rather than taken from the system, so the backslash rows run everywhere.
        char sep;
        const char* expected;
    } cases[] = {
        {"baseq3/maps/a.map", "/games/q3", '/', "/games/q3/baseq3/maps/a.map"},
        {"baseq3/maps/a.map", "/games/q3/", '/', "/games/q3/baseq3/maps/a.map"},
        {"/elsewhere/a.map", "/games/q3", '/', "/elsewhere/a.map"},
        {"baseq3\\maps\\a.map", "C:\\Games\\Quake3", '\\', "C:\\Games\\Quake3\\baseq3\\maps\\a.map"},
        {"D:\\maps\\a.map", "C:\\Games", '\\', "D:\\maps\\a.map"},
    };
    // A separator is added only when the game folder lacks one, and an entry that is already a
    // full path, by a leading slash or a drive, comes back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(GetFullPath(c.entry, c.gameDir, c.sep), c.expected) << c.entry;
}

TEST(EntrySelection, Table)
{
    // Stands in for the disk: a file exists when its full path is in this set, compared with case.
    const std::set<std::string> files = {"/g/baseq3/maps/built.bsp", "/g/baseq3/maps/c.bsp"};
    struct Case {
        const char* entry;
        // With this empty nothing is offered, not even opening, as the second "built.map" row
        // shows.
        const char* q3map2;
        bool build, open, play;
        const char* caption;
    } cases[] = {
        {"baseq3/maps/new.map", "/t/q3map2", true, true, false, "&Build"},
        {"baseq3/maps/built.map", "/t/q3map2", true, true, true, "&Build"},
        {"baseq3/maps/c.bsp", "/t/q3map2", true, true, true, "&BSPC"},
        {"baseq3/maps/C.BSP", "/t/q3map2", true, true, false, "&BSPC"},
        {"baseq3/maps/x.txt", "/t/q3map2", false, false, false, ""},
        {"baseq3/maps/built.map", "", false, false, false, ""},
        {"a.b", "/t/q3map2", false, true, false, ""},
    };
    for (const auto& c : cases) {
        // The lookup refers to the set above, so no file is touched. "built.map" can be played
        // because "built.bsp" is in the set, and "new.map" has no such partner. "C.BSP" is
        // recognised as a bsp in capitals but can't be played, since the set holds only "c.bsp".
        SelectionInput in{c.entry, c.q3map2, "/g", '/', [&files](const std::string& p) { return files.count(p) > 0; }};
        SelectionResult r = SelectEntry(in);
        EXPECT_EQ(r.build, c.build) << c.entry;
        EXPECT_EQ(r.open, c.open) << c.entry;
        EXPECT_EQ(r.play, c.play) << c.entry;
        EXPECT_EQ(r.buildCaption, c.caption) << c.entry;
    }
}

TEST(Header, TextAndSlogans)
{
    // No list, an empty list and a blank first line all fall back to the plain version text.
    // Otherwise the first line is trimmed and put before the number; the second line is ignored.
    EXPECT_EQ(HeaderText(std::nullopt), "Version 1.0 build 25");
    EXPECT_EQ(HeaderText(std::vector<std::string>{}), "Version 1.0 build 25");
    EXPECT_EQ(HeaderText(std::vector<std::string>{"   ", "x"}), "Version 1.0 build 25");
    EXPECT_EQ(HeaderText(std::vector<std::string>{"  Orvane  ", "x"}), "Orvane - 1.0 build 25");

    // Only the empty string is dropped; one made of spaces is kept.
    auto kept = KeptSlogans({"first", "", "  ", "third"});
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "  ", "third"}));
    // The first kept line is passed over, which leaves two to share the range from 0 to 1: 0.49 *
    // 2 is below 1 and gives the second line, 0.5 * 2 reaches 1 and gives the third.
    EXPECT_EQ(PickSlogan(kept, 0.0), "  ");
    EXPECT_EQ(PickSlogan(kept, 0.49), "  ");
    EXPECT_EQ(PickSlogan(kept, 0.5), "third");
    EXPECT_EQ(PickSlogan(kept, 0.999999), "third");
    // With a single line nothing is left after the first is passed over, so the result is the same
    // as for an empty list.
    EXPECT_EQ(PickSlogan({"only"}, 0.3), std::nullopt);
    EXPECT_EQ(PickSlogan({}, 0.3), std::nullopt);
}

} // namespace
