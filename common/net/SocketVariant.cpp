/*
 * Converts between Variant values and the raw bytes that travel over a socket. VariantBytes picks
 * the encoding from the type held, and VariantFromBytes picks the decoding from a type code, which
 * VarType can supply. Both copy memory as it lies, so the byte order is the host's. An empty value
 * does not survive the round trip: it yields no bytes, and these read back as empty text.
 */
#include "SocketVariant.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace net {

namespace {

static_assert(std::endian::native == std::endian::little, "byte conversions assume a little-endian host");

template <typename T>
std::string BytesOf(T value)
{
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Copies at most the width of T into a zeroed buffer, so short input is padded at the high end and
// surplus bytes are ignored. The bytes 01 02 read as a 32-bit integer give 0x0201, or 513.
template <typename T>
T ReadLittleEndian(std::string_view bytes)
{
    unsigned char raw[sizeof(T)] = {};
    std::memcpy(raw, bytes.data(), std::min(bytes.size(), sizeof(T)));
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

} // namespace

int VarType(const Variant& value)
{
    // Indexed by the variant's alternative, so the order must match the type list of Variant. The
    // assertion below checks the count but not the order; a new alternative needs its code at the
    // same position.
    static constexpr int codes[] = {vbEmpty,    vbInteger, vbLong,   vbSingle, vbDouble,   vbCurrency,
                                    vbDate,     vbString,  vbBoolean, vbByte,  vbByteArray};
    static_assert(std::size(codes) == std::variant_size_v<Variant>);
    return codes[value.index()];
}

std::string VariantBytes(const Variant& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                return std::string(v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, bool>) {
                // Needs its own branch, as a plain copy of a bool would not give the two-byte
                // form.
                return BytesOf<std::int16_t>(v ? -1 : 0);
            } else if constexpr (std::is_same_v<T, Currency>) {
                // An amount of 1.5 is held as 15000 and goes out as 98 3A followed by six zero
                // bytes.
                return BytesOf(v.scaled);
            } else if constexpr (std::is_same_v<T, Date>) {
                return BytesOf(v.serial);
            } else {
                return BytesOf(v);
            }
        },
        value);
}

bool VariantFromBytes(std::string_view bytes, std::optional<int> varType, Variant& value)
{
    // A missing code is treated as vbEmpty and so gives text.
    switch (varType.value_or(vbEmpty)) {
    case vbEmpty:
    case vbString:
        value = std::string(bytes);
        return true;
    case vbByteArray:
        value = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        return true;
    case vbBoolean:
        // Any non-zero pattern counts as true: 01 00 is accepted, though VariantBytes would send
        // it back as FF FF.
        value = ReadLittleEndian<std::int16_t>(bytes) != 0;
        return true;
    case vbByte:
        value = ReadLittleEndian<std::uint8_t>(bytes);
        return true;
    case vbCurrency:
        value = Currency{ReadLittleEndian<std::int64_t>(bytes)};
        return true;
    case vbDate:
        value = Date{ReadLittleEndian<double>(bytes)};
        return true;
    case vbDouble:
        value = ReadLittleEndian<double>(bytes);
        return true;
    case vbInteger:
        value = ReadLittleEndian<std::int16_t>(bytes);
        return true;
    case vbLong:
        value = ReadLittleEndian<std::int32_t>(bytes);
        return true;
    case vbSingle:
        value = ReadLittleEndian<float>(bytes);
        return true;
    default:
        return false;
    }
}

} // namespace net
