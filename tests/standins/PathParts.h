#pragma once

#include <string>

// The path without the extension of its file name ("a/b.map" gives "a/b");
// a path whose file name has no dot is returned whole.
inline std::string WithoutExtension(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}
