/*
 * Fills a buffer from the system's preferred random generator in one call, refusing sizes its
 * ULONG length can't hold.
 */
#include "SystemRandom.h"

#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <climits>

namespace report {

bool FillSystemRandom(unsigned char* data, std::size_t size)
{
    if (size > ULONG_MAX)
        return false;
    return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, data, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

} // namespace report
