#pragma once

#include "ViewProjection.h"

#include <string>

namespace mapview {

// What `orvane --draw` draws.
struct DrawRequest {
    std::string map;
    std::string lin;            // a leak trail file to draw over it; empty for none
    ViewAxis view = ViewAxis::Top;
    int width = 1600;
    int height = 1000;
    std::string output;         // the PNG file written
};

// Draws the whole map (and the trail, with the entity it ends at) framed in
// a picture of the size asked for, with a caption, and writes it as a PNG
// file, replacing the file in one step. Needs a QGuiApplication. Returns
// what went wrong, naming the file and line ("maps/box.map:12: Expected
// '{', but got end of file"), or an empty text.
std::string DrawMapPicture(const DrawRequest& request);

} // namespace mapview
