#pragma once

#include "BuildError.h"

#include <functional>
#include <string>
#include <string_view>

// The build log listener's port: the Logging Options check of the typed
// text, the reading of the stored settings and the search for a free port.
namespace logging {

// Ports tried when Auto Increment is on: the set one and the 20 above it.
inline constexpr int kAutoIncrementTries = 21;

// True for decimal digits only (no sign, no spaces) with a value from 1 to
// 65535, so a stored port always reads back as a usable port.
bool IsValidPortText(std::string_view text);

// The Port and AutoIncrement settings as the listener start-up uses them.
struct ListenSettings {
    long port = 0;
    bool autoIncrement = true;
};

// Reads the two stored texts: the port as a whole number, AutoIncrement as
// a number (not 0 is on) or True/False. A text that is neither is a failure
// of the Build command.
build::Result<ListenSettings> ReadListenSettings(const std::string& portText, const std::string& autoIncrementText);

// Tries settings.port and, with Auto Increment, the ports above it, in
// order, until `listen` succeeds on one; returns that port, or -1 when every
// try failed. A port outside 1..65535 counts as a failed try without a call
// (0 would let the system pick a port that nobody names).
int SearchListenPort(const ListenSettings& settings, const std::function<bool(long port)>& listen);

} // namespace logging
