#pragma once

#include <cstddef>

namespace report {

// Fills the bytes from the system's random source (getrandom, else
// /dev/urandom; on Windows BCryptGenRandom); false when it gave too few.
bool FillSystemRandom(unsigned char* data, std::size_t size);

} // namespace report
