// The C runtime's own thread-safe forms on Windows, arguments the other way round.
#include "TimeParts.h"

namespace platform {

bool UtcTimeParts(std::time_t time, std::tm& parts)
{
    return ::gmtime_s(&parts, &time) == 0;
}

bool LocalTimeParts(std::time_t time, std::tm& parts)
{
    return ::localtime_s(&parts, &time) == 0;
}

} // namespace platform
