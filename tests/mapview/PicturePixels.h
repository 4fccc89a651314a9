#pragma once

// Looking at the map view's pictures in the tests.

#include "MapPainter.h"

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace picturepixels {

// Near enough to be that colour, allowing for the edge of a smoothed line.
inline bool Near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of about the leak trail's colour.
inline int TrailColouredPixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            count += Near(picture.pixelColor(x, y), mapview::colours::Trail(), 60) ? 1 : 0;
    }
    return count;
}

} // namespace picturepixels
