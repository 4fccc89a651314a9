/*
 * Turns seconds into clock text, rounding down and showing hours only from 3600 on: 3599.9 gives
 * "59:59", and a negative time gives "0:00".
 */
#include "TimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace progress {

std::string TimeText(double seconds)
{
    const long whole = std::lround(std::floor(std::max(0.0, seconds)));
    const long h = whole / 3600;
    const long m = (whole / 60) % 60;
    const long s = whole % 60;
    char text[48];
    if (h > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", m, s);
    return text;
}

} // namespace progress
