#pragma once

#include "MapData.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mapview {

struct MapReaderLimits {
    // A larger file is not read at all; memory grows with the file's size.
    std::size_t maxFileBytes = std::size_t(256) << 20;
};

// Reads a Quake III .map: entities of key/value pairs ("key" "value"),
// brushes of three-point faces, classic or Valve 220 (whose texture axes are
// skipped), or as brush primitives (brushDef, whose texture matrix is
// skipped), patches (patchDef2, patchDef3: their control points), and //
// comments to the end of a line. Tokens are separated by white space, as the
// compiler reads them; a quoted text may span lines.
//
// As for the compiler, the map's first face outside brushDef decides the
// form of them all: Valve 220 when a '[' follows its texture, else classic.
// A face of the other form later is an error.
//
// Stops at the first syntax error and says where: the line of the token
// that doesn't fit (or of the end of the file) and a message such as
// "Expected '{', but got end of file" or "Expected a number, but got 'x'".
// What was read before it is kept. Never throws; the time taken grows with
// the text's length only.
//
// Each brush and patch gets a fingerprint of its tokens, those the reader
// skips (texture alignment, matrices, flags, texture coordinates) included,
// so a build can tell whether any of it changed.
MapFile ReadMapText(std::string_view text);

// The same for a file; a file that can't be read is an error on line 1.
MapFile ReadMapFile(const std::string& path, const MapReaderLimits& limits = {});

} // namespace mapview
