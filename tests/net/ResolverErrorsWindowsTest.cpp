// getaddrinfo's results as Winsock numbers on Windows, where the resolver
// reports Winsock numbers itself save for a lack of memory.

#include "MSocketSupport.h"

#include <gtest/gtest.h>

#include <tuple>
#include <winsock2.h>
#include <ws2tcpip.h>

using namespace net;

TEST(ErrorMapping, ResolverResultsBecomeWinsockNumbers)
{
    const std::pair<int, long> resolver[] = {
        {0, 0},
        {EAI_NONAME, 11001},
        {EAI_AGAIN, 11002},
        {EAI_FAIL, 11003},
        {EAI_NODATA, 11004},
        {EAI_MEMORY, 10055},
        {EAI_FAMILY, 10047},
        {EAI_SOCKTYPE, 10044},
        {EAI_BADFLAGS, 10022},
        {EAI_SERVICE, 10109},
        // A number without a text of its own is reported as a failed lookup.
        {12345, 11003},
    };
    for (const auto& [result, number] : resolver)
        EXPECT_EQ(MSocketSupport::ErrorFromResolver(result, 0), number) << result;
}
