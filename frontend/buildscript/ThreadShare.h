#pragma once

#include <string>
#include <string_view>

// Sharing the machine's cores among maps built at the same time: each stage
// that takes "-threads" (Q3Map2's BSP, VIS and LIGHT, and BSPC) gets its
// share, so N builds side by side don't each start a thread per core.
namespace build {

// Cores divided by the builds running at once, at least 1.
int ThreadShare(int cores, int jobs);

// The cores this process may run on (its affinity), at least 1.
int MachineCores();

// The options part of a stage line with "-threads <threads>" at its end in
// place of any "-threads <value>" it held; `threads` of 0 or less leaves it
// as it is. Words are separated by spaces; the rest keeps its spacing.
std::string WithThreads(std::string_view options, int threads);

} // namespace build
