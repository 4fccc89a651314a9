// Fuzz target: the replies Orvane takes from the game's remote console. The
// input is the datagrams that reach its socket, cut into pieces; a piece's
// first byte says where the rest of it came from (the game's port, another
// port, another address). Only replies from the game count, their text is
// kept whole and in order, and the first of them alone tells whether the game
// ran the command.

#include "FuzzSupport.h"

#include "LoopbackUdp.h"
#include "RemoteConsole.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr int kPort = 27960;
    game::RconReplies replies(kPort);
    std::string text;
    std::optional<game::RconState> first;
    for (std::string_view piece : fuzz::CutIntoPieces(fuzz::Text(data, size))) {
        const unsigned from = piece.empty() ? 0 : static_cast<unsigned char>(piece.front()) % 3;
        const std::string_view datagram = piece.empty() ? piece : piece.substr(1);
        const std::uint32_t address = from == 2 ? platform::kLoopbackAddress + 1 : platform::kLoopbackAddress;
        const int port = from == 1 ? kPort + 1 : kPort;
        const std::optional<std::string_view> reply = game::ReplyText(datagram);
        const bool taken = replies.Take(datagram, address, port);
        FUZZ_CHECK(taken == (from == 0 && reply.has_value()));
        if (!taken) {
            FUZZ_CHECK(replies.State() == (first ? *first : game::RconState::Waiting));
            continue;
        }
        if (!first) {
            const bool refused = reply->starts_with(game::kBadPassword) || reply->starts_with(game::kNoPassword);
            first = refused ? game::RconState::Refused : game::RconState::Answered;
        }
        text += *reply;
        FUZZ_CHECK(replies.State() == *first);
        FUZZ_CHECK(replies.Text() == text);
    }
    return 0;
}
