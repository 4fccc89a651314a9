#pragma once

#include "ProgramFolder.h"

// Orvane's program folder (AppFolder): where its definition files, saved
// options, profiles and batch files lie.
namespace program {

// The executable's folder, or for an installed copy the user's own folder,
// filled on first use with the installed definition files and profiles.
platform::ProgramFolder ChooseOrvaneFolder();

} // namespace program
