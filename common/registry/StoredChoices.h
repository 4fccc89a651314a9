#pragma once

#include <string>

// Readings of the windows' stored choices. A stored text that the program
// would not have written (a stage mode of 7, a box state of "yes") gives the
// caller's default instead.
namespace stored {

// Stage mode 0 None, 1 Normal, 2 Custom.
int StageMode(const std::string& name, int defaultMode);

// Check box state: "0" clear, "1" checked.
bool CheckState(const std::string& name, bool defaultChecked);

// Boolean value: "True"/"False" in any case or an integer.
bool Boolean(const std::string& name, bool defaultValue);

} // namespace stored
