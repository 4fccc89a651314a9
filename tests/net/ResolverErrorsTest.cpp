// getaddrinfo's results as Winsock numbers (the system's own resolver
// codes; the Windows build has its own cases).

#include "MSocketSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>
#include <tuple>

using namespace net;

TEST(ErrorMapping, ResolverResultsBecomeWinsockNumbers)
{
    const std::tuple<int, int, long> resolver[] = {
        {EAI_NONAME, 0, 11001}, {EAI_AGAIN, 0, 11002}, {EAI_FAIL, 0, 11003},
        {EAI_NODATA, 0, 11004}, {EAI_MEMORY, 0, 10055}, {EAI_SYSTEM, ECONNREFUSED, 10061},
    };
    for (const auto& [result, errnoValue, number] : resolver)
        EXPECT_EQ(MSocketSupport::ErrorFromResolver(result, errnoValue), number) << result;
}
