// The socket layer's fixed tables and pure conversions.

#include "ByteQueue.h"
#include "MSocketSupport.h"
#include "SocketVariant.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

using namespace net;

// Checks the parts of the socket layer that need no open socket: error texts, error numbers,
// 16-bit conversions, the byte form of variants and the byte queue. Most tests walk a table of
// inputs and expected results and stream the input into the message, so a failure names its row.
// The queue is instead compared with a plain string that goes through the same random steps.
TEST(ErrorDescription, EveryNumberOfTheTableAndUnknownOnes)
{
    const std::pair<long, const char*> table[] = {
        {10004, "Interrupted function call."},
        {10013, "Permission denied."},
        {10014, "Bad address."},
        {10022, "Invalid argument."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10036, "Operation now in progress."},
        {10037, "Operation already in progress."},
        {10038, "Socket operation on nonsocket."},
        {10039, "Destination address required."},
        {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."},
        {10042, "Bad protocol option."},
        {10043, "Protocol not supported."},
        {10044, "Socket type not supported."},
        {10045, "Operation not supported."},
        {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10050, "Network is down."},
        {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."},
        {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."},
        {10055, "No buffer space available."},
        {10056, "Socket is already connected."},
        {10057, "Socket is not connected."},
        {10058, "Cannot send after socket shutdown."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10064, "Host is down."},
        {10065, "No route to host."},
        {10067, "Too many processes."},
        {10091, "Network subsystem is unavailable."},
        {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."},
        {10101, "Graceful shutdown in progress."},
        {10107, "System call failure."},
        {10109, "Class type not found."},
        {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."},
        {11003, "This is a nonrecoverable error."},
        {11004, "Valid name, no data record of requested type."},
    };
    for (const auto& [code, text] : table)
        EXPECT_EQ(MSocketSupport::GetErrorDescription(code), text) << code;
    // 10059 and 10062 are gaps inside the table and 11005 lies just past its end, so a lookup that
    // took the nearest entry would fail here.
    for (long code : {0L, 6L, 10059L, 10062L, 11005L, 40006L, -1L})
        EXPECT_EQ(MSocketSupport::GetErrorDescription(code), "Unknown error.") << code;
}

TEST(ErrorMapping, SystemErrorsBecomeWinsockNumbers)
{
    // Different system errors may share a number: EBADF and ENOTSOCK both become 10038, and EAGAIN
    // gives 10035 as EWOULDBLOCK does.
    const std::pair<int, long> cases[] = {
        {EADDRINUSE, 10048},   {ECONNRESET, 10054}, {ECONNREFUSED, 10061}, {EWOULDBLOCK, 10035},
        {EAGAIN, 10035},       {EINPROGRESS, 10036}, {EBADF, 10038},       {ENOTSOCK, 10038},
        {EADDRNOTAVAIL, 10049}, {ENOTCONN, 10057},  {EPIPE, 10058},        {ETIMEDOUT, 10060},
        {EMSGSIZE, 10040},     {EACCES, 10013},     {EHOSTUNREACH, 10065}, {EIO, 10107},
    };
    for (const auto& [errnoValue, number] : cases)
        EXPECT_EQ(MSocketSupport::ErrorFromErrno(errnoValue), number) << errnoValue;

    // Whatever the system reports, the number has a text of its own.
    for (int errnoValue = 1; errnoValue < 134; ++errnoValue)
        EXPECT_NE(MSocketSupport::GetErrorDescription(MSocketSupport::ErrorFromErrno(errnoValue)), "Unknown error.")
            << errnoValue;
}

TEST(WordHelpers, SixteenBitConversions)
{
    // Values above 32767 stand for the negative half: 32768 - 65536 = -32768 and 65535 - 65536 =
    // -1. The loop also converts each one back.
    const std::pair<long, std::int16_t> toInteger[] = {{0, 0}, {32767, 32767}, {32768, -32768}, {65535, -1}};
    for (const auto& [value, expected] : toInteger) {
        EXPECT_EQ(MSocketSupport::UnsignedToInteger(value), expected) << value;
        EXPECT_EQ(MSocketSupport::IntegerToUnsigned(expected), value) << value;
    }
    // The two nearest values outside 0 to 65535; both must raise the exception with number 6
    // instead of wrapping.
    for (long bad : {65536L, -1L}) {
        try {
            MSocketSupport::UnsignedToInteger(bad);
            ADD_FAILURE() << bad << " did not overflow";
        } catch (const SocketException& error) {
            EXPECT_EQ(error.Number(), 6);
            EXPECT_EQ(error.Description(), "Overflow");
        }
    }
    EXPECT_EQ(MSocketSupport::LoWord(0x2713'0020), 0x20);
    // The upper half 0x2713 is 10003 and the lower half 0x0020 is 32, so one 32-bit value carries
    // two numbers.
    EXPECT_EQ(MSocketSupport::HiWord(0x2713'0020), 10003);
    // The argument is negative as a signed number, yet its upper half 0xFFFE must come back as
    // 65534 and not as -2.
    EXPECT_EQ(MSocketSupport::HiWord(static_cast<std::int32_t>(0xFFFE'0001u)), 65534);
    EXPECT_EQ(MSocketSupport::LoWord(-1), 65535);
    EXPECT_EQ(MSocketSupport::StringFromPointer("name"), "name");
    EXPECT_EQ(MSocketSupport::StringFromPointer(nullptr), "");
}

TEST(VariantBytes, EachTypeHasItsWidthLittleEndian)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, where a plain literal would end at the first one. True is
    // two bytes of 0xFF, and Currency{10000} is the whole number 0x2710 in eight bytes.
    const std::pair<Variant, std::string> cases[] = {
        {Variant{}, ""s},
        {std::int16_t{0x1234}, "\x34\x12"s},
        {std::int32_t{0x01020304}, "\x04\x03\x02\x01"s},
        {1.0f, "\x00\x00\x80\x3f"s},
        {1.0, "\x00\x00\x00\x00\x00\x00\xf0\x3f"s},
        {Currency{10000}, "\x10\x27\x00\x00\x00\x00\x00\x00"s},
        {Date{1.0}, "\x00\x00\x00\x00\x00\x00\xf0\x3f"s},
        {"text\0with nul"s, "text\0with nul"s},
        {true, "\xff\xff"s},
        {false, "\x00\x00"s},
        {std::uint8_t{0xAB}, "\xab"s},
        {std::vector<std::uint8_t>{0, 255, 7}, "\x00\xff\x07"s},
    };
    for (const auto& [value, bytes] : cases) {
        EXPECT_EQ(VariantBytes(value), bytes) << VarType(value);
        // An empty variant has no bytes to read back, so only its writing is checked.
        if (VarType(value) == vbEmpty)
            continue;
        Variant back;
        ASSERT_TRUE(VariantFromBytes(bytes, VarType(value), back)) << VarType(value);
        EXPECT_EQ(back, value) << VarType(value);
    }
}

TEST(VariantBytes, ReadingByTypeCode)
{
    Variant value = std::int32_t{42};
    // Type code 9 is refused, and the next line shows that a refused read leaves the old value in
    // place.
    EXPECT_FALSE(VariantFromBytes("abc", 9, value));
    EXPECT_EQ(value, Variant{std::int32_t{42}});

    // With no type code the bytes are taken as a string.
    EXPECT_TRUE(VariantFromBytes("abc", std::nullopt, value));
    EXPECT_EQ(value, Variant{std::string("abc")});
    // A number wider than the bytes reads the missing ones as zero; one
    // narrower reads only its own.
    EXPECT_TRUE(VariantFromBytes("\x01", vbLong, value));
    EXPECT_EQ(value, Variant{std::int32_t{1}});
    // The first two bytes, 02 01 in little-endian order, make 0x0102; the two 0xFF bytes after
    // them are ignored.
    EXPECT_TRUE(VariantFromBytes("\x02\x01\xff\xff", vbInteger, value));
    EXPECT_EQ(value, Variant{std::int16_t{0x0102}});
    // The length is given because the first byte is zero and would end the literal. The value
    // 0x0100 is not the 0xFFFF that true is written as, but it is not zero and so reads as true.
    EXPECT_TRUE(VariantFromBytes(std::string_view("\x00\x01", 2), vbBoolean, value));
    EXPECT_EQ(value, Variant{true});
}

TEST(ByteQueue, BehavesAsAStringUnderMixedAppendsAndTakes)
{
    ByteQueue queue;
    std::string model;
    // The fixed seed gives the same steps on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    char next = 0;
    for (int step = 0; step < 5000; ++step) {
        if (random() % 2) {
            const std::size_t count = random() % 3000;
            // Asks for 100 bytes more than are committed below, so space that was reserved but not
            // used must not turn up in the queue.
            char* space = queue.PrepareAppend(count + 100);
            // The bytes count on from step to step and repeat only after 256, so lost or shifted
            // bytes show up in the comparison.
            for (std::size_t i = 0; i < count; ++i)
                space[i] = next++;
            queue.Commit(count);
            // Reads through the pointer after Commit, so the queue must not move its storage
            // there.
            for (std::size_t i = 0; i < count; ++i)
                model.push_back(space[i]);
        } else {
            // The count is often larger than what is queued; Take must then return what there is,
            // as substr does for the model. A count of zero is possible too.
            const std::size_t count = random() % 4000;
            const std::string taken = queue.Take(count);
            ASSERT_EQ(taken, model.substr(0, count)) << step;
            // Erases by what was really taken, so the model stays in step after a short take.
            model.erase(0, taken.size());
        }
        ASSERT_EQ(queue.View(), model) << step;
    }
    EXPECT_EQ(queue.TakeAll(), model);
    EXPECT_TRUE(queue.Empty());
}
