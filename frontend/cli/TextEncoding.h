#pragma once

#include <string>
#include <string_view>

// Text for reports read by other programs: build servers and scripts take
// UTF-8 only, while paths and the compiler's output are whatever bytes the
// system has.
namespace cli {

// The text as valid UTF-8: every byte that doesn't start or continue a
// well-formed sequence (overlong forms, surrogates and code points past
// U+10FFFF included) becomes U+FFFD.
std::string ValidUtf8(std::string_view text);

} // namespace cli
