/*
 * Shows a BuildQueue as a table with one row per map and keeps it current. CreateControls makes
 * the rows once, in the queue's order, so a row number is also the index into the queue, the bars
 * and the lists of opened windows. Each Changed or AllEnded signal runs Refresh, which reads all
 * views afresh and rewrites rows, header and Stop button from them, keeping no build state of its
 * own. OpenMap leads from a row to the window of that map's session, which is made on demand and
 * reused.
 */
#include "frmMapsProgress.h"

#include "BuildQueue.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "Controls.h"
#include "General.h"
#include "LiveLogModel.h"
#include "ProgressWidgets.h"
#include "TimeText.h"
#include "frmBuildProgress.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using buildqueue::MapState;
using buildqueue::MapView;
using ui::FromLocal;

using progress::kBarSteps;

// An ended map shows the title of its outcome, and a map that was not started shows its problem as
// the reason.
QString StateText(const MapView& view)
{
    switch (view.state) {
    case MapState::Waiting:
        return QStringLiteral("waiting");
    case MapState::Running:
        return QStringLiteral("building");
    case MapState::Ended:
        return FromLocal(view.outcomeTitle);
    case MapState::NotStarted:
        return QStringLiteral("Not built: ") + FromLocal(view.problem);
    }
    return {};
}

} // namespace

frmMapsProgress::frmMapsProgress(buildqueue::BuildQueue& queue, QWidget* owner)
    : QWidget(owner, Qt::Window)
    , m_queue(queue)
{
    setObjectName(QStringLiteral("frmMapsProgress"));
    setWindowTitle(QStringLiteral("Build progress"));
    // Closing destroys the window, which also ends its connections to the queue; the queue itself
    // is only referenced and goes on.
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
    resize(760, 420);
    connect(&m_queue, &buildqueue::BuildQueue::Changed, this, &frmMapsProgress::Refresh);
    connect(&m_queue, &buildqueue::BuildQueue::AllEnded, this, &frmMapsProgress::Refresh);
    // Fills the table at once, since the queue may have moved on before the window opened and its
    // next signal may be some time away.
    Refresh();
}

frmMapsProgress::~frmMapsProgress()
{
    // The maps' windows show sessions of the queue; they go with this one.
    for (const QPointer<frmBuildProgress>& window : m_mapWindows)
        delete window.data();
}

void frmMapsProgress::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    lblTitle = progress::MakeTitleLabel(this);
    layout->addWidget(lblTitle);
    lblDetail = progress::MakeDetailLabel(this);
    layout->addWidget(lblDetail);

    lstMaps = progress::MakeRowList(this, "lstMaps", QStringLiteral("Maps"),
                                    {QStringLiteral("Map"), QStringLiteral("State"), QStringLiteral("Stage"),
                                     QStringLiteral("Phase"), QStringLiteral("Progress"), QStringLiteral("Time")},
                                    ColPhase);
    lstMaps->setColumnWidth(ColMap, 120);
    lstMaps->setColumnWidth(ColState, 190);
    lstMaps->setColumnWidth(ColStage, 60);
    lstMaps->setColumnWidth(ColProgress, 120);
    lstMaps->setColumnWidth(ColTime, 60);
    // The number of rows is fixed here. State, stage, time and bar value are left to Refresh; only
    // the map's name, which does not change, is set now.
    for (std::size_t i = 0; i < m_queue.Count(); ++i) {
        auto* item = new QTreeWidgetItem(lstMaps);
        const MapView view = m_queue.View(i);
        item->setText(ColMap, FromLocal(view.map));
        item->setToolTip(ColMap, FromLocal(view.map));
        item->setTextAlignment(ColTime, Qt::AlignRight | Qt::AlignVCenter);
        // The size is read before the new bar is added, so the bars are named prgMap0, prgMap1 and
        // so on, matching their row numbers.
        prgMaps.push_back(progress::AddRowBar(lstMaps, item, ColProgress,
                                              QStringLiteral("prgMap%1").arg(prgMaps.size()),
                                              FromLocal(view.map) + QStringLiteral(" progress")));
    }
    layout->addWidget(lstMaps, 1);
    // One empty slot per map, indexed by row. The sizes do not change afterwards, so OpenMap can
    // hold a reference to a slot and its handler can index m_mapViews later.
    m_mapWindows.resize(m_queue.Count());
    m_mapViews.resize(m_queue.Count());

    lblHint = ui::Named<QLabel>(this, "lblHint");
    lblHint->setText(QStringLiteral("Double-click a map (or press Enter) to see its stages and live log."));
    layout->addWidget(lblHint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdStop = ui::Named<QPushButton>(this, "cmdStop");
    cmdStop->setText(QStringLiteral("&Stop"));
    cmdStop->setToolTip(QStringLiteral("Ends the maps being built; the maps still waiting are not built"));
    buttons->addWidget(cmdStop);
    cmdClose = ui::Named<QPushButton>(this, "cmdClose");
    cmdClose->setText(QStringLiteral("&Close"));
    cmdClose->setToolTip(QStringLiteral("Closes this window; the build goes on"));
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);

    connect(lstMaps, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { OpenMap(lstMaps->indexOfTopLevelItem(item)); });
    // Refreshes directly after the stop, so the window does not depend on a signal from the queue
    // to show it.
    connect(cmdStop, &QPushButton::clicked, this, [this] {
        m_queue.Stop();
        Refresh();
    });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

