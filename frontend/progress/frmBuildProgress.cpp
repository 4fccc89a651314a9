/*
 * Shows one build session in a window that pulls its content: the session's Changed and Finished
 * signals both lead to Refresh, which reads the session again and updates the header, stage rows,
 * log and problem counts. CreateControls builds the widgets and the stage rows once, and the
 * refresh methods then mostly write only what differs from what a widget already shows. Session
 * rows, tree items and progress bars belong together by index alone. User input goes the other
 * way, as a Stop call on the session, the MapRequested signal or a copy to the clipboard.
 */
#include "frmBuildProgress.h"

#include "BuildSession.h"
#include "ChoiceStoreReport.h"
#include "Controls.h"
#ifdef ORVANE_HAVE_PACKAGE
#include "frmPackage.h"
#endif
#include "General.h"
#include "LiveLogModel.h"
#include "ProgressWidgets.h"
#include "Registry.h"
#include "TimeText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using ui::FromLocal;

using progress::kBarSteps;

} // namespace

// The controls must exist before the first Refresh, which uses them without null checks. That
// closing call fills the window at once, so one opened midway through a build or after its end
// doesn't wait for the next signal.
frmBuildProgress::frmBuildProgress(progress::BuildSession& session, QWidget* owner)
    : QWidget(owner, Qt::Window)
    , m_session(session)
{
    setObjectName(QStringLiteral("frmBuildProgress"));
    setWindowTitle(QStringLiteral("Build progress"));
    // Closing deletes the object, so the window must be created with new, and a plain pointer kept
    // elsewhere dangles afterwards. Qt drops the connections to the session along with it.
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
    resize(760, 560);
    connect(&m_session, &progress::BuildSession::Changed, this, &frmBuildProgress::Refresh);
    connect(&m_session, &progress::BuildSession::Finished, this, &frmBuildProgress::Refresh);
    Refresh();
}

frmBuildProgress::~frmBuildProgress() = default;

void frmBuildProgress::ShowMapName(const QString& name)
{
    lblMap->setText(QStringLiteral("Map: ") + name);
}

// A missing setting counts as "1", and any stored value other than "0" means open.
bool frmBuildProgress::OpenAutomatically()
{
    return registry::GetSettingValue(kOpenSetting, "1") != "0";
}

QString frmBuildProgress::TimeText(double seconds)
{
    return QString::fromStdString(progress::TimeText(seconds));
}

