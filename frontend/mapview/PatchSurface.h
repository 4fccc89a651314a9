#pragma once

#include "MapData.h"
#include "ViewProjection.h"

#include <cstddef>
#include <vector>

// The surface the compiler makes of a patch: its control points taken in
// 3×3 blocks, each block a biquadratic Bézier piece; block (i, j) uses
// control rows 2i..2i+2 and columns 2j..2j+2, so neighbouring pieces share
// their edge row or column. Rows are MapPatch's `width` groups of `height`
// points.
namespace mapview {

// A patch's control points as one view sees them: `rows` rows of `columns`
// points, row after row. Does not own the points.
struct PatchGrid {
    const Vec2* points = nullptr;
    int rows = 0;
    int columns = 0;

    Vec2 At(int row, int column) const
    {
        return points[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(column)];
    }
};

// The compiler makes a surface of a patch whose rows and columns are both
// odd and at least 3, with every point given; it refuses any other patch.
bool IsCurvedPatch(int rows, int columns, std::size_t points);
bool IsCurvedPatch(const MapPatch& patch);

// The surface at `steps` equal steps of each piece's two parameters:
// ((rows - 1) / 2 * steps + 1) rows of ((columns - 1) / 2 * steps + 1)
// points, row after row, the pieces' corners being control points. Empty
// when the patch is not curved, `steps` is below 1 or the grid would hold
// more than 2^26 points.
std::vector<Vec3> TessellatePatch(const MapPatch& patch, int steps);
// The same as a view sees it, with steps of its own along each direction.
std::vector<Vec2> TessellatePatch(const PatchGrid& grid, int rowSteps, int columnSteps);

// How finely a wireframe is drawn.
struct MeshDetail {
    // A drawn curve strays at most this many pixels from the surface's.
    static constexpr double kCurvePixels = 0.3;
    // Lines of the mesh inside a piece are about this many pixels apart or more...
    static constexpr double kLinePixels = 8;
    // ...and at most this many to a piece in each direction.
    static constexpr int kMaxLines = 8;
    // At most 2^kMaxLevel steps to a piece: beyond a few thousand a float
    // picture can't tell the steps apart anyway.
    static constexpr int kMaxLevel = 14;
};

// The steps across a piece along a quadratic curve whose control points
// P0, P1, P2 have the bend |P0 - 2 P1 + P2|, so that the polyline strays at
// most `tolerance` from the curve: the least power of two that does it (at
// most 2^MeshDetail::kMaxLevel). The steps of finer zooms hold those of
// coarser ones, so lines stay put while zooming in and more come between.
int CurveSteps(double bend, double tolerance);

// Steps along each direction of a surface's grid.
struct GridSteps {
    int rows = 1;
    int columns = 1;
};
// The steps that keep every curve of the surface within `tolerance` of it
// (the most any piece needs), fewer when the grid would have more than
// `maxPoints` points.
GridSteps SurfaceSteps(const PatchGrid& grid, double tolerance, std::size_t maxPoints);

// Appends the wireframe of a curved patch as drawn at `scale` pixels per
// unit, as segments of two points each: lines of its tessellated mesh
// (boundary curves included) in both directions, each curve within
// MeshDetail::kCurvePixels of the surface. Pieces, and parts of a piece
// seen zoomed in, whose control points lie wholly outside `visible` are
// skipped; segments seen end-on are left out.
void AppendPatchMesh(const PatchGrid& grid, double scale, const Bounds2& visible, std::vector<Vec2>& segments);
// Only the four boundary curves, as precise as the mesh.
void AppendPatchOutline(const PatchGrid& grid, double scale, const Bounds2& visible, std::vector<Vec2>& segments);

} // namespace mapview
