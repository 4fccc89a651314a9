// The release package: the game's files as the game finds them, the shader
// scripts, what a map uses, the .aas checksum and the written .pk3, on the
// test mod of TestMod.h over a stand-in base game.

#include "AasFile.h"
#include "GameFiles.h"
#include "MapAssets.h"
#include "MapReader.h"
#include "ModelFiles.h"
#include "Package.h"
#include "PackageCommand.h"
#include "ScratchFolder.h"
#include "ShaderScripts.h"
#include "TestMod.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace fs = std::filesystem;
using testsupport::ScratchFolder;

namespace {

// An .aas header carrying `checksum`, scrambled as version 5 has it.
std::string AasWith(std::uint32_t checksum)
{
    // The marker and the version after it stay plain; the loop below scrambles the checksum's four
    // bytes and nothing else.
    std::string aas = "EAAS";
    // The length has to be given: built from the bare literal, the string would end at the first
    // zero and lose three of the four version bytes.
    aas += std::string("\x05\0\0\0", 4);
    // Lowest byte first, byte i xored with the low byte of i * 119, so with 0x00, 0x77, 0xee and
    // 0x65. For 0x12345678 the bytes 78 56 34 12 become 78 21 da 77.
    for (int i = 0; i < 4; ++i)
        aas += static_cast<char>(((checksum >> (8 * i)) & 0xff) ^ static_cast<unsigned>((i * 119) & 0xff));
    // Zeros fill up the rest, 4 + 4 + 4 + 64 = 76 bytes in all.
    aas += std::string(64, '\0');
    return aas;
}

// GoogleTest makes a new fixture and runs SetUp for each test, so a test may overwrite, age or
// delete the files here without another one seeing it.
class TestGame : public testing::Test {
protected:
    // The map has to be written first, since its time is read back to date the .bsp.
    void SetUp() override
    {
        // Keeps the path MakeMod returns; requests, commands and time stamps all start from it.
        m_map = testmod::MakeMod(Mod());
        testmod::MakeBase(Base());
        testmod::Write(Mod() / "maps/tmbox.bsp", m_bsp);
        // The .bsp is newer than the map, as after a build.
        fs::last_write_time(Mod() / "maps/tmbox.bsp", fs::last_write_time(m_map) + std::chrono::seconds(5));
    }

    // Mod and base are sibling folders under game/. The tests that pass just the name "basegame"
    // depend on that, while Request() gives the whole path.
    fs::path Mod() const { return m_folder / "game/tmod"; }
    fs::path Base() const { return m_folder / "game/basegame"; }

    package::PackageRequest Request() const
    {
        package::PackageRequest request;
        // Sets the map and the base folder and leaves any other field of the request at its
        // default.
        request.map = m_map;
        request.baseFolder = Base();
        return request;
    }

    // The names without their order, ready to compare with ExpectedPackage(). A set also folds
    // duplicates, so a name planned twice would not show here.
    static std::set<std::string> Names(const package::PackagePlan& plan)
    {
        std::set<std::string> names;
        for (const package::PackageEntry& entry : plan.entries)
            names.insert(entry.name);
        return names;
    }

    ScratchFolder m_folder;
    fs::path m_map;
    // The explicit 22 keeps the zeros inside the text: 4 letters, 4 bytes after them, 13
    // characters of text and the literal's own closing zero. Checksums in the tests are taken over
    // exactly these bytes, as SetUp writes them.
    std::string m_bsp = std::string("IBSP\x2e\0\0\0 the test box", 22);
};

} // namespace

