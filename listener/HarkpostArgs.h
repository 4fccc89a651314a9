#pragma once

#include <string>
#include <vector>

// Harkpost's command line:
//   harkpost             start with the stored settings
//   harkpost --port N    listen on port N for this run (not stored)
//   harkpost --help | --version
namespace harkpost {

struct HarkpostArgs {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string port;   // as given, checked; empty for the stored port
    std::string error;  // for Action::Error
};

// Reads the arguments after the program name.
HarkpostArgs ParseHarkpostArgs(const std::vector<std::string>& args);

std::string HarkpostUsage();
// "Harkpost 1.0 build 25".
std::string HarkpostVersionText();

} // namespace harkpost
