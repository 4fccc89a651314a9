/*
 * Asks for the program folder under the name "Orvane", handing over the names of four files kept
 * there.
 */
#include "OrvaneFolder.h"

#include "DefinitionFiles.h"
#include "ProfileBook.h"

namespace program {

platform::ProgramFolder ChooseOrvaneFolder()
{
    return platform::ChooseProgramFolder(platform::RunningProgramFolderInput(
        "Orvane", {build::StageCommandFileName, build::CustomBatchFileName, "suparsecrat.bdf",
                   profiles::ProfilesFileName}));
}

} // namespace program
