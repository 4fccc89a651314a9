// The processors of the process's affinity mask (its processor group).
#include "Processors.h"

#include <bit>
#include <cstdint>
#include <windows.h>

namespace platform {

int AffinityProcessorCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
        return 0;
    return std::popcount(static_cast<std::uint64_t>(process));
}

} // namespace platform