void frmBuildProgress::CreateControls()
{
    auto* layout = new QVBoxLayout(this);

    lblMap = ui::Named<QLabel>(this, "lblMap");
    ShowMapName(FromLocal(m_session.MapName()));
    layout->addWidget(lblMap);
    lblTitle = progress::MakeTitleLabel(this);
    layout->addWidget(lblTitle);
    lblDetail = progress::MakeDetailLabel(this);
    layout->addWidget(lblDetail);
    lblPath = ui::Named<QLabel>(this, "lblPath");
    lblPath->setAccessibleName(QStringLiteral("Build path"));
    lblPath->setVisible(false);
    layout->addWidget(lblPath);

    lstStages = progress::MakeRowList(this, "lstStages", QStringLiteral("Stages"),
                                      {QStringLiteral("Stage"), QStringLiteral("State"), QStringLiteral("Phase"),
                                       QStringLiteral("Progress"), QStringLiteral("Time"),
                                       QStringLiteral("Last build")},
                                      ColPhase);
    lstStages->setColumnWidth(ColStage, 150);
    lstStages->setColumnWidth(ColState, 150);
    lstStages->setColumnWidth(ColProgress, 140);
    lstStages->setColumnWidth(ColTime, 70);
    lstStages->setColumnWidth(ColLastBuild, 80);
    // Rows are added only here. Each new item goes to the end of lstStages and its bar to the end
    // of prgStages, so index i means the same stage in both and in Rows(), which RefreshRows
    // relies on.
    for (const progress::ProgressRow& row : m_session.Progress().Rows()) {
        auto* item = new QTreeWidgetItem(lstStages);
        item->setText(ColStage, FromLocal(row.name));
        item->setToolTip(ColStage, FromLocal(row.name));
        item->setTextAlignment(ColTime, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(ColLastBuild, Qt::AlignRight | Qt::AlignVCenter);
        // The size is read before the bar is added, so it is the row's own index: the first bar is
        // named prgStage0.
        prgStages.push_back(progress::AddRowBar(lstStages, item, ColProgress,
                                                QStringLiteral("prgStage%1").arg(prgStages.size()),
                                                FromLocal(row.name) + QStringLiteral(" progress")));
    }
    // An empty list has no row to measure, so the font's height with a small margin stands in.
    const int rowHeight = lstStages->sizeHintForRow(0) > 0 ? lstStages->sizeHintForRow(0) : fontMetrics().height() + 6;
    const int rows = std::max<int>(static_cast<int>(prgStages.size()), 3);
    // The list may shrink to 8 rows at most and grow to 4 at least. One stage counts as 3 rows and
    // gives a height of 3 to 4 rows; 12 stages give 8 to 12, with scrolling below the full height.
    lstStages->setMinimumHeight(lstStages->header()->sizeHint().height() + rowHeight * std::min(rows, 8) + 6);
    lstStages->setMaximumHeight(lstStages->header()->sizeHint().height() + rowHeight * std::max(rows, 4) + 6);
    layout->addWidget(lstStages);

    auto* logBar = new QHBoxLayout;
    lblLog = ui::Named<QLabel>(this, "lblLog");
    lblLog->setText(QStringLiteral("&Live log"));
    logBar->addWidget(lblLog);
    logBar->addStretch(1);
    chkWarningsOnly = ui::Named<QCheckBox>(this, "chkWarningsOnly");
    chkWarningsOnly->setText(QStringLiteral("&Warnings and errors only"));
    logBar->addWidget(chkWarningsOnly);
    layout->addLayout(logBar);

    m_logModel = new progress::LiveLogModel(m_session.Log(), this);
    lstLog = ui::Named<QListView>(this, "lstLog");
    lstLog->setAccessibleName(QStringLiteral("Live log"));
    lstLog->setModel(m_logModel);
    // Lets the view measure one line instead of all of them, which keeps a long log quick to lay
    // out.
    lstLog->setUniformItemSizes(true);
    lstLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Sends the list's key presses through eventFilter before the list handles them itself.
    lstLog->installEventFilter(this);
    // A label can't take the focus, so its Alt+L shortcut works only by passing the focus to a
    // buddy.
    lblLog->setBuddy(lstLog);
    layout->addWidget(lstLog, 1);

    lblHint = ui::Named<QLabel>(this, "lblHint");
    lblHint->setText(QStringLiteral("Double-click a line that names an entity and a brush to copy their numbers."));
    layout->addWidget(lblHint);

    auto* buttons = new QHBoxLayout;
    chkOpenAutomatically = ui::Named<QCheckBox>(this, "chkOpenAutomatically");
    chkOpenAutomatically->setText(QStringLiteral("&Open this window when a build with logging starts"));
    // Set before the toggled signal is connected below, so showing the stored choice doesn't store
    // it again.
    chkOpenAutomatically->setChecked(OpenAutomatically());
    chkOpenAutomatically->setToolTip(QStringLiteral("A build that fails or leaks opens this window at its end "
                                                    "all the same, with logging or without."));
    buttons->addWidget(chkOpenAutomatically);
    buttons->addStretch(1);
    lblProblems = ui::Named<QLabel>(this, "lblProblems");
    buttons->addWidget(lblProblems);
    cmdMap = ui::Named<QPushButton>(this, "cmdMap");
    cmdMap->setText(QStringLiteral("Show &map"));
    cmdMap->setToolTip(QStringLiteral("Draws the map with the leak and the places of the problems, beside their list"));
    buttons->addWidget(cmdMap);
    // After a build that succeeded: the map's release package.
    cmdPackage = ui::Named<QPushButton>(this, "cmdPackage");
    cmdPackage->setText(QStringLiteral("Package for &release..."));
    cmdPackage->setToolTip(QStringLiteral("Writes the .pk3 players install: the map, its bots' areas and the files "
                                          "it uses that the base game doesn't ship"));
    // Hidden until Refresh finds a successful build. Without ORVANE_HAVE_PACKAGE nothing here
    // shows it again, and its click isn't connected either.
    cmdPackage->setVisible(false);
    buttons->addWidget(cmdPackage);
    cmdStop = ui::Named<QPushButton>(this, "cmdStop");
    cmdStop->setText(QStringLiteral("&Stop"));
    cmdStop->setToolTip(QStringLiteral("Ends the running stage and every later line of the batch file"));
    buttons->addWidget(cmdStop);
    cmdClose = ui::Named<QPushButton>(this, "cmdClose");
    cmdClose->setText(QStringLiteral("&Close"));
    cmdClose->setToolTip(QStringLiteral("Closes this window; the build goes on"));
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);

    connect(chkWarningsOnly, &QCheckBox::toggled, this, [this](bool on) {
        // The filter changes which lines the list holds, so the old scroll position means little
        // and the view goes to the newest line.
        m_logModel->SetFlaggedOnly(on);
        lstLog->scrollToBottom();
    });
    connect(chkOpenAutomatically, &QCheckBox::toggled, this, [this](bool on) {
        ui::ReportChoiceNotStored(this, registry::SaveSettingValue(kOpenSetting, on ? "1" : "0"),
                                  QStringLiteral("Your choice applies until Orvane ends, but it could not be stored."));
    });
    connect(lstLog, &QListView::doubleClicked, this, [this](const QModelIndex& index) { CopySelection(index.row()); });
    connect(cmdStop, &QPushButton::clicked, this, [this] {
        m_session.Stop();
        // Shows the session's new state right after the click instead of at its next signal.
        Refresh();
    });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdMap, &QPushButton::clicked, this, &frmBuildProgress::MapRequested);