TEST_F(TestGame, PackageHoldsExactlyTheUsedFilesAndNoneOfTheBaseGames)
{
    // Made from the same bytes SetUp wrote as the .bsp, so the checksums agree and the .aas
    // belongs in the package.
    testmod::Write(Mod() / "maps/tmbox.aas", AasWith(package::BlockChecksum(m_bsp)));
    const package::PackagePlan plan = package::PlanPackage(Request());
    ASSERT_EQ(plan.error, "");
    // Equality works both ways: nothing used may be left out, and the unused texture, the editor's
    // image and the mod's copy of clangdark may not slip in.
    EXPECT_EQ(Names(plan), testmod::ExpectedPackage(true));
    // The pillar's two faces of a texture found nowhere.
    ASSERT_EQ(plan.assets.missing.size(), 1u);
    // The map says tm/missing; the finding carries the name with textures/ in front.
    EXPECT_EQ(plan.assets.missing[0].name, "textures/tm/missing");
    EXPECT_EQ(plan.assets.missing[0].what, "texture");
    // MakeMod gives the texture to the pillar's west and east faces, t[0] and t[5], so one asset
    // counts two faces but has a single place.
    EXPECT_EQ(plan.assets.missing[0].faces, 2);
    ASSERT_EQ(plan.assets.missing[0].places.size(), 1u);
    EXPECT_EQ(plan.assets.missing[0].places[0].kind, mapview::PlaceKind::Brush);
    // Brushes count from 0: floor, ceiling and four walls are 0 to 5, the pillar is 6.
    EXPECT_EQ(plan.assets.missing[0].places[0].brush, 6);
    // caulk's script, clangdark (mod and base) and clanggrate come from the base game.
    EXPECT_EQ(plan.assets.fromBaseGame, 3);
    // The warnings are searched for the sentence instead of compared by position, so others may
    // stand before or after it.
    bool toldOfTheCopy = false;
    for (const std::string& warning : plan.warnings)
        toldOfTheCopy = toldOfTheCopy || warning.find("textures/base_floor/clangdark.jpg has the name of a file the "
                                                      "base game ships") != std::string::npos;
    EXPECT_TRUE(toldOfTheCopy) << testing::PrintToString(plan.warnings);

    // Written outside the mod folder, into a directory made beforehand.
    const fs::path output = m_folder / "out/tmbox.pk3";
    fs::create_directories(output.parent_path());
    ASSERT_EQ(package::WritePackage(output, plan), "");
    EXPECT_EQ(testmod::Pk3Names(output), testmod::ExpectedPackage(true));
    EXPECT_EQ(testmod::Pk3Entry(output, "maps/tmbox.bsp"), m_bsp);
    // The shader asks for glow.jpg, but the mod has glow.tga; the entry bears the name of the file
    // that exists, with its bytes unchanged.
    EXPECT_EQ(testmod::Pk3Entry(output, "textures/tm/glow.tga"), testmod::Read(Mod() / "textures/tm/glow.tga"));
    // Generated, since the mod has no .arena of its own: the long name is the worldspawn's
    // message, and the type follows from the one deathmatch start and the lack of flags.
    EXPECT_EQ(testmod::Pk3Entry(output, "scripts/tmbox.arena"),
              "{\nmap \"tmbox\"\nlongname \"Test mod box\"\ntype \"ffa tourney\"\n}\n");
    const std::string shot = testmod::Pk3Entry(output, "levelshots/tmbox.tga");
    // An 18-byte TGA header and 256 x 256 pixels of 3 bytes, 196626 bytes in all.
    ASSERT_EQ(shot.size(), 18u + 256 * 256 * 3);
    // Byte 2 of a TGA header is the image type; 2 is uncompressed true colour.
    EXPECT_EQ(shot[2], 2);
    // The floor is drawn: the middle of the picture is lighter than its corner.
    const std::size_t middle = 18 + (128 * 256 + 128) * 3;
    // The middle is row 128, column 128, at byte 18 + 32896 * 3 = 98706. Both bytes are compared
    // as unsigned, because a plain char may be signed and would turn a bright value above 127
    // negative.
    EXPECT_GT(static_cast<unsigned char>(shot[middle]), static_cast<unsigned char>(shot[18]));
}

TEST_F(TestGame, MappersOwnArenaLevelshotAndLightmapsArePacked)
{
    // The mapper's files go in before the plan is made, each under a name the package would
    // otherwise fill itself or not hold at all.
    testmod::Write(Mod() / "scripts/tmbox.arena", "{\nmap \"tmbox\"\nlongname \"Mine\"\n}\n");
    testmod::Write(Mod() / "levelshots/tmbox.jpg", "a picture");
    testmod::Write(Mod() / "maps/tmbox/lm_0000.tga", testmod::Tga(1, 1, 1));
    // Lies in the lightmap folder but is missing from the expected names below, so the folder must
    // not be packed wholesale.
    testmod::Write(Mod() / "maps/tmbox/notes.txt", "not a lightmap");
    const package::PackagePlan plan = package::PlanPackage(Request());
    ASSERT_EQ(plan.error, "");
    // No .aas is written in this test, hence false. The mapper's .jpg then takes the place of the
    // generated .tga levelshot; having both would fail the comparison.
    std::set<std::string> expected = testmod::ExpectedPackage(false);
    expected.erase("levelshots/tmbox.tga");
    expected.insert("levelshots/tmbox.jpg");
    expected.insert("maps/tmbox/lm_0000.tga");
    EXPECT_EQ(Names(plan), expected);
    // The names alone can't tell the mapper's .arena from a generated one, so its bytes are
    // compared. The check above already proves that the entry exists.
    for (const package::PackageEntry& entry : plan.entries) {
        if (entry.name == "scripts/tmbox.arena") {
            EXPECT_EQ(entry.bytes, "{\nmap \"tmbox\"\nlongname \"Mine\"\n}\n");
        }
    }
}

