/*
 * Checks, reads and tries the listener's port in three separate steps. Typed text must pass a
 * range check, while stored text is parsed here without one. SearchListenPort therefore tests the
 * range itself before it calls listen.
 */
#include "PortSearch.h"

#include "Registry.h"

#include <cerrno>
#include <optional>

namespace logging {

bool IsValidPortText(std::string_view text)
{
    // The length cap keeps the sum below within a 64-bit long. Leading zeros are accepted, so
    // "007525" passes as 7525.
    if (text.empty() || text.size() > 16)
        return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

build::Result<ListenSettings> ReadListenSettings(const std::string& portText, const std::string& autoIncrementText)
{
    ListenSettings settings;
    std::optional<long> port = registry::ParseSettingInt(portText);
    if (!port)
        return build::BuildError{EINVAL, "The Port setting is not a whole number: \"" + portText + "\""};
    std::optional<bool> autoIncrement = registry::ParseSettingBool(autoIncrementText);
    if (!autoIncrement)
        return build::BuildError{EINVAL, "The AutoIncrement setting is not a number: \"" + autoIncrementText + "\""};
    settings.port = *port;
    settings.autoIncrement = *autoIncrement;
    return settings;
}

int SearchListenPort(const ListenSettings& settings, const std::function<bool(long port)>& listen)
{
    const int tries = settings.autoIncrement ? kAutoIncrementTries : 1;
    for (int i = 0; i < tries; ++i) {
        // Checked before adding, so a huge stored port can't overflow.
        if (settings.port > 65535)
            break;
        // From 65530 with Auto Increment, listen is offered 65530 to 65535 at most, and the
        // remaining 15 tries pass without a call.
        const long port = settings.port + i;
        if (port >= 1 && port <= 65535 && listen(port))
            return static_cast<int>(port);
    }
    return -1;
}

} // namespace logging
