/*
 * Runs ChooseProgramFolder on a real scratch directory tree and checks which folder it picks,
 * which files it copies and what it reports. Each test builds its own Layout, changes files on
 * disk where the case needs it, and passes in whether the program's folder is writable, so no
 * permissions have to be changed. Where a test calls the function twice on one Layout, the disk is
 * what carries state from the first call to the second.
 */
#include "ProgramFolder.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

using platform::ChooseProgramFolder;
using platform::ProgramFolderInput;
using testsupport::WriteFile;

namespace {

// The user's folder below the data folder, in the system's separators.
#ifdef _WIN32
const std::string kUserOrvane = "\\Kestrova\\Orvane\\";
const std::string kUserHarkpost = "\\Kestrova\\Harkpost\\";
#else
const std::string kUserOrvane = "/Kestrova/Orvane/";
const std::string kUserHarkpost = "/Kestrova/Harkpost/";
#endif

const std::vector<std::string> kFiles{"orvane.bdf", "custombat.bdf", "suparsecrat.bdf"};

// The order of the members matters: root comes first because the three paths are built from it.
// `data` has no closing separator, as the kUser... constants begin with one, and it is only named
// here, so a test can see whether the call created it.
struct Layout {
    testsupport::ScratchFolder root;
    std::string bin = root.Slashed() + "prefix/bin/";
    std::string share = root.Slashed() + "prefix/share/orvane/";
    std::string data = root.Slashed() + "data";

    Layout()
    {
        // bin starts empty, so unless a test adds a file there, share is the only source.
        std::filesystem::create_directories(bin);
        for (const std::string& name : kFiles)
            WriteFile(share + name, "installed " + name);
    }

    ProgramFolderInput Input(bool writable) const
    {
        return ProgramFolderInput{bin, writable, "Orvane", kFiles, share, data};
    }
};

TEST(ProgramFolder, ABuildFolderHoldingTheFilesIsTheProgramsOwn)
{
    Layout layout;
    WriteFile(layout.bin + "orvane.bdf", "beside");
    const platform::ProgramFolder chosen = ChooseProgramFolder(layout.Input(true));
    EXPECT_EQ(chosen.folder, layout.bin);
    EXPECT_FALSE(chosen.perUser);
    EXPECT_TRUE(chosen.copied.empty());
    // Choosing the program's own folder must not create the data folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(layout.data));
}

TEST(ProgramFolder, AnInstalledCopyFillsTheUsersFolderOnceAndKeepsTheUsersChanges)
{
    Layout layout;
    const platform::ProgramFolder first = ChooseProgramFolder(layout.Input(true));
    const std::string user = layout.data + kUserOrvane;
    EXPECT_EQ(first.folder, user);
    EXPECT_TRUE(first.perUser);
    EXPECT_EQ(first.copied, kFiles);
    EXPECT_EQ(testsupport::ReadFile(user + "custombat.bdf"), "installed custombat.bdf");
    EXPECT_TRUE(first.problem.empty());

    WriteFile(user + "custombat.bdf", "the user's own lines");
    // One file is edited and one deleted, so the second call has to copy just the missing one.
    std::filesystem::remove(user + "suparsecrat.bdf");
    const platform::ProgramFolder second = ChooseProgramFolder(layout.Input(true));
    EXPECT_EQ(second.folder, user);
    EXPECT_EQ(second.copied, std::vector<std::string>{"suparsecrat.bdf"});
    EXPECT_EQ(testsupport::ReadFile(user + "custombat.bdf"), "the user's own lines");
}

TEST(ProgramFolder, AReadOnlyProgramFolderHoldingTheFilesIsCopiedFrom)
{
    Layout layout;
    // With share gone, the single file in bin is the only source, so one name is copied, not
    // three.
    std::filesystem::remove_all(layout.share);
    WriteFile(layout.bin + "orvane.bdf", "beside");
    const platform::ProgramFolder chosen = ChooseProgramFolder(layout.Input(false));
    EXPECT_TRUE(chosen.perUser);
    EXPECT_EQ(chosen.copied, std::vector<std::string>{"orvane.bdf"});
    EXPECT_EQ(testsupport::ReadFile(chosen.folder + "orvane.bdf"), "beside");
}

TEST(ProgramFolder, AUsersFolderThatCantBeMadeIsReported)
{
    Layout layout;
    // A plain file at this path makes creating a folder below it fail without any change of
    // permissions.
    WriteFile(layout.data, "a file where the data folder should be");
    const platform::ProgramFolder chosen = ChooseProgramFolder(layout.Input(true));
    EXPECT_TRUE(chosen.perUser);
    EXPECT_NE(chosen.problem.find(layout.data + kUserOrvane), std::string::npos) << chosen.problem;
    EXPECT_TRUE(chosen.copied.empty());
}

TEST(ProgramFolder, AProgramWithoutFilesOfItsOwnNeedsOnlyAWritableFolder)
{
    Layout layout;
    // No files are wanted and the share path doesn't exist, so the writable flag alone decides.
    ProgramFolderInput input{layout.bin, true, "Harkpost", {}, layout.root.Slashed() + "none/", layout.data};
    EXPECT_EQ(ChooseProgramFolder(input).folder, layout.bin);
    input.executableFolderWritable = false;
    const platform::ProgramFolder chosen = ChooseProgramFolder(input);
    EXPECT_EQ(chosen.folder, layout.data + kUserHarkpost);
    EXPECT_TRUE(std::filesystem::is_directory(chosen.folder));
}

} // namespace
