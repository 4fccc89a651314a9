#pragma once

// The processors this process may run on. One file per system.
namespace platform {

// How many processors this process's affinity allows; 0 when the system
// can't say.
int AffinityProcessorCount();

} // namespace platform