#ifdef ORVANE_HAVE_PACKAGE
    // The map path is read at the click, not when the window is built.
    connect(cmdPackage, &QPushButton::clicked, this, [this] { frmPackage::Open(m_session.MapPath(), this); });
#endif
    // Unlike QDialog, a plain QWidget doesn't close on Escape by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// Runs for every session signal, so each part must be cheap when nothing has changed, and calling
// it repeatedly must do no harm.
void frmBuildProgress::Refresh()
{
    RefreshHeader();
    RefreshRows();
    RefreshLog();
    RefreshProblems();
    cmdStop->setEnabled(m_session.CanStop());
    // The outcome is asked for only once the session has ended; until then Running stands in,
    // which keeps the package button hidden.
    const progress::OutcomeKind outcome =
        m_session.Ended() ? m_session.Progress().GetOutcome().kind : progress::OutcomeKind::Running;
#ifdef ORVANE_HAVE_PACKAGE
    // A leaked, failed or stopped build doesn't get the button, nor does a session without a map
    // path.
    cmdPackage->setVisible(!m_session.MapPath().empty() && (outcome == progress::OutcomeKind::Succeeded ||
                                                           outcome == progress::OutcomeKind::SucceededWithWarnings));
#else
    (void)outcome;
#endif
}

// The map button and the problem count appear together, and only while the session has a map.
void frmBuildProgress::RefreshProblems()
{
    const bool map = m_session.Map() != nullptr;
    cmdMap->setVisible(map);
    lblProblems->setVisible(map);
    if (!map)
        return;
    const mapview::ProblemList& problems = m_session.Progress().Problems();
    // One error and three warnings read "1 error, 3 warnings"; a zero beside a count takes the
    // plural, as in "0 errors, 1 warning".
    auto count = [](std::size_t n, const char* word) {
        return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? "" : "s");
    };
    const std::size_t errors = problems.Count(mapview::Severity::Error);
    const std::size_t warnings = problems.Count(mapview::Severity::Warning);
    const QString text = errors + warnings == 0
                             ? QStringLiteral("No problems")
                             : count(errors, "error") + QStringLiteral(", ") + count(warnings, "warning");
    if (lblProblems->text() != text)
        lblProblems->setText(text);
}