TEST_F(TestGame, AasGoesInOnlyWhenItFitsTheBsp)
{
    struct Case {
        const char* name;
        // Doubles as the switch for writing the file at all, so an .aas of zero bytes can't be a
        // case here.
        std::string aas; // empty: none
        bool packed;
        std::string warning;
    };
    // The second case is off by just one, so a near match has to be refused like any other. The
    // third fails on its first four bytes, before a checksum could matter.
    const Case cases[] = {
        {"fits", AasWith(package::BlockChecksum(m_bsp)), true, ""},
        {"of another build", AasWith(package::BlockChecksum(m_bsp) + 1), false,
         "tmbox.aas was made from another build of tmbox.bsp"},
        {"not an area file", "EBSP and more bytes", false, "not a bots' area file"},
        {"none", "", false, "there is no tmbox.aas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one folder, so the file of the case before has to go, or "none" would
        // still find one. Removing a file that isn't there is no error.
        fs::remove(Mod() / "maps/tmbox.aas");
        if (!c.aas.empty())
            testmod::Write(Mod() / "maps/tmbox.aas", c.aas);
        const package::PackagePlan plan = package::PlanPackage(Request());
        EXPECT_EQ(Names(plan).count("maps/tmbox.aas"), c.packed ? 1u : 0u);
        // Any mention of "aas" counts, so a fitting file has to pass without a word about it, and
        // each of the other cases has to name it.
        bool warned = false;
        for (const std::string& warning : plan.warnings)
            warned = warned || warning.find("aas") != std::string::npos;
        EXPECT_EQ(warned, !c.warning.empty()) << testing::PrintToString(plan.warnings);
        if (!c.warning.empty()) {
            // The first search shows that something was said; this one shows that it was the right
            // reason.
            bool found = false;
            for (const std::string& warning : plan.warnings)
                found = found || warning.find(c.warning) != std::string::npos;
            EXPECT_TRUE(found) << testing::PrintToString(plan.warnings);
        }
    }
}

TEST_F(TestGame, StaleOrMissingBspIsNamed)
{
    // Turns round the order SetUp made: the .bsp is now 5 seconds older than the map. That is a
    // warning and no error, so the plan still holds the .bsp.
    fs::last_write_time(Mod() / "maps/tmbox.bsp", fs::last_write_time(m_map) - std::chrono::seconds(5));
    package::PackagePlan plan = package::PlanPackage(Request());
    ASSERT_EQ(plan.error, "");
    EXPECT_EQ(Names(plan).count("maps/tmbox.bsp"), 1u);
    EXPECT_NE(testing::PrintToString(plan.warnings).find("tmbox.bsp is older than tmbox.map"), std::string::npos)
        << testing::PrintToString(plan.warnings);

    // Without a .bsp there is nothing to release, so this time the plan carries an error and not a
    // warning.
    fs::remove(Mod() / "maps/tmbox.bsp");
    plan = package::PlanPackage(Request());
    EXPECT_EQ(plan.error, "there is no tmbox.bsp beside the map: build the map first");

    package::PackageRequest outside = Request();
    // No file exists at this path either; the answer expected is still the one about the folder it
    // lies in.
    outside.map = m_folder / "tmbox.map";
    EXPECT_NE(package::PlanPackage(outside).error.find("doesn't lie in the maps folder of a mod folder"),
              std::string::npos);
}

TEST_F(TestGame, PackageCommandStopsAtMissingUnlessAllowed)
{
    const fs::path output = Mod() / "tmbox.pk3"; // among the mod's files: never read as one
    // Known bytes at the output path show later whether a refused run left the old file alone.
    testmod::Write(output, "an old package");
    package::PackageCommand command;
    command.map = m_map.string();
    command.output = output.string();
    // Just the folder's name, to be looked up beside the mod's folder.
    command.baseGame = "basegame";

    // Temporary files stand in for stdout and stderr, so the messages can be read back. The system
    // deletes them when they are closed.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // C requires a repositioning between writing a stream and reading it, hence the first rewind.
    // The second leaves the stream at its start, so later output overwrites the old text and
    // doesn't follow it. The character is held in an int to keep EOF apart from a 0xff byte.
    auto text = [](std::FILE* file) {
        std::rewind(file);
        std::string all;
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            all += static_cast<char>(c);
        std::rewind(file);
        return all;
    };
    EXPECT_EQ(package::RunPackageCommand(command, out, err), 1);
    const std::string refused = text(out);
    EXPECT_NE(refused.find(m_map.string() + ":54: error: missing texture textures/tm/missing (2 faces)"),
              std::string::npos)
        << refused;
    // Counts assets and not faces: the two faces share one missing texture.
    EXPECT_NE(refused.find("tmbox: not packed: 1 file is missing (--allow-missing packs the map all the same)"),
              std::string::npos)
        << refused;
    // A refused run must not touch, empty or delete the package already there.
    EXPECT_EQ(testmod::Read(output), "an old package");

    command.allowMissing = true;
    // A new stream, as the refusal's text is still in the first one and a shorter message written
    // over it would leave its tail behind.
    std::FILE* out2 = std::tmpfile();
    EXPECT_EQ(package::RunPackageCommand(command, out2, err), 0) << text(err);
    const std::string written = text(out2);
    // The same finding as before, now called a warning and no longer stopping the run.
    EXPECT_NE(written.find("warning: missing texture textures/tm/missing (2 faces)"), std::string::npos) << written;
    // ExpectedPackage(false) has 17 names: the .bsp, .arena, levelshot and shader script, three
    // textures, six sky sides, the model with its skin, the sound and the music.
    EXPECT_NE(written.find("tmbox: wrote " + output.string() + ": 17 files"), std::string::npos) << written;
    // The old text is replaced as a whole, and the output's own place inside the mod folder adds
    // no entry.
    EXPECT_EQ(testmod::Pk3Names(output), testmod::ExpectedPackage(false));

    // A base game that isn't there would let its files in: refused.
    command.baseGame = "nosuchgame";
    // allowMissing is still set, and must not excuse a missing base game.
    EXPECT_EQ(package::RunPackageCommand(command, out2, err), 1);
    EXPECT_NE(text(err).find("the base game's folder"), std::string::npos);
    // Every check above is an EXPECT, which goes on after a failure; an ASSERT would leave the
    // test early and skip these closes.
    std::fclose(out);
    std::fclose(out2);
    std::fclose(err);
}

TEST_F(TestGame, CheckFindingsNameMissingAssets)
{
    // Takes the map's path and the base game's name, and gives problems instead of printed lines.
    const std::vector<mapview::Problem> findings = package::AssetFindings(m_map.string(), "basegame");
    ASSERT_EQ(findings.size(), 1u);
    // A warning here, though the package command calls the same thing an error unless it is
    // allowed.
    EXPECT_EQ(findings[0].severity, mapview::Severity::Warning);
    EXPECT_EQ(findings[0].text, "missing texture textures/tm/missing (2 faces)");
    EXPECT_EQ(findings[0].place.kind, mapview::PlaceKind::Brush);
    // With no base game to look in, the single finding is about its folder; the missing texture
    // isn't listed beside it.
    const std::vector<mapview::Problem> noBase = package::AssetFindings(m_map.string(), "nosuchgame");
    ASSERT_EQ(noBase.size(), 1u);
    EXPECT_NE(noBase[0].text.find("the base game's folder"), std::string::npos);
    // A map outside a mod's maps folder, which doesn't exist either, gives an empty list and no
    // complaint.
    EXPECT_TRUE(package::AssetFindings((m_folder / "elsewhere.map").string(), "basegame").empty());
}

// The checks before a build: a missing texture is one problem whose places
// are every brush and patch using it; without a base game's .pk3 files to
// look in, nothing is looked for (every texture would seem missing), and a
// note says why, once.
TEST_F(TestGame, AssetCheckGroupsPlacesAndNeedsABaseGame)
{
    // MakeMod runs a second time over the same folder and rewrites the map, now with the pillar
    // and a patch of the missing texture. The map may be read only after that.
    testmod::Options options;
    options.missingPatch = true;
    m_map = testmod::MakeMod(Mod(), options);
    const mapview::MapFile file = mapview::ReadMapFile(m_map.string());
    ASSERT_FALSE(file.error);

    const package::AssetCheck check = package::CheckMapAssets(file, m_map.string(), "basegame");
    EXPECT_EQ(check.note, "");
    ASSERT_EQ(check.problems.size(), 1u); // caulk and the base game's textures are found
    const mapview::Problem& missing = check.problems[0];
    // Two faces of the pillar and one for the patch.
    EXPECT_EQ(missing.text, "missing texture textures/tm/missing (3 faces)");
    EXPECT_EQ(missing.stage, "Check");
    EXPECT_EQ(missing.file, m_map.string());
    // The first use is the problem's own place; further uses follow in morePlaces, so the pillar
    // isn't repeated there.
    EXPECT_EQ(missing.place.kind, mapview::PlaceKind::Brush);
    EXPECT_EQ(missing.place.brush, 6);
    ASSERT_EQ(missing.morePlaces.size(), 1u);
    EXPECT_EQ(missing.morePlaces[0].kind, mapview::PlaceKind::Brush);
    EXPECT_EQ(missing.morePlaces[0].entity, 0);
    EXPECT_EQ(missing.morePlaces[0].brush, 7); // the patch, numbered among the brushes

    // A base game's folder that holds no .pk3 (a bare game folder), and none at all.
    testmod::Write(m_folder / "game/bare/textures/readme.txt", "no game data here");
    struct Case {
        const char* baseGame;
        const char* note;
    };
    // Both ways of having no base game data must end alike: no problems, and a note with its own
    // reason.
    for (const Case& c : {Case{"bare", "holds no .pk3 files"}, Case{"nosuchgame", "is not there"}}) {
        const package::AssetCheck none = package::CheckMapAssets(file, m_map.string(), c.baseGame);
        EXPECT_TRUE(none.problems.empty()) << c.baseGame;
        EXPECT_NE(none.note.find(c.note), std::string::npos) << none.note;
        EXPECT_NE(none.note.find("were not looked for"), std::string::npos) << none.note;
        const std::vector<mapview::Problem> findings = package::AssetFindings(m_map.string(), c.baseGame);
        ASSERT_EQ(findings.size(), 1u) << c.baseGame;
        EXPECT_EQ(findings[0].text, none.note);
        EXPECT_EQ(findings[0].line, 1);
    }
}

TEST_F(TestGame, FilesAreFoundAsTheGameFindsThem)
{
    // Mod before base, loose before .pk3, a later .pk3 before an earlier one, any letter case.
    testmod::WritePk3(Mod() / "zz.pk3", {{"textures/tm/plain.jpg", "mod pk3"}, {"textures/tm/only.jpg", "zz"}});
    // Written after zz.pk3, yet zz.pk3 has to win for only.jpg: the archive's name decides, not
    // the order of writing.
    testmod::WritePk3(Mod() / "aa.pk3", {{"textures/tm/only.jpg", "aa"}, {"Textures/TM/Case.JPG", "case"}});
    // An unreadable archive must end up in Problems() while the files of the others are still
    // found.
    testmod::Write(Base() / "broken.pk3", "not a zip");
    const package::GameFiles files(Mod(), Base());
    struct Case {
        const char* name;
        // What Where() should say: the full path of a loose file, or the archive's name, a colon
        // and the entry's name.
        std::string where; // "" for none
        bool base;
    };
    // plain.jpg is both loose and in zz.pk3, and the loose one wins; clanggrate is in both base
    // archives, and pak1 wins. Case.JPG is found by a lower-case name but reported in the spelling
    // stored in the archive. Backslashes in the asked name count as slashes.
    const Case cases[] = {
        {"textures/tm/plain.jpg", (Mod() / "textures/tm/plain.jpg").string(), false},
        {"textures/tm/only.jpg", "zz.pk3:textures/tm/only.jpg", false},
        {"textures/tm/case.jpg", "aa.pk3:Textures/TM/Case.JPG", false},
        {"textures/base_floor/clangdark.jpg", (Mod() / "textures/base_floor/clangdark.jpg").string(), false},
        {"textures/base_floor/clanggrate.jpg", "pak1.pk3:textures/base_floor/clanggrate.jpg", true},
        {"TEXTURES\\COMMON\\STONE.TGA", "pak0.pk3:textures/common/stone.tga", true},
        {"textures/none.jpg", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<package::GameFile> found = files.Find(c.name);
        EXPECT_EQ(found ? found->Where() : "", c.where);
        if (found) {
            EXPECT_EQ(found->base, c.base);
        }
    }
    // Find() gave the mod's own copy of this file, but the question here is whether the base game
    // has one too. That is what keeps such copies out of a package.
    EXPECT_TRUE(files.BaseShips("textures/base_floor/clangdark.jpg"));
    EXPECT_FALSE(files.BaseShips("textures/tm/plain.jpg"));
    ASSERT_EQ(files.Problems().size(), 1u);
    EXPECT_NE(files.Problems()[0].find("broken.pk3"), std::string::npos);
    // Both mod archives hold this name with different bytes, so reading "zz" proves that Read()
    // opens the archive Find() chose.
    const std::optional<package::GameFile> packed = files.Find("textures/tm/only.jpg");
    std::string bytes, error;
    ASSERT_TRUE(files.Read(*packed, bytes, error)) << error;
    EXPECT_EQ(bytes, "zz");
    // One list from both sources, sorted: common.shader sits in the base game's pak0.pk3,
    // tmbox.shader loose in the mod.
    EXPECT_EQ(files.List("scripts", ".shader"), (std::vector<std::string>{"scripts/common.shader", "scripts/tmbox.shader"}));
}

TEST(ShaderScripts, StagesGiveTheirImages)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> images;
    };
    // The number after animMap is no image. skyParms gives six sides for each box named, far
    // before near and without an extension, and "-" stands for no box. Names starting with $ are
    // built in and need no file. An implicitMap of "-" takes the shader's own name.
    const Case cases[] = {
        {"map and clampMap", "s\n{\n{\nmap a.tga\n}\n{\nclampMap b.jpg\n}\n}\n", {"a.tga", "b.jpg"}},
        {"animMap", "s { { animMap 5 f1.tga f2.tga f3.tga\nblendFunc add } }", {"f1.tga", "f2.tga", "f3.tga"}},
        {"skyParms far and near box", "s\n{\nskyParms env/far 512 env/near\n}",
         {"env/far_rt", "env/far_bk", "env/far_lf", "env/far_ft", "env/far_up", "env/far_dn", "env/near_rt",
          "env/near_bk", "env/near_lf", "env/near_ft", "env/near_up", "env/near_dn"}},
        {"skyParms without boxes", "s { skyParms - 512 - }", {}},
        {"lightImage, not the editor's", "s\n{\nqer_editorImage e.tga\nq3map_lightImage l.tga\n}", {"l.tga"}},
        {"lightmap and white image", "s { { map $lightmap } { map $whiteimage } }", {}},
        {"comments", "// s2 { { map no.tga } }\ns\n{\n/* map no2.tga */ { map yes.tga // map no3.tga\n}\n}", {"yes.tga"}},
        {"implicit map of its own name", "textures/x/s { implicitMap - }", {"textures/x/s"}},
        {"quoted name", "s { { map \"with space.tga\" } }", {"with space.tga"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<package::ShaderDefinition> shaders = package::ParseShaderScript(c.text, "scripts/t.shader");
        // Exactly one shader is also part of the test: in the "comments" case a second one, s2, is
        // commented out and must not count.
        ASSERT_EQ(shaders.size(), 1u);
        EXPECT_EQ(shaders[0].images, c.images);
    }
    const std::vector<package::ShaderDefinition> two =
        package::ParseShaderScript("a\n{\n}\n\nb\n{\n{\nmap x.tga\n}\n}\n", "scripts/t.shader");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].name, "b");
    // Lines count from 1 and point at the shader's name: a, its two braces and the empty line are
    // 1 to 4.
    EXPECT_EQ(two[1].line, 5);
}

