#pragma once

#include "BuildCommands.h"
#include "BuildError.h"
#include "MakeBatch.h"

#include <string>
#include <vector>

// One record of everything that shapes a build's batch file, read once when
// the build starts: the window's choices, the stored settings, the app
// folder, the thread share and the file name (the context), and the files
// beside the program that the batch lines are made from. What follows is
// pure: record to plan (BuildPlan.h) to batch text, so every step of one
// build sees the same choices, whatever happens on the disk meanwhile.
namespace build {

// The definition and saved-option files as read, unparsed.
struct ChoiceFiles {
    // The stage command file's lines, or why it exists but can't be read;
    // no lines when there is none.
    Result<std::vector<std::string>> stageCommands = std::vector<std::string>{};
    // The custom batch file's lines, the same way.
    Result<std::vector<std::string>> customBatch = std::vector<std::string>{};
    // The saved option states' lines: what a Custom stage whose text was
    // never stored runs with. None when the file is missing or can't be
    // read, as its options dialog then starts from the definitions.
    std::vector<std::string> savedOptions;
};

struct ChoiceRecord {
    CommandContext context;
    ChoiceFiles files;
};

// Reads the files from the app folder (which ends in its separator). A
// failure is kept, to be told where the batch file is made.
ChoiceFiles ReadChoiceFiles(const std::string& appFolder);

// The context and the files of its app folder.
ChoiceRecord ReadChoiceRecord(const CommandContext& context);

// Everything the batch file is made from, with "-connect" on logPort when
// logging. A stage in Custom mode whose command text was never stored runs
// with the text its options dialog would store unchanged. Fails, in this
// order, on an entry that can't be quoted, an unreadable stage command
// file, an entry without a map name, an unreadable custom batch file, a
// never-stored Custom stage whose saved option text holds a double quote,
// and a Custom stage whose switches give an option whose field takes a
// number (NumberFields.h) a text that is not one.
Result<BatchInput> BatchInputOf(const ChoiceRecord& record, int logPort);

} // namespace build