// Chooses between three situations in a fixed order: ended, stopping, running. Ended comes first
// because a stopped build that has ended must show its outcome, not that it is still stopping.
void frmBuildProgress::RefreshHeader()
{
    const progress::BuildProgress& model = m_session.Progress();
    QString title;
    QString detail;
    // Stays invalid unless the outcome calls for a colour, which further down means the window's
    // normal text colour.
    QColor colour;
    if (m_session.Ended()) {
        const progress::Outcome outcome = model.GetOutcome();
        title = FromLocal(outcome.title);
        detail = FromLocal(outcome.detail);
        // The first failed row replaces the general detail with its name and error. If that row
        // has no error text, the search still ends there and the outcome's own detail stays.
        if (outcome.kind == progress::OutcomeKind::Failed) {
            for (const progress::ProgressRow& row : model.Rows()) {
                if (row.state == progress::RowState::Failed) {
                    if (!row.error.empty())
                        detail = FromLocal(row.name + ": " + row.error);
                    break;
                }
            }
        }
        if (outcome.kind == progress::OutcomeKind::Failed || outcome.kind == progress::OutcomeKind::Leaked)
            colour = progress::LiveLogModel::ErrorColour();
        else if (outcome.kind == progress::OutcomeKind::SucceededWithWarnings)
            colour = progress::LiveLogModel::WarningColour();
    } else if (model.Stopped()) {
        title = QStringLiteral("Stopping the build");
        detail = m_session.Ending() ? QStringLiteral("Ending the programs of the build")
                                    : QStringLiteral("Waiting for the batch runner to end");
    } else {
        title = QStringLiteral("Building");
        const int current = model.CurrentRow();
        // Tested before the current row, so a build waiting for a key says so even if a row counts
        // as current.
        if (model.Pausing()) {
            detail = QStringLiteral("Waiting for a key in the terminal window (Pause)");
        } else if (current >= 0) {
            const progress::ProgressRow& row = model.Rows()[static_cast<std::size_t>(current)];
            detail = QStringLiteral("Running ") + FromLocal(row.name);
            if (!row.phase.empty())
                detail += QStringLiteral(": ") + FromLocal(row.phase);
        } else {
            detail = QStringLiteral("Starting");
        }
        // Replaces whichever detail was chosen above, the running stage included.
        if (m_session.RunnerSilent())
            detail = QStringLiteral("The batch runner has not reported back, so only the compiler's feedback "
                                    "moves the rows.");
    }
    const QString path = FromLocal(m_session.BuildPathText());
    if (lblPath->text() != path)
        lblPath->setText(path);
    lblPath->setVisible(!path.isEmpty());
    if (lblTitle->text() != title)
        lblTitle->setText(title);
    if (lblDetail->text() != detail)
        lblDetail->setText(detail);
    lblDetail->setVisible(!detail.isEmpty());
    QPalette palette = lblTitle->palette();
    // The window's colour is set explicitly when there is none for the outcome, since the label's
    // palette may still hold an earlier one. The local variable hides QWidget::palette(), hence
    // the this->.
    palette.setColor(QPalette::WindowText, colour.isValid() ? colour : this->palette().color(QPalette::WindowText));
    lblTitle->setPalette(palette);
}

