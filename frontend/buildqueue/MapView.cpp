/*
 * Boils the progress of a build down to a plain MapView and answers questions about such views:
 * whether a map built or went wrong, how many came to what, and which exit status they add up to.
 * ViewOf and NotStartedView fill the views; the other functions only read them, so their answers
 * rest on the state, outcome, problem and nothingToBuild fields agreeing. Nothing is kept between
 * calls.
 */
#include "MapView.h"

namespace buildqueue {

// Fills only what the progress can tell: name, problem, nothingToBuild and buildPath keep their
// defaults.
MapView ViewOf(std::string map, const progress::BuildProgress& progress, bool ended)
{
    MapView view;
    view.map = std::move(map);
    for (const progress::ProgressRow& row : progress.Rows()) {
        view.totalSeconds += row.seconds.value_or(0.0);
        // A row has a time once it has started.
        if (row.seconds)
            view.started.push_back(row.name);
    }
    view.stopped = progress.Stopped();
    // Until the build has ended, outcome stays at its default, Running, and outcomeTitle stays
    // empty.
    if (ended) {
        const progress::Outcome outcome = progress.GetOutcome();
        view.state = MapState::Ended;
        view.outcome = outcome.kind;
        // A success's note on its outputs goes wherever its title goes.
        const bool succeeded = outcome.kind == progress::OutcomeKind::Succeeded ||
                               outcome.kind == progress::OutcomeKind::SucceededWithWarnings;
        view.outcomeTitle = succeeded ? outcome.Text() : outcome.title;
    } else {
        view.state = MapState::Running;
    }
    // A build that ended by itself returns with stage and phase empty, fraction unset and seconds
    // 0; its totalSeconds is already summed.
    if (ended && !view.stopped)
        return view;
    // The newest row that runs: one whose line has ended may still wait
    // for its stream while the next runs. Once stopped, the row that ran
    // then, so its progress stays where it stopped.
    const progress::RowState wanted = view.stopped ? progress::RowState::Stopped : progress::RowState::Running;
    const progress::ProgressRow* running = nullptr;
    // There is no break, so the last match wins: with BSP and LIGHT both Running, in that order,
    // LIGHT is shown.
    for (const progress::ProgressRow& row : progress.Rows()) {
        if (row.state == wanted)
            running = &row;
    }
    if (running) {
        const progress::ProgressRow& row = *running;
        view.stage = row.name;
        view.phase = row.phase;
        view.fraction = row.fraction;
        view.seconds = row.seconds.value_or(0.0);
    }
    return view;
}

bool BuiltWell(const MapView& view)
{
    return view.state == MapState::Ended && (view.outcome == progress::OutcomeKind::Succeeded ||
                                             view.outcome == progress::OutcomeKind::SucceededWithWarnings);
}

bool WentWrong(const MapView& view)
{
    return (view.state == MapState::NotStarted && !NeverStarted(view) && !view.nothingToBuild) ||
           (view.state == MapState::Ended &&
            (view.outcome == progress::OutcomeKind::Failed || view.outcome == progress::OutcomeKind::Leaked));
}

bool NeverStarted(const MapView& view)
{
    // The problem's text is what marks this case, so a view with any other wording counts as
    // failed and as gone wrong.
    return view.state == MapState::NotStarted && view.problem == kStoppedBeforeStart;
}

MapCounts CountMaps(const std::vector<MapView>& maps)
{
    MapCounts counts;
    for (const MapView& map : maps) {
        switch (map.state) {
        case MapState::Waiting:
            ++counts.waiting;
            break;
        case MapState::Running:
            ++counts.building;
            break;
        case MapState::NotStarted:
            // The increment applies to whichever counter the conditions pick. nothingToBuild is
            // tested first, so it wins even over a map stopped before it started.
            ++(map.nothingToBuild ? counts.nothing : NeverStarted(map) ? counts.notStarted : counts.failed);
            break;
        case MapState::Ended:
            switch (map.outcome) {
            case progress::OutcomeKind::Succeeded:
            case progress::OutcomeKind::SucceededWithWarnings:
                ++counts.built;
                break;
            case progress::OutcomeKind::Leaked:
                ++counts.leaked;
                break;
            case progress::OutcomeKind::Stopped:
                ++counts.stopped;
                break;
            // An ended map whose outcome is still Running counts as failed, which keeps the counts
            // adding up to the maps.
            case progress::OutcomeKind::Running:
            case progress::OutcomeKind::Failed:
                ++counts.failed;
                break;
            }
            break;
        }
    }
    return counts;
}

MapView NotStartedView(std::string map, std::string problem)
{
    MapView view;
    view.map = std::move(map);
    view.state = MapState::NotStarted;
    view.problem = std::move(problem);
    return view;
}

int ExitStatus(const std::vector<MapView>& maps, int stoppedBySignal)
{
    if (stoppedBySignal > 0)
        return 128 + stoppedBySignal;
    bool leaked = false;
    for (const MapView& map : maps) {
        // This takes in waiting and running maps, and those with nothing to build.
        if (map.state != MapState::Ended)
            return 1;
        switch (map.outcome) {
        case progress::OutcomeKind::Succeeded:
        case progress::OutcomeKind::SucceededWithWarnings:
            break;
        case progress::OutcomeKind::Leaked:
            // Only noted, as a later map may still fail: leaked then failed gives 1, leaked then
            // succeeded gives 2.
            leaked = true;
            break;
        case progress::OutcomeKind::Running:
        case progress::OutcomeKind::Failed:
        case progress::OutcomeKind::Stopped:
            return 1;
        }
    }
    return leaked ? 2 : 0;
}

} // namespace buildqueue
