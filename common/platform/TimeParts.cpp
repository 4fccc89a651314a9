/*
 * Uses the POSIX calls that fill the caller's struct instead of a shared static one.
 */
#include "TimeParts.h"

namespace platform {

bool UtcTimeParts(std::time_t time, std::tm& parts)
{
    return ::gmtime_r(&time, &parts) != nullptr;
}

bool LocalTimeParts(std::time_t time, std::tm& parts)
{
    return ::localtime_r(&time, &parts) != nullptr;
}

} // namespace platform
