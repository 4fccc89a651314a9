#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Harkpost's plain rules: the port box, its own log lines, the log file.
namespace harkpost {

// The product whose settings Harkpost keeps.
inline constexpr const char* kProductName = "Harkpost";
// Port box text when no port is stored.
inline constexpr const char* kDefaultPort = "14685";
// Log file name, in the program's own folder, when none is stored.
inline constexpr const char* kDefaultLogName = "listen.log";

// The port of a port box text: decimal digits only, with a value from 1 to
// 65535 (leading zeros allowed). nullopt for anything else.
std::optional<long> ParsePort(std::string_view text);

// A line of Harkpost's own: "[Harkpost] " + text + CR LF.
std::string ProgramMessage(std::string_view text);

// What the log says when more than `limit` bytes came without a complete
// message and the oldest were dropped (without the prefix and line end).
std::string OverflowNotice(std::size_t limit);

// Opens the file for appending (creating it when missing), writes the text
// as it is and closes the file. False when any step fails.
bool AppendToLog(const std::string& path, std::string_view text);

// The chosen file name with ".log" appended unless it already ends in
// ".log" in any letter case.
std::string WithLogEnding(std::string path);

} // namespace harkpost
