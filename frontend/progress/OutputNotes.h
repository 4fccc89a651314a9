#pragma once

#include "BuildProgress.h"
#include "LeakTrailFile.h"

#include <optional>
#include <string>

// What the outcome of a build says of the compiled map's files besides how
// its rows ended.
namespace progress {

// The .bsp and the .aas beside a map, each as it was before the build and
// as the build left it.
struct OutputFiles {
    mapview::LinFileState bspBefore;
    mapview::LinFileState bspAfter;
    mapview::LinFileState aasBefore;
    mapview::LinFileState aasAfter;
};

// The build's BSPC row ran (whatever came of it); false when the plan has
// none or it was skipped or never started.
bool BspcRan(const std::vector<ProgressRow>& rows);

// The build wrote a new .bsp, BSPC did not run, and the map's .aas from
// before is still there, so the bots would move by the areas of the map as
// it was: "The bots' areas are out of date: BSPC did not run, and box.aas
// is older than box.bsp". Nothing otherwise.
std::optional<std::string> StaleBotAreasNote(const OutputFiles& files, bool bspcRan, const std::string& mapName);

} // namespace progress
