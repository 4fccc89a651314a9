// The running program's folders on Windows: its executable's folder, the
// shipped files beside it, and %APPDATA% for a read-only copy.
#include "ProgramFolder.h"

#include "ScratchFolder.h"
#include "TextFile.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gathers the running program's folder input with APPDATA pointed at a scratch folder and checks
// its fields, then hands a copy marked read-only to the chooser, which must pick a folder under
// that application data.
TEST(RunningProgramFolder, TheExecutablesFolderWithItsFilesAndTheUsersApplicationData)
{
    testsupport::ScratchFolder folder;
    const std::string appData = folder.Path().string();
    // Must be set before the input is gathered, because dataHome is expected to equal it. The
    // previous value comes back at the end of the scope.
    testsupport::ScopedVariable variable("APPDATA", appData);
    const platform::ProgramFolderInput input = platform::RunningProgramFolderInput("Orvane", {"orvane.bdf"});
    EXPECT_EQ(input.executableFolder, platform::ExecutableFolder());
    EXPECT_EQ(input.executableFolder.back(), '\\');
    EXPECT_TRUE(input.executableFolderWritable) << "the build's bin folder";
    EXPECT_EQ(input.installedFilesFolder, input.executableFolder);
    EXPECT_EQ(input.dataHome, appData);
    EXPECT_EQ(input.ownFiles, std::vector<std::string>{"orvane.bdf"});
    // The check leaves nothing behind.
    for (const auto& entry : std::filesystem::directory_iterator(input.executableFolder))
        EXPECT_EQ(entry.path().filename().string().find(".orvane-write-check"), std::string::npos);

    // Only the flag differs from the real input, so the test needs no folder that truly refuses
    // writes.
    platform::ProgramFolderInput readOnly = input;
    readOnly.executableFolderWritable = false;
    const platform::ProgramFolder chosen = platform::ChooseProgramFolder(readOnly);
    EXPECT_EQ(chosen.folder, appData + "\\Kestrova\\Orvane\\");
    EXPECT_TRUE(chosen.problem.empty()) << chosen.problem;
}

} // namespace
