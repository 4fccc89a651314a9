#pragma once

#include <string>

namespace progress {

// A time as the build's rows show it: "0:07", "12:30", "1:02:03".
std::string TimeText(double seconds);

} // namespace progress
