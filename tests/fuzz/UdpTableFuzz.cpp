// Fuzz target: the system's table of UDP sockets, which says who holds the
// game's port. The input is the table's text. Every entry read is a port and
// an owner from a line of its own.

#include "FuzzSupport.h"

#include "LoopbackUdp.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::Text(data, size);
    const std::vector<platform::UdpTableEntry> entries = platform::ParseUdpTable(text);
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r');
    FUZZ_CHECK(entries.size() <= static_cast<std::size_t>(lines));
    for (const platform::UdpTableEntry& entry : entries)
        FUZZ_CHECK(entry.localPort >= 0 && entry.localPort <= 65535);
    return 0;
}
