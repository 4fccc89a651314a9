#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether a bots' .aas file fits a .bsp: the .aas carries the checksum of
// the .bsp it was made from, which the game compares with the loaded map's.
namespace package {

// The engine's checksum of a file's bytes (of a .bsp: the map checksum the
// server shows as sv_mapChecksum): the four words of its MD4 digest xor-ed.
std::uint32_t BlockChecksum(std::string_view bytes);

// The .bsp checksum an .aas file carries (its header, past "EAAS" and the
// version, is scrambled in version 5); none, with `error` saying why, for
// a file that is not an .aas.
std::optional<std::uint32_t> AasBspChecksum(std::string_view bytes, std::string& error);

} // namespace package
