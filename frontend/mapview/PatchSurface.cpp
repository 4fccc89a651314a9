#include "PatchSurface.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mapview {
namespace {

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
double Length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Segments shorter than this on both axes are seen end-on, as the scene's are.
constexpr double kMinEdge = 1e-3;
// The most points a surface's grid is made of.
constexpr long long kMaxGridPoints = 1 << 26;
// Steps across a part of a piece evaluated at once; a piece seen with more
// is halved, so that parts off the picture can be skipped.
constexpr int kChunk = 16;

// The point at `u` of the quadratic Bézier curve a, b, c; exactly a at 0
// and c at 1, so that pieces meet without a crack.
template <class P>
P Quadratic(const P& a, const P& b, const P& c, double u)
{
    const double v = 1 - u;
    return a * (v * v) + b * (2 * u * v) + c * (u * u);
}

template <class P, class At>
std::vector<P> Grid(At at, int rows, int columns, int rowSteps, int columnSteps)
{
    if (!IsCurvedPatch(rows, columns, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)) ||
        rowSteps < 1 || columnSteps < 1)
        return {};
    const int pieceRows = (rows - 1) / 2;
    const int pieceColumns = (columns - 1) / 2;
    const long long manyRows = static_cast<long long>(pieceRows) * rowSteps + 1;
    const long long manyColumns = static_cast<long long>(pieceColumns) * columnSteps + 1;
    if (manyRows > kMaxGridPoints || manyColumns > kMaxGridPoints || manyRows * manyColumns > kMaxGridPoints)
        return {};
    const int outRows = static_cast<int>(manyRows);
    const int outColumns = static_cast<int>(manyColumns);
    std::vector<P> out;
    out.reserve(static_cast<std::size_t>(outRows) * static_cast<std::size_t>(outColumns));
    std::vector<P> across(static_cast<std::size_t>(columns));
    for (int r = 0; r < outRows; ++r) {
        const int i = std::min(r / rowSteps, pieceRows - 1);
        const double u = static_cast<double>(r - i * rowSteps) / rowSteps;
        // Every control column at u first: the row of points is then a
        // curve through those.
        for (int c = 0; c < columns; ++c)
            across[static_cast<std::size_t>(c)] = Quadratic(at(2 * i, c), at(2 * i + 1, c), at(2 * i + 2, c), u);
        for (int k = 0; k < outColumns; ++k) {
            const int j = std::min(k / columnSteps, pieceColumns - 1);
            const double v = static_cast<double>(k - j * columnSteps) / columnSteps;
            const auto c = static_cast<std::size_t>(2 * j);
            out.push_back(Quadratic(across[c], across[c + 1], across[c + 2], v));
        }
    }
    return out;
}

bool IsCurved(const PatchGrid& grid)
{
    const std::size_t points = static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.columns);
    return grid.points && IsCurvedPatch(grid.rows, grid.columns, points);
}

// One piece's 3×3 control points, [row * 3 + column].
using Block = std::array<Vec2, 9>;

Block BlockAt(const PatchGrid& grid, int i, int j)
{
    Block q;
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b)
            q[static_cast<std::size_t>(a * 3 + b)] = grid.At(2 * i + a, 2 * j + b);
    }
    return q;
}

Vec2 Q(const Block& q, int a, int b)
{
    return q[static_cast<std::size_t>(a * 3 + b)];
}

// How a piece is drawn: `rowSteps` steps along its curves that cross the
// rows (one every `rowStride` column steps), `columnSteps` along those
// that cross the columns (one every `columnStride` row steps). Its edges
// at the patch's last row and column are its own; its other far edges
// are drawn by the next piece.
struct PieceLines {
    int rowSteps = 1;
    int columnSteps = 1;
    int rowStride = 1;
    int columnStride = 1;
    bool firstRow = false;
    bool lastRow = false;
    bool firstColumn = false;
    bool lastColumn = false;
};

class MeshWriter {
public:
    MeshWriter(const Bounds2& visible, bool outlineOnly, std::vector<Vec2>& out)
        : m_visible(visible)
        , m_outlineOnly(outlineOnly)
        , m_out(out)
    {
    }

