#pragma once

#include "BuildCommands.h"

#include <string>
#include <vector>

namespace build {

// Keeps apart the maps that one run builds (Build all listed maps,
// `orvane --build`) where they would share files and names:
// - maps of one name in different mods (baseq3/maps/box.map,
//   othermod/maps/box.map) each get their mod folder in the name of their
//   own files, through fileName ("box-othermod": box-othermod.bat, .out and,
//   through "%f", box-othermod.log), and in the name they are shown by
//   ("box (othermod)"). Both get it, so that neither is taken for the map a
//   build of its own writes box.log for;
// - maps whose logs would still be one file (a log name without "%f") get
//   "-%f" added to their log name ("compile-box.log").
// A map whose name no other map of the run has keeps its files and name.
// Entries of one mod and one name (box.map and its box.bsp) are one map's:
// they keep sharing its files, and are never built at once.
// Returns the names the maps are shown by, in order; an entry without a map
// name is shown by its file name.
std::vector<std::string> KeepMapsApart(std::vector<CommandContext>& maps);

// The mod folder of a map entry as it is written: the entry's first folder,
// or for a full path the folder above the "maps" folder; empty when the
// entry has none.
std::string ModOfEntry(const std::string& entry, char separator);

} // namespace build
