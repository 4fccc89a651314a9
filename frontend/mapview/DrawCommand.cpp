/*
 * Paints a map, with a leak trail if asked, into a PNG file without a window. Loading, fitting,
 * rendering and encoding follow one another, and a step that fails returns its message at once, so
 * nothing is written until the whole picture is encoded in memory.
 */
#include "DrawCommand.h"

#include "LeakTrailFile.h"
#include "LinFile.h"
#include "LoadedMap.h"
#include "MapPainter.h"
#include "MapScene.h"
#include "TextFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace mapview {

std::string DrawMapPicture(const DrawRequest& request)
{
    const std::shared_ptr<const LoadedMap> map = LoadMap(request.map);
    if (map->file.error)
        return request.map + ":" + std::to_string(map->file.error->line) + ": " + map->file.error->message;
    MapOverlay overlay;
    if (!request.lin.empty()) {
        LinFile lin = ReadLinFile(request.lin);
        if (!lin.ok)
            return request.lin + ":" + std::to_string(lin.errorLine) + ": " + lin.error;
        // A readable trail file without points is no failure: the map is drawn without a trail.
        if (!lin.points.empty()) {
            LeakTrail leak;
            leak.points = std::move(lin.points);
            leak.entity = EntityAtTrailEnd(*map, leak.points);
            overlay.leak = std::move(leak);
        }
    }
    const MapScene scene(map, request.view);
    ViewTransform view;
    view.SetViewport(request.width, request.height);
    Bounds2 bounds = scene.Bounds();
    // Merged before Fit, or a trail that runs outside the map would be cut off by the frame.
    if (overlay.leak)
        bounds.Merge(MapPainter::LeakBounds(scene, *overlay.leak));
    view.Fit(bounds, 24);
    const QImage picture = MapPainter::Render(scene, view, overlay);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        return "The picture could not be made";
    const platform::WriteResult written = platform::WriteFileAtomically(request.output, bytes.toStdString());
    if (!written.ok)
        return request.output + ": " + written.errorText;
    return {};
}

} // namespace mapview
