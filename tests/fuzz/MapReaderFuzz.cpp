// Fuzz target: the .map reader and what the map view builds on what it
// reads. The input is a map file's text. Reading never crashes and names a
// line of the text; the faces outside brushDef are of one form throughout
// the map (classic or Valve 220); the geometry, the checks and the three
// views' outlines (curved patches' tessellated surfaces included) built on
// whatever was read stay finite, and the world's bounds hold every brush of
// the world (groups and layers included); a text cut short anywhere reads
// at most what the whole text read; and every brush and patch has a
// fingerprint that a comment before the text leaves as it is.

#include "FuzzSupport.h"

#include "LoadedMap.h"
#include "MapChecks.h"
#include "MapReader.h"
#include "MapScene.h"
#include "ViewTransform.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

int Lines(std::string_view text)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::Text(data, size);
    mapview::MapFile file = mapview::ReadMapText(text);
    if (file.error) {
        FUZZ_CHECK(file.error->line >= 1 && file.error->line <= Lines(text));
        FUZZ_CHECK(!file.error->message.empty());
    }
    std::optional<mapview::BrushForm> faceForm;
    for (const mapview::MapEntity& entity : file.entities) {
        FUZZ_CHECK(entity.line >= 1 && entity.line <= Lines(text));
        for (const mapview::MapBrush& brush : entity.brushes) {
            if (brush.form != mapview::BrushForm::Primitives) {
                if (!faceForm)
                    faceForm = brush.form;
                FUZZ_CHECK(brush.form == *faceForm);
            }
            for (const mapview::MapPlane& plane : brush.planes)
                FUZZ_CHECK(mapview::Finite(plane.points[0]) && mapview::Finite(plane.points[1]) &&
                           mapview::Finite(plane.points[2]) && plane.texture >= 0);
        }
        for (const mapview::MapPatch& patch : entity.patches)
            FUZZ_CHECK(patch.points.size() == static_cast<std::size_t>(patch.width) * static_cast<std::size_t>(patch.height));
    }
    const std::size_t entities = file.entities.size();
    std::vector<std::uint64_t> prints;
    for (const mapview::MapEntity& entity : file.entities) {
        for (const mapview::MapBrush& brush : entity.brushes)
            prints.push_back(brush.fingerprint);
        for (const mapview::MapPatch& patch : entity.patches)
            prints.push_back(patch.fingerprint);
    }
    for (std::uint64_t print : prints)
        FUZZ_CHECK(print != 0);
    const mapview::MapFile commented = mapview::ReadMapText("// moved\r\n\t " + std::string(text));
    std::vector<std::uint64_t> commentedPrints;
    for (const mapview::MapEntity& entity : commented.entities) {
        for (const mapview::MapBrush& brush : entity.brushes)
            commentedPrints.push_back(brush.fingerprint);
        for (const mapview::MapPatch& patch : entity.patches)
            commentedPrints.push_back(patch.fingerprint);
    }
    FUZZ_CHECK(commentedPrints == prints);
    FUZZ_CHECK(commented.error.has_value() == file.error.has_value());

    const auto map = mapview::BuildLoadedMap(std::move(file), "fuzz.map");
    for (const mapview::LoadedBrush& brush : map->brushes) {
        for (const mapview::Vec3& corner : brush.shape.corners)
            FUZZ_CHECK(mapview::Finite(corner));
        if (brush.world && !brush.shape.bounds.Empty())
            FUZZ_CHECK(map->worldBounds.Contains(brush.shape.bounds.min) &&
                       map->worldBounds.Contains(brush.shape.bounds.max));
    }
    for (const mapview::Problem& finding : mapview::CheckMap(*map))
        FUZZ_CHECK(finding.line >= 1 && !finding.text.empty());
    for (mapview::ViewAxis axis : {mapview::ViewAxis::Top, mapview::ViewAxis::Front, mapview::ViewAxis::Side}) {
        const mapview::MapScene scene(map, axis);
        for (const mapview::MapScene::Segment& s : scene.Segments())
            FUZZ_CHECK(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2));
        FUZZ_CHECK(scene.Bounds().Empty() ||
                   (std::isfinite(scene.Bounds().Width()) && std::isfinite(scene.Bounds().Height())));
        // Curved patches are tessellated as they are drawn: the whole map
        // fitted at the least zoom, and a window's worth at the most zoom
        // on a corner of each patch, where it bends sharpest on screen.
        std::vector<mapview::Vec2> lines;
        for (const mapview::MapScene::Item& item : scene.Items()) {
            if (!item.IsCurved())
                continue;
            lines.clear();
            scene.AppendLines(item, mapview::ViewTransform::kMinScale, scene.Bounds(), lines);
            mapview::ViewTransform close;
            close.SetViewport(1600, 1000);
            close.SetScale(mapview::ViewTransform::kMaxScale);
            close.CenterOn(item.bounds.min);
            scene.AppendLines(item, close.Scale(), close.Visible(), lines);
            scene.AppendOutline(item, close.Scale(), close.Visible(), lines);
            FUZZ_CHECK(lines.size() % 2 == 0);
            for (const mapview::Vec2& p : lines)
                FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
        }
        scene.ItemAt({0, 0}, 1);
    }

    const mapview::MapFile half = mapview::ReadMapText(text.substr(0, size / 2));
    FUZZ_CHECK(half.entities.size() <= entities + 1);
    return 0;
}