    void Piece(const Block& q, const PieceLines& lines)
    {
        m_lines = lines;
        Part(q, 0, lines.rowSteps, 0, lines.columnSteps);
    }

private:
    // The part of the piece from row step s0 to s1 and column step t0 to
    // t1, with its own control points.
    void Part(const Block& q, int s0, int s1, int t0, int t1)
    {
        Bounds2 bounds;
        for (const Vec2& p : q)
            bounds.Add(p);
        // The surface lies within its control points' hull.
        if (!bounds.Meets(m_visible) || !HasLines(s0, s1, t0, t1))
            return;
        const int rowSpan = s1 - s0;
        const int columnSpan = t1 - t0;
        if (rowSpan > kChunk && rowSpan >= columnSpan) {
            Block low;
            Block high;
            for (int b = 0; b < 3; ++b)
                Halve(Q(q, 0, b), Q(q, 1, b), Q(q, 2, b), low, high, 0 * 3 + b, 3);
            Part(low, s0, s0 + rowSpan / 2, t0, t1);
            Part(high, s0 + rowSpan / 2, s1, t0, t1);
            return;
        }
        if (columnSpan > kChunk) {
            Block low;
            Block high;
            for (int a = 0; a < 3; ++a)
                Halve(Q(q, a, 0), Q(q, a, 1), Q(q, a, 2), low, high, a * 3, 1);
            Part(low, s0, s1, t0, t0 + columnSpan / 2);
            Part(high, s0, s1, t0 + columnSpan / 2, t1);
            return;
        }
        Emit(q, s0, s1, t0, t1);
    }

    // Splits a quadratic at its middle (de Casteljau), into the blocks at
    // `first`, `first + stride`, `first + 2 * stride`.
    static void Halve(Vec2 a, Vec2 b, Vec2 c, Block& low, Block& high, int first, int stride)
    {
        const Vec2 ab = (a + b) * 0.5;
        const Vec2 bc = (b + c) * 0.5;
        const Vec2 middle = (ab + bc) * 0.5;
        const auto at = [&](int k) { return static_cast<std::size_t>(first + k * stride); };
        low[at(0)] = a;
        low[at(1)] = ab;
        low[at(2)] = middle;
        high[at(0)] = middle;
        high[at(1)] = bc;
        high[at(2)] = c;
    }

    // A line at column step k crosses the rows; one at row step k crosses the columns.
    bool LineAtColumnStep(int k, int t1) const
    {
        const PieceLines& l = m_lines;
        if (m_outlineOnly)
            return (k == 0 && l.firstColumn) || (k == l.columnSteps && l.lastColumn);
        return k % l.columnStride == 0 && (k < t1 || (k == l.columnSteps && l.lastColumn));
    }

    bool LineAtRowStep(int k, int s1) const
    {
        const PieceLines& l = m_lines;
        if (m_outlineOnly)
            return (k == 0 && l.firstRow) || (k == l.rowSteps && l.lastRow);
        return k % l.rowStride == 0 && (k < s1 || (k == l.rowSteps && l.lastRow));
    }

    // The part holds a line to draw: a zoomed-in piece has far more steps
    // than lines, and most of its parts are left alone.
    bool HasLines(int s0, int s1, int t0, int t1) const
    {
        if (m_outlineOnly) {
            const PieceLines& l = m_lines;
            return (t0 == 0 && l.firstColumn) || (t1 == l.columnSteps && l.lastColumn) || (s0 == 0 && l.firstRow) ||
                   (s1 == l.rowSteps && l.lastRow);
        }
        const int column = (t0 + m_lines.columnStride - 1) / m_lines.columnStride * m_lines.columnStride;
        const int row = (s0 + m_lines.rowStride - 1) / m_lines.rowStride * m_lines.rowStride;
        return (column <= t1 && LineAtColumnStep(column, t1)) || (row <= s1 && LineAtRowStep(row, s1));
    }

