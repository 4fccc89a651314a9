// The record of a map's last build: written and read back whole, a file
// that can't be used named with its fault, kept small for large maps, one
// per map (two mods' maps of one name apart), bounded in number, and
// forgotten on request.

#include "BuildRecord.h"

#include "ScopedVariable.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

using namespace incremental;
namespace fs = std::filesystem;

namespace {

// Sets only the class, the pairs and the brushes' hash; the other fields, such as patches, target,
// text and outsideWorld, keep their defaults until a test assigns them.
EntityContent Entity(std::string className, std::vector<PairContent> pairs, std::uint64_t brushes = 0)
{
    EntityContent entity;
    entity.className = std::move(className);
    entity.pairs = std::move(pairs);
    entity.brushes = brushes;
    return entity;
}

// A record as a build of a small map leaves it.
BuildRecord SmallRecord()
{
    BuildRecord record;
    record.map.entities = {
        Entity("worldspawn", {{"classname", 11}, {"message", 12}}, 0x0123456789abcdefull),
        Entity("item_health", {{"classname", 21}, {"origin", 22}}),
        Entity("light", {{"classname", 31}, {"origin", 32}, {"target", 33}}),
    };
    // The three entities each carry a different optional part, so that a writer or reader mixing
    // up two columns is caught: a target on the light, patches on the world, and a place outside
    // the world on the item.
    record.map.entities[2].target = 0xfedcba9876543210ull;
    record.map.entities[0].patches = 5;
    record.map.entities[1].outsideWorld = true;
    record.stages = {{"BSP", "-meta"}, {"VIS", "-fast"}, {"LIGHT", "-fast -filter -super 2"}};
    record.outputs.bsp = FileState{true, 1234567, 1'700'000'000'123'456'789};
    // An output the build didn't leave is recorded as such, with size and time zero, rather than
    // left out.
    record.outputs.aas = FileState{false, 0, 0};
    record.recordedAt = 1'700'000'000'000'000'000;
    return record;
}

// Binary, so that on Windows the bytes come back as written, with no line end translated. A file
// that can't be opened gives an empty text.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller reads it or sets its time.
void WriteAll(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

// Each record goes through RecordText and back through ParseRecord under the same map path. The
// comparison of records leaves out part of an entity, so that part and the world's box are
// compared on their own afterwards.
TEST(BuildRecord, GoesThereAndBack)
{
    struct Case {
        const char* name;
        std::string mapPath;
        BuildRecord record;
    };
    // Starts from the plain record and puts into each kind of field what its text form could lose:
    // separators inside names, empty strings, and the ends of the number ranges.
    BuildRecord odd = SmallRecord();
    // Tab, carriage return and line feed are what divides the record's fields and lines, so inside
    // a value they have to be escaped, and so does the backslash. BSPC has an empty command line,
    // which must come back as a stage with no options and not as a missing stage.
    odd.stages = {{"BSP", "-meta -custinfoparms\t\"C:\\maps\\x\"\r\n-v"}, {"BSPC", ""}};
    odd.map.entities[1].className = "it\\em\twith\nescapes\r";
    // An empty key with hash 0 is still a pair: dropping it would change the number of pairs and
    // so the comparison.
    odd.map.entities[1].pairs.push_back({"", 0});
    odd.map.entities[1].pairs.push_back({"_weird\\key\t", std::numeric_limits<std::uint64_t>::max()});
    // An entity without class or pairs still counts as one, and it has to keep its place in the
    // list.
    odd.map.entities.push_back(Entity("", {}));
    // Exists with size 0 is different from not existing, and the time is signed: a negative one
    // must survive.
    odd.outputs.aas = FileState{true, 0, -5};
    odd.recordedAt = 0;
    // The texts' fingerprints and the box round the world, as a read of the map gives them.
    odd.map.entities[0].text = 0x0123456789abcdefull;
    odd.map.entities[1].text = std::numeric_limits<std::uint64_t>::max();
    // The box has to come back bit for bit, so the numbers are picked to need many digits or an
    // exponent. 3.0000000000000004 is the next double after 3: written with 16 significant digits
    // it would read back as 3, with 17 it holds.
    odd.map.worldBounds.min = {-1024.5, -0.1, 1e-7};
    odd.map.worldBounds.max = {1024, 3.0000000000000004, 65536};
    // A default record has no stages and no entities, and its world box is empty, which takes the
    // other way through the check of the bounds below.
    BuildRecord empty;
    const Case cases[] = {
        {"a small map", "/game/baseq3/maps/box.map", SmallRecord()},
        {"escapes everywhere, a path with spaces and tabs", "/game/my mod/maps/a\tb\\c.map", odd},
        {"nothing at all", "/game/baseq3/maps/empty.map", empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = RecordText(c.mapPath, c.record);
        const RecordRead read = ParseRecord(text, c.mapPath);
        EXPECT_EQ(read.problem, "");
        // Stops the test here, as the lines below dereference the record.
        ASSERT_TRUE(read.record);
        EXPECT_EQ(*read.record, c.record);
        // Entities compare without where they stand against the world.
        for (std::size_t i = 0; i < c.record.map.entities.size() && i < read.record->map.entities.size(); ++i)
            EXPECT_EQ(read.record->map.entities[i].outsideWorld, c.record.map.entities[i].outsideWorld) << i;
        // The comparison of the whole records doesn't stop the test when it fails, so the loop
        // ends at the shorter of the two lists instead of reading past one.
        for (std::size_t i = 0; i < c.record.map.entities.size() && i < read.record->map.entities.size(); ++i)
            EXPECT_EQ(read.record->map.entities[i].text, c.record.map.entities[i].text) << i;
        const mapview::Bounds3& world = read.record->map.worldBounds;
        const mapview::Bounds3& wrote = c.record.map.worldBounds;
        // Whether the box is empty is compared first; the six numbers mean something only for a
        // box that isn't.
        EXPECT_EQ(world.Empty(), wrote.Empty());
        if (!wrote.Empty()) {
            // As two lists, a difference prints all six numbers at once. The comparison is exact,
            // with no tolerance.
            EXPECT_EQ(std::vector<double>({world.min.x, world.min.y, world.min.z, world.max.x, world.max.y, world.max.z}),
                      std::vector<double>({wrote.min.x, wrote.min.y, wrote.min.z, wrote.max.x, wrote.max.y, wrote.max.z}));
        }
        // Every line ends in a line feed; no field holds a raw tab or line end.
        EXPECT_EQ(text.back(), '\n');
    }
}

// Takes one good record, spoils it in one way per case, and expects no record and the exact
// message. The message opens with the line at which the reader gave up, so the cases also pin down
// the order in which it checks things.
TEST(BuildRecord, AFileThatCantBeUsedSaysWhyAndIsNone)
{
    const std::string map = "/game/baseq3/maps/box.map";
    const std::string good = RecordText(map, SmallRecord());
    // Swaps the first place where the text occurs. If the text is not there, the check fails and
    // the good record comes back unchanged, so a case whose pattern no longer fits the format
    // shows itself by name.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Searched from the back, so that the end line is found even if the same letters stood earlier
    // in the record.
    const std::size_t lastLine = good.rfind("end\t");
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"empty", "", "line 1: not a build record"},
        {"another file", "[Settings]\nPort=1\n", "line 1: not a build record"},
        {"a newer version", replaced("Orvane build record\t3", "Orvane build record\t4"),
         "line 1: a record of a newer version (4) of Orvane"},
        // An earlier record lacks what this one compares with: the next build is full.
        {"an earlier version", replaced("Orvane build record\t3", "Orvane build record\t2"),
         "line 1: a record of an earlier version (2) of Orvane"},
        {"an entity's place against the world not told",
         replaced("\titem_health\t0\t0\t0\t0\t1\tclassname", "\titem_health\t0\t0\t0\t0\tclassname"),
         "line 10: an entity that can't be read"},
        {"an entity's place against the world neither 0 nor 1",
         replaced("\titem_health\t0\t0\t0\t0\t1\tclassname", "\titem_health\t0\t0\t0\t0\ty\tclassname"),
         "line 10: an entity that can't be read"},
        {"torn after its head", good.substr(0, good.find("stage\t")), "line 6: the record ends before its end"},
        {"torn in a line", good.substr(0, good.find("entity\t") + 10), "line 9: the last line is cut short"},
        {"torn before its end", good.substr(0, lastLine), "line 13: the record ends before its end"},
        {"its end cut short", good.substr(0, good.size() - 1), "line 13: the last line is cut short"},
        {"an entity's value changed",
         replaced("\titem_health\t0\t0\t0\t0\t1\tclassname\t15\t", "\titem_health\t0\t0\t0\t0\t1\tclassname\t16\t"),
         "line 13: the record is damaged (its fingerprint doesn't match what it holds)"},
        {"a stage's line changed", replaced("-fast -filter", "-fast -filtex"),
         "line 13: the record is damaged (its fingerprint doesn't match what it holds)"},
        {"an entity lost", replaced("entity\titem_health\t0\t0\t0\t0\t1\tclassname\t15\torigin\t16\t0\n", ""),
         "line 12: the record holds 2 entities of its 3"},
        {"a hash that is not a number", replaced("classname\t15\t", "classname\tx5\t"),
         "line 10: a key of an entity that can't be read"},
        {"a hash in capitals", replaced("classname\t15\t", "classname\t1F\t"),
         "line 10: a key of an entity that can't be read"},
        {"a hash with a leading zero", replaced("classname\t15\t", "classname\t015\t"),
         "line 10: a key of an entity that can't be read"},
        {"a line of no kind", replaced("stage\tBSP", "stagger\tBSP"),
         "line 6: \"stagger\" is not what this line of the record can be"},
        {"a stage after the entities", good.substr(0, lastLine) + "stage\tX\t-y\n" + good.substr(lastLine),
         "line 13: a stage's line that can't be read"},
        {"an output that can't be read", replaced("output\tbsp\t1\t", "output\tbsp\t2\t"),
         "line 4: the state of the .bsp is missing or can't be read"},
        {"the world's box not a number", replaced("world\tnone", "world\t1\t2\t3\t4\t5\tx"),
         "line 12: the box round the world's brushes can't be read"},
        {"the world's box missing", replaced("world\tnone\n", ""),
         "line 12: the box round the world's brushes is missing"},
        {"more after the end", good + "entity\tx\t0\t0\t0\t0\t0\t0\n", "line 13: more follows the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordRead read = ParseRecord(c.text, map);
        EXPECT_FALSE(read.record);
        EXPECT_EQ(read.problem, c.problem);
    }
    // Not a fault: the record of another map whose file has the same name.
    const RecordRead other = ParseRecord(good, "/game/othermod/maps/box.map");
    // No record and no problem together mean "nothing recorded for this map". A caller has to look
    // at both, as a missing record alone doesn't mean that a file is damaged.
    EXPECT_FALSE(other.record);
    EXPECT_EQ(other.problem, "");
}

// The size of a record must follow from the number of entities and keys, not from the length of
// the values, since a value is kept as a 64-bit hash.
TEST(BuildRecord, TenThousandEntitiesWithLongValuesMakeASmallFile)
{
    // Each entity with 1.6 KB of values: the map text is over 16 MB.
    std::string mapText = "{\n\"classname\" \"worldspawn\"\n\"message\" \"" + std::string(4000, 'm') + "\"\n}\n";
    const std::string longValue(400, 'v');
    for (int i = 0; i < 10000; ++i) {
        mapText += "{\n\"classname\" \"target_speaker\"\n\"origin\" \"" + std::to_string(i) + " 0 0\"\n";
        mapText += "\"noise\" \"sound/" + longValue + "\"\n\"targetname\" \"" + longValue + std::to_string(i) + "\"\n";
        mapText += "\"message\" \"" + longValue + "\"\n\"" + std::string(200, 'k') + "\" \"" + longValue + "\"\n}\n";
    }
    // Guards the test itself: with a short map text the size bound below would prove nothing. The
    // limit is 16,777,216 bytes, and an entity above takes about 1,900, so 10,000 of them come to
    // some 19 million.
    ASSERT_GT(mapText.size(), 16u << 20);
    BuildRecord record = SmallRecord();
    record.map = *MapContentOfText(mapText);
    // The world plus the 10,000 speakers.
    ASSERT_EQ(record.map.entities.size(), 10001u);

    testsupport::ScratchFolder folder;
    const std::string map = "/game/baseq3/maps/big.map";
    ASSERT_TRUE(StoreRecord(folder.Path(), map, record).ok);
    // Six keys an entity, the longest cut: about 260 bytes an entity,
    // whatever the values' length.
    EXPECT_LT(fs::file_size(RecordFile(folder.Path(), map)), 10001u * 300);
    // Read from the file and equal to what was stored. The 200-byte key must therefore already be
    // cut in what MapContentOfText gives: a cut made only while writing would show as a difference
    // here.
    const RecordRead read = ReadRecord(folder.Path(), map);
    ASSERT_TRUE(read.record) << read.problem;
    EXPECT_EQ(*read.record, record);
}

TEST(BuildRecord, ARecordTooLargeIsNotKept)
{
    testsupport::ScratchFolder folder;
    const std::string map = "/game/baseq3/maps/keys.map";
    // A usable record has to be there first, or its removal by the failed store below could not be
    // seen.
    ASSERT_TRUE(StoreRecord(folder.Path(), map, SmallRecord()).ok);
    BuildRecord huge = SmallRecord();
    // The longest key a record takes, so that it grows past its bound with as few pairs as
    // possible.
    const std::string key(kMaxNameBytes, 'k');
    // 82 bytes a key: past the bound.
    for (std::size_t i = 0; i < kMaxRecordBytes / 80; ++i)
        huge.map.entities[1].pairs.push_back(PairContent{key, 0x0123456789abcdefull});
    // With kMaxRecordBytes / 80 keys of 82 bytes, the keys alone come to about 1.025 times the
    // bound. The store reports this as a failure, and its text tells the user what follows for the
    // next build.
    const platform::WriteResult written = StoreRecord(folder.Path(), map, huge);
    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.errorText.find("its next build is full"), std::string::npos) << written.errorText;
    // The old record goes too: it no longer tells the map's last build.
    EXPECT_FALSE(fs::exists(RecordFile(folder.Path(), map)));
    EXPECT_FALSE(ReadRecord(folder.Path(), map).record);
}

// Follows two maps with the same file name through storing, reading and forgetting, and checks
// after each step that the other map's record is untouched.
TEST(BuildRecord, OneFilePerMapTwoModsApartForgottenOnRequest)
{
    testsupport::ScratchFolder folder;
    // A folder below the scratch folder that nothing has made yet: reading from it must count as
    // having no record, and the first store has to create it.
    const fs::path records = folder.Path() / "Orvane.records";
    const std::string base = "/game/baseq3/maps/box.map";
    const std::string mod = "/game/othermod/maps/box.map";
    // The file's name depends on the map's whole path, not on box.map alone, yet two spellings of
    // one path must lead to one file. Otherwise a map opened by another spelling would seem never
    // built.
    EXPECT_NE(RecordFile(records, base), RecordFile(records, mod));
    EXPECT_EQ(RecordFile(records, "/game/baseq3/./maps//box.map"), RecordFile(records, base));
    EXPECT_EQ(RecordFile(records, base).parent_path(), records);

    // None yet: no record, no problem.
    EXPECT_FALSE(ReadRecord(records, base).record);
    EXPECT_EQ(ReadRecord(records, base).problem, "");

    BuildRecord first = SmallRecord();
    BuildRecord second = SmallRecord();
    // The two records have to differ, or reading the wrong one would go unnoticed.
    second.stages["BSP"] = "-meta -patchmeta";
    ASSERT_TRUE(StoreRecord(records, base, first).ok);
    ASSERT_TRUE(StoreRecord(records, mod, second).ok);
    // Compares an optional with a record: a missing record is unequal too, so no separate check is
    // needed.
    EXPECT_EQ(ReadRecord(records, base).record, first);
    EXPECT_EQ(ReadRecord(records, mod).record, second);
    // Written whole: nothing but the two records in the folder.
    std::size_t files = 0;
    // A temporary file left behind by a store would show here, by its extension or by the count.
    for (const fs::directory_entry& entry : fs::directory_iterator(records)) {
        EXPECT_EQ(entry.path().extension(), ".record");
        ++files;
    }
    EXPECT_EQ(files, 2u);

    // Forgetting works by path, like storing, so only the base game's record goes. A second
    // request succeeds as well: callers need not check first.
    ASSERT_TRUE(ForgetRecord(records, base).ok);
    EXPECT_FALSE(ReadRecord(records, base).record);
    EXPECT_EQ(ReadRecord(records, mod).record, second);
    EXPECT_TRUE(ForgetRecord(records, base).ok); // none to forget is fine

    // A damaged file is named with its fault.
    std::string text = ReadAll(RecordFile(records, mod));
    // One character for another keeps the number and length of the lines, so the text still parses
    // and only the fingerprint at the end gives the change away. The search must succeed, as its
    // result is used as an index; the second record's BSP options hold the text.
    text[text.find("-patchmeta")] = '+';
    WriteAll(RecordFile(records, mod), text);
    const RecordRead damaged = ReadRecord(records, mod);
    EXPECT_FALSE(damaged.record);
    // ReadRecord puts the file's name before the message that the parser gives, so the user can
    // tell which record is meant.
    EXPECT_EQ(damaged.problem, RecordFile(records, mod).filename().string() +
                                   ", line 13: the record is damaged (its fingerprint doesn't match what it holds)");
}

// Fills the folder exactly to its bound, then stores one more map: the oldest record has to make
// room, and nothing else may go.
TEST(BuildRecord, OnlyTheNewestMapsKeepARecord)
{
    testsupport::ScratchFolder folder;
    const auto now = fs::file_time_type::clock::now();
    // Written by hand instead of through StoreRecord, so that the single store below is the only
    // call that can trim the folder. The time is set after the writing, which would otherwise
    // renew it: m0 is 1000 hours old, m1 999, and so on, which makes m0 the one to go.
    for (std::size_t i = 0; i < kMaxRecordMaps; ++i) {
        const std::string map = "/game/baseq3/maps/m" + std::to_string(i) + ".map";
        WriteAll(RecordFile(folder.Path(), map), RecordText(map, SmallRecord()));
        fs::last_write_time(RecordFile(folder.Path(), map), now - std::chrono::hours(1000 - i));
    }
    // A file that is no record must be neither counted nor removed, old or not.
    WriteAll(folder.Path() / "notes.txt", "not a record");
    ASSERT_TRUE(StoreRecord(folder.Path(), "/game/baseq3/maps/new.map", SmallRecord()).ok);
    EXPECT_FALSE(fs::exists(RecordFile(folder.Path(), "/game/baseq3/maps/m0.map")));
    EXPECT_TRUE(fs::exists(RecordFile(folder.Path(), "/game/baseq3/maps/m1.map")));
    EXPECT_TRUE(fs::exists(RecordFile(folder.Path(), "/game/baseq3/maps/new.map")));
    EXPECT_TRUE(fs::exists(folder.Path() / "notes.txt"));
}

#ifdef _WIN32
// Beside the settings there is no folder on Windows (they are in the
// registry): the records go into the user's application data.
TEST(BuildRecord, LivesInTheDataFolder)
{
    {
        // Holds until the end of the inner block, so the second half of the test starts without
        // it.
        const testsupport::ScopedVariable appData("APPDATA", "C:\\Users\\mapper\\AppData\\Roaming");
        // Compared as native text, which checks the separators too.
        EXPECT_EQ(RecordsFolder().native(), L"C:\\Users\\mapper\\AppData\\Roaming\\Kestrova\\Orvane.records");
    }
    // Without the variable, the shell's own roaming folder.
    const testsupport::ScopedVariable appData("APPDATA", std::nullopt);
    const std::wstring folder = RecordsFolder().native();
    // The user's name is unknown here, so only the parts that are sure are checked: a drive, which
    // makes the path absolute, and the tail of the path.
    EXPECT_NE(folder.find(L":\\"), std::wstring::npos) << RecordsFolder();
    EXPECT_NE(folder.find(L"Roaming\\Kestrova\\Orvane.records"), std::wstring::npos) << RecordsFolder();
}
#else
// Both ways to the settings folder: XDG_CONFIG_HOME when it is set, otherwise .config in the home
// folder.
TEST(BuildRecord, LivesInTheSettingsFolder)
{
    {
        const testsupport::ScopedVariable xdg("XDG_CONFIG_HOME", "/tmp/xdg-config");
        EXPECT_EQ(RecordsFolder(), fs::path("/tmp/xdg-config/Kestrova/Orvane.records"));
    }
    const testsupport::ScopedVariable xdg("XDG_CONFIG_HOME", std::nullopt);
    // Worked out from the variable as the test finds it; without HOME the current folder is
    // expected in its place.
    const char* home = std::getenv("HOME");
    EXPECT_EQ(RecordsFolder(), fs::path(home ? home : ".") / ".config/Kestrova/Orvane.records");
}
#endif

// This state is what a record keeps of the .bsp and the .aas, so it must change when the file is
// written again, and a missing file must give a plain default state, not an error.
TEST(BuildRecord, TheStateOfAnOutput)
{
    testsupport::ScratchFolder folder;
    const fs::path bsp = folder.Path() / "box.bsp";
    EXPECT_EQ(FileStateOf(bsp), FileState{});
    WriteAll(bsp, "IBSP....");
    const FileState written = FileStateOf(bsp);
    EXPECT_TRUE(written.exists);
    EXPECT_EQ(written.size, 8u);
    // Set back by a whole hour instead of writing the file again, as two writes in quick
    // succession could get the same time on a file system with coarse times.
    fs::last_write_time(bsp, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_NE(FileStateOf(bsp).modified, written.modified);
    // A folder of that name is not an output, though the path exists.
    EXPECT_FALSE(FileStateOf(folder.Path()).exists);
}
