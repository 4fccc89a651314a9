#include "OutputNotes.h"

namespace progress {

bool BspcRan(const std::vector<ProgressRow>& rows)
{
    for (const ProgressRow& row : rows) {
        if (row.kind != build::PlanRowKind::Stage || row.stage != build::Stage::Bspc)
            continue;
        if (row.state != RowState::Waiting && row.state != RowState::Skipped && row.state != RowState::NotStarted)
            return true;
    }
    return false;
}

std::optional<std::string> StaleBotAreasNote(const OutputFiles& files, bool bspcRan, const std::string& mapName)
{
    if (bspcRan || !mapview::LinWrittenBetween(files.bspBefore, files.bspAfter) || !files.aasAfter.exists)
        return std::nullopt;
    // An .aas written while the build ran is not the one from before (some
    // line of the user's own may have made it): only one older than the
    // new .bsp is out of date.
    if (mapview::LinWrittenBetween(files.aasBefore, files.aasAfter) && files.aasAfter.modified >= files.bspAfter.modified)
        return std::nullopt;
    return "The bots' areas are out of date: BSPC did not run, and " + mapName + ".aas is older than " + mapName +
           ".bsp";
}

} // namespace progress
