/*
 * Condenses what is known of one map's build into a MapReport. The view gives the outcome, title
 * and time, the source path gives the mod folder, and the progress, when there is one, adds
 * warnings, stage lines and the leak. The outcome is settled before the progress is read, because
 * the leak's details are fetched only for a leaked map.
 */
#include "MapReport.h"

#include "BuildChoice.h"
#include "TextUtil.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace cli {
namespace {

// Values within 1e-9 of a whole number are written without decimals, also large ones that %g would
// put in exponent form. Others get six significant digits: 1234.5678 reads "1234.57".
std::string Coordinate(double value)
{
    char text[64];
    if (std::abs(value - std::round(value)) < 1e-9)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The mod folder of a file in <mod>/maps/, else the folder it lies in.
std::string ModOf(const std::string& source)
{
    // "baseq3/maps/box.map" gives "baseq3". For "maps/box.map" nothing is named above the maps
    // folder, so the result is "maps" itself.
    const std::filesystem::path path = std::filesystem::path(source).lexically_normal();
    const std::filesystem::path folder = path.parent_path();
    if (text::LowerCase(folder.filename().string()) == "maps" && !folder.parent_path().filename().empty())
        return folder.parent_path().filename().string();
    return folder.filename().string();
}

MapOutcome OutcomeOf(const buildqueue::MapView& view)
{
    // Decided before the outcome is looked at: for a map that didn't start, NeverStarted separates
    // one stopped while waiting from one that could not be built.
    if (view.state == buildqueue::MapState::NotStarted)
        return buildqueue::NeverStarted(view) ? MapOutcome::StoppedBeforeStart : MapOutcome::NotBuilt;
    switch (view.outcome) {
    case progress::OutcomeKind::Succeeded:
    case progress::OutcomeKind::SucceededWithWarnings:
        // Nothing ran: the last build still stands.
        if (view.buildPath == incremental::BuildPathName(incremental::BuildPath::UpToDate))
            return MapOutcome::UpToDate;
        return MapOutcome::Built;
    case progress::OutcomeKind::Leaked:
        return MapOutcome::Leaked;
    case progress::OutcomeKind::Failed:
        return MapOutcome::Failed;
    // A view whose outcome still says Running is reported as stopped, since no ending was recorded
    // for it.
    case progress::OutcomeKind::Stopped:
    case progress::OutcomeKind::Running:
        break;
    }
    return MapOutcome::Stopped;
}

} // namespace

std::string OutcomeWord(MapOutcome outcome)
{
    switch (outcome) {
    case MapOutcome::Built:
        return "built";
    case MapOutcome::Failed:
        return "failed";
    case MapOutcome::Leaked:
        return "leaked";
    case MapOutcome::NotBuilt:
        return "not built";
    case MapOutcome::Stopped:
        return "stopped";
    case MapOutcome::StoppedBeforeStart:
        return buildqueue::kStoppedBeforeStart;
    case MapOutcome::UpToDate:
        return "up to date";
    }
    // Reached only by a value outside the enum. With no default case in the switch, compilers can
    // warn when a new outcome has no word.
    return "";
}

std::string PointText(const feedback::Point3& point)
{
    return "(" + Coordinate(point.x) + " " + Coordinate(point.y) + " " + Coordinate(point.z) + ")";
}

MapReport ReportOf(const buildqueue::MapView& view, const std::string& source,
                   const progress::BuildProgress* progress, const std::string& logFile,
                   const std::string& outputFile)
{
    MapReport report;
    report.mod = ModOf(source);
    // The view's name comes first and the file's name without its extension stands in for an empty
    // one. For a map that didn't start, the name may still carry ".map", which is cut off next:
    // "box.map" becomes "box".
    report.name = view.name.empty() ? std::filesystem::path(source).stem().string() : view.name;
    if (view.state == buildqueue::MapState::NotStarted && text::EndsWithNoCase(report.name, ".map"))
        report.name = std::filesystem::path(report.name).stem().string();
    report.shown = view.map;
    report.outcome = OutcomeOf(view);
    report.buildPath = view.buildPath;
    // A map that didn't start has its reason in `problem`; the others have a title for their
    // outcome.
    report.title = view.state == buildqueue::MapState::NotStarted ? view.problem : view.outcomeTitle;
    report.seconds = view.totalSeconds;
    report.logFile = logFile;
    report.outputFile = outputFile;
    // Without progress the warnings stay 0 and the stage lines and leak details empty, whatever
    // the outcome.
    if (!progress)
        return report;
    for (const progress::ProgressRow& row : progress->Rows()) {
        // Added before the row's text is checked, so warnings count even for a row that gives no
        // line.
        report.warnings += row.warnings;
        const std::string line = progress::RowLogText(row);
        if (!line.empty())
            report.stageLines.push_back(line);
    }
    if (report.outcome == MapOutcome::Leaked) {
        const progress::Outcome outcome = progress->GetOutcome();
        report.leakPoint = outcome.leakPoint;
        report.leakDetail = outcome.detail;
    }
    return report;
}

} // namespace cli