void frmBuildProgress::RefreshRows()
{
    const std::vector<progress::ProgressRow>& rows = m_session.Progress().Rows();
    // Bounded by both sizes, because the bars were created from the rows that existed at
    // construction.
    for (std::size_t i = 0; i < rows.size() && i < prgStages.size(); ++i) {
        const progress::ProgressRow& row = rows[i];
        QTreeWidgetItem* item = lstStages->topLevelItem(static_cast<int>(i));
        const QString state = FromLocal(progress::RowStateText(row));
        // The colour is renewed only when the text changes, so two states with different colours
        // must also have different texts.
        if (item->text(ColState) != state) {
            item->setText(ColState, state);
            QBrush brush;
            if (row.state == progress::RowState::Failed || row.state == progress::RowState::Leaked)
                brush = QBrush(progress::LiveLogModel::ErrorColour());
            else if (row.state == progress::RowState::DoneWithWarnings)
                brush = QBrush(progress::LiveLogModel::WarningColour());
            // For the remaining states the brush is empty, which removes a colour set earlier.
            item->setForeground(ColState, brush);
        }
        const QString phase = FromLocal(row.phase);
        if (item->text(ColPhase) != phase) {
            item->setText(ColPhase, phase);
            item->setToolTip(ColPhase, phase);
        }
        // What made it fail, or the note behind a warning of its own.
        const QString error = FromLocal(row.error.empty() ? row.note : row.error);
        if (item->toolTip(ColState) != error)
            item->setToolTip(ColState, error);
        const QString time = row.seconds ? TimeText(*row.seconds) : QString();
        if (item->text(ColTime) != time)
            item->setText(ColTime, time);
        const QString last = row.previousSeconds ? TimeText(*row.previousSeconds) : QString();
        if (item->text(ColLastBuild) != last)
            item->setText(ColLastBuild, last);

        QProgressBar* bar = prgStages[i];
        // The defaults describe an empty bar with its text shown; each state changes only what
        // differs. A running row at fraction 0.5 gets half of kBarSteps, while one without a
        // fraction gets the range 0 to 0, which Qt draws as a busy bar.
        int maximum = kBarSteps;
        int value = 0;
        bool text = true;
        switch (row.state) {
        case progress::RowState::Waiting:
        case progress::RowState::Skipped:
        case progress::RowState::NotStarted:
            text = false;
            break;
        case progress::RowState::Running:
            if (row.fraction)
                value = static_cast<int>(*row.fraction * kBarSteps);
            else
                maximum = value = 0; // no dots in this phase: busy
            break;
        case progress::RowState::Done:
        case progress::RowState::DoneWithWarnings:
        case progress::RowState::Leaked:
            value = kBarSteps;
            break;
        case progress::RowState::Failed:
        case progress::RowState::Stopped:
            // The bar stays where the stage broke off, and without a known fraction it is empty
            // and shows no text.
            value = row.fraction ? static_cast<int>(*row.fraction * kBarSteps) : 0;
            text = row.fraction.has_value();
            break;
        }
        // The range goes first: QProgressBar ignores a value outside its range, and setRange
        // resets a value the new range excludes. The value is therefore compared only afterwards.
        if (bar->maximum() != maximum)
            bar->setRange(0, maximum);
        if (bar->value() != value)
            bar->setValue(value);
        if (bar->isTextVisible() != (text && maximum > 0))
            bar->setTextVisible(text && maximum > 0);
    }
}

void frmBuildProgress::RefreshLog()
{
    QScrollBar* scroll = lstLog->verticalScrollBar();
    // Must be read before Sync, since new lines raise the maximum and a view at the end would no
    // longer look like it. A reader who has scrolled up keeps the place.
    const bool atEnd = scroll->value() >= scroll->maximum();
    m_logModel->Sync();
    if (atEnd)
        lstLog->scrollToBottom();
}

// The row comes from a double-click or from the current index, which gives -1 when no line is
// current. A null line or an empty selection text leaves the clipboard and the hint as they were.
void frmBuildProgress::CopySelection(int row)
{
    const progress::LogLine* line = m_logModel->Line(row);
    if (!line)
        return;
    const std::string text = progress::LiveLog::SelectionText(*line);
    if (text.empty())
        return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    lblHint->setText(QStringLiteral("Copied to the clipboard: ") + QString::fromStdString(text));
}

void frmBuildProgress::CopyLines()
{
    QModelIndexList rows = lstLog->selectionModel()->selectedRows();
    // The selection model doesn't promise rows in list order; sorting makes lines picked as 7 then
    // 3 copy as 3, 7.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows)
        lines << index.data(Qt::DisplayRole).toString();
    // Each copied line ends in a line feed, the last one too, and an empty selection keeps the
    // clipboard's content.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Returning true keeps the key from the list. That matters for Copy, where the view's own handling
// would take only the current line instead of the whole selection.
bool frmBuildProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstLog && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            CopySelection(lstLog->currentIndex().row());
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            CopyLines();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
