// Fuzz target: cutting the compiler's feedback messages out of the stream.
// The input is the stream. It is delivered whole and cut into pieces at
// positions taken from the input itself, in both programs' ways of decoding;
// the messages delivered must be the same however the stream was cut. A
// second pass with a small size limit checks that the carry-over never grows
// past it.

#include "FuzzSupport.h"

#include "MessageExtractor.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> Messages(const std::vector<std::string_view>& pieces, feedback::ExtractionOptions options)
{
    feedback::MessageExtractor extractor(options);
    std::vector<std::string> messages;
    for (std::string_view piece : pieces) {
        extractor.Append(piece);
        extractor.Extract([&messages](const std::string& text) { messages.push_back(text); });
        FUZZ_CHECK(extractor.PendingSize() <= options.maxPending);
    }
    FUZZ_CHECK(!extractor.TakeOverflowNotice());
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view stream = fuzz::Text(data, size);
    const std::vector<std::string_view> pieces = fuzz::CutIntoPieces(stream);

    for (bool decodeApos : {false, true}) {
        feedback::ExtractionOptions options;
        options.decodeApos = decodeApos;
        const std::vector<std::string> whole = Messages({stream}, options);
        const std::vector<std::string> cut = Messages(pieces, options);
        FUZZ_CHECK(whole == cut);
        for (const std::string& message : whole) {
            // Every line feed became CR LF.
            for (std::size_t i = 0; i < message.size(); ++i)
                FUZZ_CHECK(message[i] != '\n' || (i > 0 && message[i - 1] == '\r'));
        }
    }

    // Under a small limit the oldest bytes go; what is left stays bounded.
    feedback::ExtractionOptions small;
    small.maxPending = size == 0 ? 0 : static_cast<unsigned char>(stream[0]);
    feedback::MessageExtractor extractor(small);
    for (std::string_view piece : pieces) {
        extractor.Append(piece);
        FUZZ_CHECK(extractor.PendingSize() <= std::max<std::size_t>(small.maxPending, 10));
        extractor.Extract([](const std::string&) {});
        FUZZ_CHECK(extractor.PendingSize() <= std::max<std::size_t>(small.maxPending, 10));
    }
    extractor.Clear();
    FUZZ_CHECK(extractor.PendingSize() == 0 && !extractor.TakeOverflowNotice());
    return 0;
}