TEST(ShaderScripts, TheScriptThatSortsLastWins)
{
    package::ShaderTable table;
    // b is added before a, so a table that let the last one added win would give from_a.tga.
    // Inside b itself the first of the two definitions has to win.
    table.Add("scripts/b.shader", "textures/x/s { { map from_b.tga } }\ntextures/x/s { { map second_b.tga } }");
    table.Add("scripts/a.shader", "textures/x/s { { map from_a.tga } }");
    // Sorts after both others but doesn't define textures/x/s, so it has no say in that lookup.
    table.Add("scripts/c.shader", "textures/x/t { }");
    // Letter case and the extension must not matter, since maps and models may write a shader's
    // name either way.
    const package::ShaderDefinition* shader = table.Find("TEXTURES/X/S.tga");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->script, "scripts/b.shader");
    EXPECT_EQ(shader->images, std::vector<std::string>{"from_b.tga"});
    EXPECT_EQ(table.Find("textures/x/u"), nullptr);
}

TEST(ModelFiles, ShadersOfEachKind)
{
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        std::vector<std::string> shaders;
        bool error;
    };
    // The third surface repeats the first one's shader, which is expected once, in the order of
    // first use.
    const std::string md3 = testmod::Md3({"models/a/skin.tga", "models/a/eyes", "models/a/skin.tga"});
    // The whole model has 108 + 56 + 3 * 236 = 872 bytes. Cut to 572, it still holds the first
    // surface (164 to 400) but not all of the second (400 to 636), so one shader is kept and the
    // error is set. In .ase files the path counts from textures or models on, with slashes turned.
    // A kind that isn't read gives no shaders and no error.
    const Case cases[] = {
        {"md3", "m.md3", md3, {"models/a/skin.tga", "models/a/eyes"}, false},
        {"md3 cut short", "m.MD3", md3.substr(0, md3.size() - 300), {"models/a/skin.tga"}, true},
        {"not an md3", "m.md3", "IDP2 and so on, long enough to be a header at all" + std::string(80, ' '), {}, true},
        {"ase", "m.ase",
         "*MATERIAL_LIST {\n\t*MAP_DIFFUSE {\n\t\t*BITMAP \"C:\\quake3\\baseq3\\textures\\x\\wood.tga\"\r\n"
         "\t\t*BITMAP \"..\\models\\m\\metal.jpg\"\n}",
         {"textures/x/wood.tga", "models/m/metal.jpg"}, false},
        {"obj", "m.obj", "mtllib m.mtl\nusemtl textures/x/stone\nf 1 2 3\nusemtl  textures/x/moss \n",
         {"textures/x/stone", "textures/x/moss"}, false},
        {"other kind", "m.mdc", "anything", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const package::ModelShaders read = package::ReadModelShaders(c.file, c.bytes);
        EXPECT_EQ(read.shaders, c.shaders);
        EXPECT_EQ(!read.error.empty(), c.error) << read.error;
    }
    // A tag has nothing after its comma and gives no shader; carriage returns and the space after
    // a comma are trimmed, and a line of a lone comma is skipped.
    EXPECT_EQ(package::ReadSkinShaders("tag_head,\nh_head,models/p/head.tga\r\nh_eyes, models/p/eyes\n,\n"),
              (std::vector<std::string>{"models/p/head.tga", "models/p/eyes"}));
}