    void Emit(const Block& q, int s0, int s1, int t0, int t1)
    {
        const int rowSpan = s1 - s0;
        const int columnSpan = t1 - t0;
        for (int k = t0; k <= t1; ++k) {
            if (!LineAtColumnStep(k, t1))
                continue;
            const double v = static_cast<double>(k - t0) / columnSpan;
            Curve(Quadratic(Q(q, 0, 0), Q(q, 0, 1), Q(q, 0, 2), v), Quadratic(Q(q, 1, 0), Q(q, 1, 1), Q(q, 1, 2), v),
                  Quadratic(Q(q, 2, 0), Q(q, 2, 1), Q(q, 2, 2), v), rowSpan);
        }
        for (int k = s0; k <= s1; ++k) {
            if (!LineAtRowStep(k, s1))
                continue;
            const double u = static_cast<double>(k - s0) / rowSpan;
            Curve(Quadratic(Q(q, 0, 0), Q(q, 1, 0), Q(q, 2, 0), u), Quadratic(Q(q, 0, 1), Q(q, 1, 1), Q(q, 2, 1), u),
                  Quadratic(Q(q, 0, 2), Q(q, 1, 2), Q(q, 2, 2), u), columnSpan);
        }
    }

    void Curve(Vec2 a, Vec2 b, Vec2 c, int steps)
    {
        Vec2 from = a;
        for (int k = 1; k <= steps; ++k) {
            const Vec2 to = k == steps ? c : Quadratic(a, b, c, static_cast<double>(k) / steps);
            // A step seen end-on joins the next one.
            if (std::fabs(to.x - from.x) < kMinEdge && std::fabs(to.y - from.y) < kMinEdge)
                continue;
            m_out.push_back(from);
            m_out.push_back(to);
            from = to;
        }
    }

    const Bounds2& m_visible;
    const bool m_outlineOnly;
    std::vector<Vec2>& m_out;
    PieceLines m_lines;
};

// Lines of the mesh in one direction of a piece: as many as fit
// MeshDetail::kLinePixels apart along `length` pixels, a power of two no
// more than the steps or MeshDetail::kMaxLines.
int MeshLines(double lengthPixels, int steps)
{
    int lines = 1;
    while (lines * 2 <= std::min(steps, MeshDetail::kMaxLines) && lengthPixels / (lines * 2) >= MeshDetail::kLinePixels)
        lines *= 2;
    return lines;
}

void AppendLines(const PatchGrid& grid, double scale, const Bounds2& visible, bool outlineOnly,
                 std::vector<Vec2>& segments)
{
    if (!IsCurved(grid) || !(scale > 0))
        return;
    const double tolerance = MeshDetail::kCurvePixels / scale;
    const int pieceRows = (grid.rows - 1) / 2;
    const int pieceColumns = (grid.columns - 1) / 2;
    // Steps and lines are the same along a whole row (column) of pieces,
    // so that the mesh's lines run on from piece to piece.
    std::vector<int> rowSteps(static_cast<std::size_t>(pieceRows), 1);
    std::vector<int> columnSteps(static_cast<std::size_t>(pieceColumns), 1);
    std::vector<double> rowLength(static_cast<std::size_t>(pieceRows), 0);
    std::vector<double> columnLength(static_cast<std::size_t>(pieceColumns), 0);
    for (int i = 0; i < pieceRows; ++i) {
        const auto row = static_cast<std::size_t>(i);
        for (int j = 0; j < pieceColumns; ++j) {
            const auto column = static_cast<std::size_t>(j);
            const Block q = BlockAt(grid, i, j);
            for (int k = 0; k < 3; ++k) {
                // Across the rows, down control column k; across the columns, along control row k.
                const Vec2 a = Q(q, 0, k), b = Q(q, 1, k), c = Q(q, 2, k);
                rowSteps[row] = std::max(rowSteps[row], CurveSteps(Length(a - b * 2 + c), tolerance));
                rowLength[row] = std::max(rowLength[row], Length(b - a) + Length(c - b));
                const Vec2 d = Q(q, k, 0), e = Q(q, k, 1), f = Q(q, k, 2);
                columnSteps[column] = std::max(columnSteps[column], CurveSteps(Length(d - e * 2 + f), tolerance));
                columnLength[column] = std::max(columnLength[column], Length(e - d) + Length(f - e));
            }
        }
    }
    MeshWriter writer(visible, outlineOnly, segments);
    for (int i = 0; i < pieceRows; ++i) {
        const auto row = static_cast<std::size_t>(i);
        for (int j = 0; j < pieceColumns; ++j) {
            const auto column = static_cast<std::size_t>(j);
            PieceLines lines;
            lines.rowSteps = rowSteps[row];
            lines.columnSteps = columnSteps[column];
            lines.rowStride = lines.rowSteps / MeshLines(rowLength[row] * scale, lines.rowSteps);
            lines.columnStride = lines.columnSteps / MeshLines(columnLength[column] * scale, lines.columnSteps);
            lines.firstRow = i == 0;
            lines.lastRow = i == pieceRows - 1;
            lines.firstColumn = j == 0;
            lines.lastColumn = j == pieceColumns - 1;
            if (outlineOnly && !lines.firstRow && !lines.lastRow && !lines.firstColumn && !lines.lastColumn)
                continue;
            writer.Piece(BlockAt(grid, i, j), lines);
        }
    }
}

} // namespace

