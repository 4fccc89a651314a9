#pragma once

#include <ctime>

// A time broken down into its calendar parts, safely from any thread. One
// file per system.
namespace platform {

// False when the time can't be broken down.
bool UtcTimeParts(std::time_t time, std::tm& parts);
bool LocalTimeParts(std::time_t time, std::tm& parts);

} // namespace platform
