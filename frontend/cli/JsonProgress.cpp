/*
 * Turns changes in a map's state, and the start and end of the whole run, into JSON lines. While a
 * map is built, two views of it are compared and only the differences are written, so the caller
 * has to keep the view it last passed as the next `before`. No state is kept here. Lines about a
 * map start from the same members, set in MapLine, and the ending is written from a finished
 * MapReport instead of a view.
 */
#include "JsonProgress.h"

#include "JsonLine.h"

#include <cmath>
#include <utility>

namespace cli {
namespace {

JsonLine MapLine(const char* event, const JsonMap& map)
{
    JsonLine line;
    line.Text("event", event).Text("map", map.name).Text("mod", map.mod).Text("shown", map.shown);
    return line;
}

int Percent(const std::optional<double>& fraction)
{
    // The small addition makes up for binary rounding: 0.29 * 100 comes out just under 29 and
    // would be floored to 28. An unknown fraction gives -1, which no known one can give.
    return fraction ? static_cast<int>(std::floor(std::clamp(*fraction, 0.0, 1.0) * 100.0 + 1e-9)) : -1;
}

} // namespace

std::vector<std::string> JsonProgressLines(const JsonMap& map, const buildqueue::MapView& before,
                                           const buildqueue::MapView& now)
{
    std::vector<std::string> lines;
    // Rows are told by position: those past the old length are new. This holds as long as
    // `started` only grows between the two views.
    for (std::size_t i = before.started.size(); i < now.started.size(); ++i)
        lines.push_back(MapLine("stage", map).Text("stage", now.started[i]).Text("state", "running").Object());
    if (now.state != buildqueue::MapState::Running || now.stage.empty())
        return lines;
    // A longer list of rows counts as a new stage even when the stage's name is the same, so its
    // phase and percent are told again.
    const bool newStage = now.stage != before.stage || now.started.size() != before.started.size();
    const bool newPhase = newStage || now.phase != before.phase;
    if (newPhase && !now.phase.empty())
        lines.push_back(MapLine("phase", map).Text("stage", now.stage).Text("phase", now.phase).Object());
    const int percent = Percent(now.fraction);
    // Within a phase a line is due only when the whole percent differs: 0.401 to 0.409 gives none,
    // 0.409 to 0.41 gives "41". A new phase tells its percent even if the number is the same as
    // before.
    if (percent >= 0 && (newPhase || percent != Percent(before.fraction)))
        lines.push_back(MapLine("progress", map)
                            .Text("stage", now.stage)
                            .Text("phase", now.phase)
                            .Number("percent", static_cast<long long>(percent))
                            .Object());
    return lines;
}

std::string JsonPathLine(const JsonMap& map, const std::string& buildPath)
{
    return MapLine("path", map).Text("path", buildPath).Object();
}

std::string JsonEndLine(const MapReport& report)
{
    JsonLine line = MapLine("end", JsonMap{report.name, report.mod, report.shown});
    // Both outcomes of a map that didn't get going share the state "not started"; the outcome
    // member tells them apart.
    const bool started = report.outcome != MapOutcome::NotBuilt && report.outcome != MapOutcome::StoppedBeforeStart;
    line.Text("state", started ? "ended" : "not started")
        .Text("outcome", OutcomeWord(report.outcome))
        .Text("title", report.title)
        .TextOrNull("path", report.buildPath)
        .Number("seconds", report.seconds)
        .Number("warnings", static_cast<long long>(report.warnings));
    // Without a known point the member is left out altogether, while an empty path, log or output
    // is written as null.
    if (report.leakPoint) {
        JsonLine point;
        point.Number("x", report.leakPoint->x).Number("y", report.leakPoint->y).Number("z", report.leakPoint->z);
        line.Member("leak", point);
    }
    line.TextOrNull("log", report.logFile).TextOrNull("output", report.outputFile);
    return line.Object();
}

std::string JsonStartLine(std::size_t maps, std::size_t given, const std::string& shard)
{
    JsonLine line;
    line.Text("event", "start")
        .Number("maps", static_cast<long long>(maps))
        .Number("given", static_cast<long long>(given))
        .TextOrNull("shard", shard);
    return line.Object();
}

std::string JsonSummaryLine(const std::vector<MapReport>& maps, const std::string& junitFile, int status)
{
    // Indexed by the value of MapOutcome, which has seven. A new outcome needs a larger array here
    // and an entry in the names below, or it is counted out of bounds or not written.
    long long counts[7] = {};
    for (const MapReport& map : maps)
        ++counts[static_cast<int>(map.outcome)];
    JsonLine line;
    line.Text("event", "summary").Number("maps", static_cast<long long>(maps.size()));
    // The order here is the order of the members in the line. Outcomes that no map had are written
    // too, as 0.
    const std::pair<MapOutcome, const char*> names[] = {
        {MapOutcome::Built, "built"},           {MapOutcome::Failed, "failed"},
        {MapOutcome::Leaked, "leaked"},         {MapOutcome::NotBuilt, "not_built"},
        {MapOutcome::Stopped, "stopped"},       {MapOutcome::StoppedBeforeStart, "not_started"},
        {MapOutcome::UpToDate, "up_to_date"},
    };
    for (const auto& [outcome, name] : names)
        line.Number(name, counts[static_cast<int>(outcome)]);
    // The cast chooses the whole-number overload: an int converts equally well to long long and to
    // double, so the bare call would be ambiguous.
    line.TextOrNull("junit", junitFile).Number("status", static_cast<long long>(status));
    return line.Object();
}

} // namespace cli
