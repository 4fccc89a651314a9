#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace net {

// OLE Automation type codes that SendData and GetData/PeekData speak.
enum VarTypeCode : int {
    vbEmpty = 0,
    vbInteger = 2,   // 16-bit integer
    vbLong = 3,      // 32-bit integer
    vbSingle = 4,
    vbDouble = 5,
    vbCurrency = 6,
    vbDate = 7,
    vbString = 8,
    vbBoolean = 11,
    vbByte = 17,
    vbByteArray = 8209,  // array of bytes
};

// A currency value as stored: the amount times 10000.
struct Currency {
    std::int64_t scaled = 0;
    bool operator==(const Currency&) const = default;
};

// A date as stored: days since 30 December 1899, as a double.
struct Date {
    double serial = 0;
    bool operator==(const Date&) const = default;
};

// A value handed to SendData or received from GetData/PeekData. Text holds
// one byte per character.
using Variant = std::variant<std::monostate, std::int16_t, std::int32_t, float, double, Currency, Date,
                             std::string, bool, std::uint8_t, std::vector<std::uint8_t>>;

// The type code of a value (vbEmpty for an empty one).
int VarType(const Variant& value);

// The bytes that SendData sends for a value: numbers little-endian, a
// boolean as two bytes (true is FF FF), text and byte arrays unchanged, an
// empty value nothing.
std::string VariantBytes(const Variant& value);

// Sets `value` from received bytes by type code: no code (or vbEmpty) and
// vbString give text, vbByteArray the bytes, the number types read their
// width little-endian from the first bytes (missing bytes count as zero).
// Returns false and leaves `value` untouched for any other code.
bool VariantFromBytes(std::string_view bytes, std::optional<int> varType, Variant& value);

} // namespace net
