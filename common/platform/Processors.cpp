/*
 * Counts the processors in the calling thread's affinity mask, not the machine's total.
 */
#include "Processors.h"

#include <sched.h>

namespace platform {

int AffinityProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

} // namespace platform