bool IsCurvedPatch(int rows, int columns, std::size_t points)
{
    return rows >= 3 && columns >= 3 && rows % 2 == 1 && columns % 2 == 1 &&
           points == static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

bool IsCurvedPatch(const MapPatch& patch)
{
    return IsCurvedPatch(patch.width, patch.height, patch.points.size());
}

std::vector<Vec3> TessellatePatch(const MapPatch& patch, int steps)
{
    if (!IsCurvedPatch(patch))
        return {};
    const auto at = [&](int row, int column) {
        return patch.points[static_cast<std::size_t>(row) * static_cast<std::size_t>(patch.height) +
                            static_cast<std::size_t>(column)];
    };
    return Grid<Vec3>(at, patch.width, patch.height, steps, steps);
}

std::vector<Vec2> TessellatePatch(const PatchGrid& grid, int rowSteps, int columnSteps)
{
    if (!grid.points)
        return {};
    return Grid<Vec2>([&](int row, int column) { return grid.At(row, column); }, grid.rows, grid.columns, rowSteps,
                      columnSteps);
}

int CurveSteps(double bend, double tolerance)
{
    if (!(bend > 0) || !(tolerance > 0))
        return 1;
    // A step of 1/n strays at most bend / (4 n²) from the curve, whose
    // second derivative is 2 (P0 - 2 P1 + P2) all along.
    const double needed = std::sqrt(bend / (4 * tolerance));
    int steps = 1;
    for (int level = 0; steps < needed && level < MeshDetail::kMaxLevel; ++level)
        steps *= 2;
    return steps;
}

GridSteps SurfaceSteps(const PatchGrid& grid, double tolerance, std::size_t maxPoints)
{
    GridSteps steps;
    if (!IsCurved(grid))
        return steps;
    const int pieceRows = (grid.rows - 1) / 2;
    const int pieceColumns = (grid.columns - 1) / 2;
    for (int i = 0; i < pieceRows; ++i) {
        for (int j = 0; j < pieceColumns; ++j) {
            const Block q = BlockAt(grid, i, j);
            for (int k = 0; k < 3; ++k) {
                const double acrossRows = Length(Q(q, 0, k) - Q(q, 1, k) * 2 + Q(q, 2, k));
                const double acrossColumns = Length(Q(q, k, 0) - Q(q, k, 1) * 2 + Q(q, k, 2));
                steps.rows = std::max(steps.rows, CurveSteps(acrossRows, tolerance));
                steps.columns = std::max(steps.columns, CurveSteps(acrossColumns, tolerance));
            }
        }
    }
    auto points = [&] {
        return (static_cast<std::size_t>(pieceRows) * static_cast<std::size_t>(steps.rows) + 1) *
               (static_cast<std::size_t>(pieceColumns) * static_cast<std::size_t>(steps.columns) + 1);
    };
    while (points() > maxPoints && (steps.rows > 1 || steps.columns > 1))
        (steps.rows >= steps.columns ? steps.rows : steps.columns) /= 2;
    return steps;
}

void AppendPatchMesh(const PatchGrid& grid, double scale, const Bounds2& visible, std::vector<Vec2>& segments)
{
    AppendLines(grid, scale, visible, false, segments);
}

void AppendPatchOutline(const PatchGrid& grid, double scale, const Bounds2& visible, std::vector<Vec2>& segments)
{
    AppendLines(grid, scale, visible, true, segments);
}

} // namespace mapview
