#include "MapView.h"

namespace buildqueue {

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
    if (ended) {
        const progress::Outcome outcome = progress.GetOutcome();
        view.state = MapState::Ended;
        view.outcome = outcome.kind;
        view.outcomeTitle = outcome.title;
        return view;
    }
    view.state = MapState::Running;
    // The newest row that runs: one whose line has ended may still wait
    // for its stream while the next runs.
    const progress::ProgressRow* running = nullptr;
    for (const progress::ProgressRow& row : progress.Rows()) {
        if (row.state == progress::RowState::Running)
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
    return view.state == MapState::NotStarted ||
           (view.state == MapState::Ended &&
            (view.outcome == progress::OutcomeKind::Failed || view.outcome == progress::OutcomeKind::Leaked));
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
        if (map.state != MapState::Ended)
            return 1;
        switch (map.outcome) {
        case progress::OutcomeKind::Succeeded:
        case progress::OutcomeKind::SucceededWithWarnings:
            break;
        case progress::OutcomeKind::Leaked:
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