frmBuildProgress* frmMapsProgress::OpenMap(int row)
{
    // A negative row is possible: indexOfTopLevelItem gives -1 for an item it does not find. This
    // check must come before the casts to an unsigned index.
    if (row < 0 || static_cast<std::size_t>(row) >= m_queue.Count())
        return nullptr;
    progress::BuildSession* session = m_queue.Session(static_cast<std::size_t>(row));
    if (!session)
        return nullptr;
    // A reference, so that the new window is stored in its slot. The slot is null before the first
    // opening and again after the window was destroyed; in both cases a new one is made, while a
    // window that still exists is shown again.
    QPointer<frmBuildProgress>& window = m_mapWindows[static_cast<std::size_t>(row)];
    if (!window) {
        window = new frmBuildProgress(*session, this);
        const std::size_t index = static_cast<std::size_t>(row);
        window->ShowMapName(FromLocal(m_queue.View(index).map));
        // The map's window is also the context of the connection, so the handler goes when it
        // does. The handler captures the index and not the local reference, and looks the slot up
        // when it runs.
        connect(window.data(), &frmBuildProgress::MapRequested, window.data(), [this, session, index] {
            progress::ShowSessionMap(*session, m_mapViews[index], this);
        });
    }
    // show brings back a hidden window, raise lifts a covered one and activateWindow gives it the
    // keyboard.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void frmMapsProgress::Refresh()
{
    // Taken once, so that the rows and the header below describe the same moment.
    const std::vector<MapView> views = m_queue.Views();
    for (std::size_t i = 0; i < views.size() && i < prgMaps.size(); ++i) {
        const MapView& view = views[i];
        QTreeWidgetItem* item = lstMaps->topLevelItem(static_cast<int>(i));
        const QString state = StateText(view);
        if (item->text(ColState) != state) {
            item->setText(ColState, state);
            item->setToolTip(ColState, state);
            // An empty brush returns the cell to the list's normal text colour.
            item->setForeground(ColState, buildqueue::WentWrong(view) ? QBrush(progress::LiveLogModel::ErrorColour())
                                                                       : QBrush());
        }
        item->setText(ColStage, FromLocal(view.stage));
        item->setText(ColPhase, FromLocal(view.phase));
        // The time of the whole map, all its rows added up, where the terminal's bars show the
        // time of the current stage. It is blank for a map that has not run.
        item->setText(ColTime, view.state == MapState::Waiting || view.state == MapState::NotStarted
                                   ? QString()
                                   : QString::fromStdString(progress::TimeText(view.totalSeconds)));
        QProgressBar* bar = prgMaps[i];
        // A maximum of 0 makes the range 0 to 0, which Qt draws as a busy bar; that is for a
        // running stage whose progress is unknown. A fraction of 0.5 gives half of kBarSteps, a
        // running map between stages gives 0, and an ended one that was not stopped fills the bar,
        // even if it failed or leaked.
        int maximum = kBarSteps;
        int value = 0;
        // A stopped map's bar stays where its stage was when it stopped.
        if (view.stopped && (view.state == MapState::Running || view.state == MapState::Ended))
            value = view.fraction ? static_cast<int>(*view.fraction * kBarSteps) : 0;
        else if (view.state == MapState::Running && !view.stage.empty())
            value = view.fraction ? static_cast<int>(*view.fraction * kBarSteps) : (maximum = 0);
        else if (view.state == MapState::Ended)
            value = kBarSteps;
        // The range goes first, because QProgressBar ignores a value outside its current range.
        if (bar->maximum() != maximum)
            bar->setRange(0, maximum);
        if (bar->value() != value)
            bar->setValue(value);
    }
    const int count = static_cast<int>(views.size());
    const buildqueue::MapCounts counts = buildqueue::CountMaps(views);
    const bool wrong = counts.failed + counts.leaked > 0;
    QString title;
    // Ended is asked before Stopping, so a stopped build gets its final count too. Three maps of
    // which one leaked give "2 of 3 maps built".
    if (m_queue.Ended())
        title = counts.built == count ? QStringLiteral("%1 maps built").arg(count)
                                      : QStringLiteral("%1 of %2 maps built").arg(counts.built).arg(count);
    else if (m_queue.Stopping())
        title = QStringLiteral("Stopping the build");
    else
        title = QStringLiteral("Building %1 maps").arg(count);
    lblTitle->setText(title);
    // Each map in one count, so that they add up.
    QStringList parts;
    // The first entry names std::pair to fix the type of the list, which the others then take.
    // Zero counts are left out, giving for example "1 building, 2 waiting".
    for (const auto& [number, words] : {std::pair{counts.building, "building"},
                                        {counts.waiting, "waiting"},
                                        {counts.built, "built"},
                                        {counts.failed, "failed"},
                                        {counts.leaked, "leaked"},
                                        {counts.stopped, "stopped"},
                                        {counts.notStarted, "not started"},
                                        {counts.nothing, "with nothing to build"}}) {
        if (number > 0)
            parts << QStringLiteral("%1 %2").arg(number).arg(QLatin1String(words));
    }
    lblDetail->setText(parts.join(QStringLiteral(", ")));
    QPalette palette = lblTitle->palette();
    // The error colour waits until the whole queue has ended, while a single row takes it as soon
    // as its map goes wrong. The normal colour comes from the window's palette, not from the
    // label's, which this code changes.
    palette.setColor(QPalette::WindowText, m_queue.Ended() && wrong ? progress::LiveLogModel::ErrorColour()
                                                                    : this->palette().color(QPalette::WindowText));
    lblTitle->setPalette(palette);
    cmdStop->setEnabled(!m_queue.Ended() && !m_queue.Stopping());
}