TEST(AasFile, ChecksumIsTheEnginesBlockChecksum)
{
    // MD4("") = 31d6cfe0 d16ae931 b73c59d7 e0c089c0, MD4("abc") = a448017a af21d852 5fc10ae8 7aa6729d,
    // MD4 of the digits = e33b4ddc 9c38f219 9c3e7b16 4fcc0536 (RFC 1320): the xor of their little-endian words.
    EXPECT_EQ(package::BlockChecksum(""), 0xe0cfd631u ^ 0x31e96ad1u ^ 0xd7593cb7u ^ 0xc089c0e0u);
    // Each digest word is read lowest byte first, so a4 48 01 7a becomes 0x7a0148a4, and the four
    // words are xored into one.
    EXPECT_EQ(package::BlockChecksum("abc"), 0x7a0148a4u ^ 0x52d821afu ^ 0xe80ac15fu ^ 0x9d72a67au);
    // Longer than one block.
    EXPECT_EQ(package::BlockChecksum("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              0xdc4d3be3u ^ 0x19f2389cu ^ 0x167b3e9cu ^ 0x3605cc4fu);
    std::string error;
    // AasWith scrambles and AasBspChecksum has to undo it, so the number comes back unchanged.
    EXPECT_EQ(package::AasBspChecksum(AasWith(0x12345678u), error), std::optional<std::uint32_t>(0x12345678u));
    // Marker and version are both there, so the refusal has to come from the version, which the
    // error names.
    EXPECT_EQ(package::AasBspChecksum(std::string("EAAS\x09\0\0\0....", 12), error), std::nullopt);
    EXPECT_NE(error.find("version 9"), std::string::npos);
}

TEST(Arena, GameTypesFromTheEntities)
{
    struct Case {
        const char* name;
        std::string entities;
        std::string type; // "" for no type line
    };
    // ctf needs the flags of both teams, and a single flag adds nothing. A plain info_player_start
    // is enough for "ffa tourney". Without starts or flags the type line is left out altogether.
    const Case cases[] = {
        {"deathmatch", "{\n\"classname\" \"info_player_deathmatch\"\n}\n", "ffa tourney"},
        {"flags and spawns",
         "{\n\"classname\" \"info_player_deathmatch\"\n}\n{\n\"classname\" \"team_CTF_redflag\"\n}\n"
         "{\n\"classname\" \"team_CTF_blueflag\"\n}\n",
         "ffa tourney ctf"},
        {"flags only", "{\n\"classname\" \"team_CTF_redflag\"\n}\n{\n\"classname\" \"team_CTF_blueflag\"\n}\n", "ctf"},
        {"one flag", "{\n\"classname\" \"info_player_start\"\n}\n{\n\"classname\" \"team_CTF_redflag\"\n}\n",
         "ffa tourney"},
        {"neither", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The worldspawn has no message, so the long name falls back to the map's name, "m".
        const mapview::MapFile map = mapview::ReadMapText("{\n\"classname\" \"worldspawn\"\n}\n" + c.entities);
        const std::string text = package::ArenaText("m", map);
        EXPECT_EQ(text, "{\nmap \"m\"\nlongname \"m\"\n" + (c.type.empty() ? "" : "type \"" + c.type + "\"\n") + "}\n");
    }
}

TEST_F(TestGame, EntityKeysNameTheirFiles)
{
    // The misc_model below has "skin" "1", which leads to thing_1.skin beside thing.md3, and from
    // there to skinned.tga. The tag line names no file.
    testmod::Write(Mod() / "models/tm/thing_1.skin", "tag_weapon,\nsurface0,textures/tm/skinned.tga\n");
    testmod::Write(Mod() / "textures/tm/skinned.tga", testmod::Tga(1, 2, 3));
    testmod::Write(Mod() / "maps/tm_index.tga", testmod::Tga(1, 1, 1));
    // The map asks for b.wav; the .ogg of the same name has to be found in its place.
    testmod::Write(Mod() / "music/b.ogg", "OggS");
    testmod::Write(Mod() / "textures/tm/remapped.jpg", "JFIF");
    // One music key names two tracks, of which a.wav doesn't exist. The remap's target follows the
    // semicolon and has no extension. The sound starting with * is no plain file name, so it must
    // turn up neither as used nor as missing.
    const mapview::MapFile map = mapview::ReadMapText(
        "{\n\"classname\" \"worldspawn\"\n\"music\" \"music/a.wav music/b.wav\"\n}\n"
        "{\n\"classname\" \"func_group\"\n\"terrain\" \"1\"\n\"alphamap\" \"maps/tm_alpha.pcx\"\n"
        "\"_indexmap\" \"maps/tm_index.tga\"\n}\n"
        "{\n\"classname\" \"misc_model\"\n\"model\" \"models/tm/thing.md3\"\n\"skin\" \"1\"\n"
        "\"_remap\" \"*;textures/tm/remapped\"\n}\n"
        "{\n\"classname\" \"func_static\"\n\"model2\" \"models/tm/nothing.md3\"\n}\n"
        "{\n\"classname\" \"target_speaker\"\n\"noise\" \"*falling1.wav\"\n}\n");
    const package::GameFiles files(Mod(), Base());
    std::vector<std::string> notes;
    // The shader table comes first, because FindMapAssets looks the map's names up in it.
    const package::ShaderTable shaders = package::LoadShaders(files, notes);
    const package::MapAssets assets = package::FindMapAssets(map, files, shaders);
    std::set<std::string> used;
    for (const package::UsedFile& file : assets.files)
        used.insert(file.name);
    // thing.tga, the model's own shader, stays in the list although a skin and a remap are both
    // set.
    EXPECT_EQ(used, (std::set<std::string>{"maps/tm_index.tga", "models/tm/thing.md3", "models/tm/thing.tga",
                                           "models/tm/thing_1.skin", "music/b.ogg", "textures/tm/remapped.jpg",
                                           "textures/tm/skinned.tga"}));
    std::set<std::string> missing;
    for (const package::MissingAsset& asset : assets.missing)
        missing.insert(asset.what + " " + asset.name);
    // Each entry pairs the kind of asset with its name, so a file reported under the wrong kind
    // fails as well.
    EXPECT_EQ(missing, (std::set<std::string>{"sound music/a.wav", "terrain alpha image maps/tm_alpha.pcx",
                                              "model models/tm/nothing.md3"}));
}
