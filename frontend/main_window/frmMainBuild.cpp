// The main window's Build: the build's choices read once, its path chosen
// from the map's record (the map read beside the window), the batch file of
// the plan that path runs written and started in a terminal, and the record
// kept or forgotten when the build ends. Kept apart from frmMain.cpp, which
// lays out and runs the rest of the window.
#include "frmMain.h"

#include "BuildLogListener.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "ChoiceRecord.h"
#include "Controls.h"
#include "IncrementalBuild.h"
#include "MapEntry.h"
#include "Registry.h"
#include "frmBuildProgress.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

#include <memory>

namespace {

using ui::FromLocal;

} // namespace

void frmMain::StartBuild(bool play, bool fully)
{
    // One build's path at a time is chosen; the keys repeat.
    if (m_choosingPath)
        return;
    // The build's choices, read once: every step below takes them from here.
    build::ChoiceRecord choices = build::ReadChoiceRecord(ReadCommandContext());
    // Before anything is touched: the listener (which would cut the
    // connection of a build still running), the last log, the batch file.
    if (const std::optional<std::string> nothing = build::NothingToBuild(choices)) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Build"), FromLocal(*nothing), QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("NothingToBuildBox"));
        box.exec();
        return;
    }
    choices.context.window.playAfterBuild = choices.context.window.playAfterBuild || play;
    const bool onlyWhatChanged = !fully && chkOnlyWhatChanged->isChecked();
    auto path = std::make_shared<incremental::IncrementalBuild>(
        choices, onlyWhatChanged ? incremental::IncrementalMode::OnlyWhatChanged : incremental::IncrementalMode::Full,
        incremental::RecordsFolder());
    if (!path->NeedsDecision()) {
        path->ReadContentAside();
        RunChosenBuild(choices, path);
        return;
    }
    // The map is read and compared beside the window, which answers at
    // once; the build starts when its path is known.
    m_choosingPath = true;
    lblStatus->setText(QStringLiteral("Comparing the map with its last build"));
    // The answer goes through the application, which outlives the window:
    // a window closed meanwhile is simply not built for.
    const QPointer<frmMain> window(this);
    QThreadPool::globalInstance()->start([window, choices, path] {
        path->Decide();
        QMetaObject::invokeMethod(
            qApp,
            [window, choices, path] {
                if (!window)
                    return;
                window->m_choosingPath = false;
                window->RunChosenBuild(choices, path);
            },
            Qt::QueuedConnection);
    });
}

void frmMain::RunChosenBuild(build::ChoiceRecord choices, const std::shared_ptr<incremental::IncrementalBuild>& path)
{
    const build::CommandContext& context = choices.context;
    build::Result<std::string> mapName = build::MapName(context.window.entry, context.separator);
    if (path->UpToDate() && mapName) {
        // Nothing runs: the listener, the last build's log and batch file
        // stay as they are; the rows say why.
        build::Result<build::BuildPlan> full = build::MakeBuildPlan(choices, 0);
        if (full) {
            progress::BuildSession* session = m_builds->Prepare();
            if (choices.context.window.playAfterBuild)
                PlayWhenBuilt(*session, choices.context);
            m_builds->Begin(session, build::BatchPlanOfPlan(path->Apply(std::move(*full))), *mapName, false,
                            chkUseLogging->isChecked() && frmBuildProgress::OpenAutomatically());
            m_newest = NewestBuild::Window;
            session->NoteBuildPath(path->Reason());
            connect(session, &progress::BuildSession::Finished, this, [path] { path->Ended(true); });
            session->EndWithoutRunner("Up to date");
            return;
        }
    }
    LogPort = 0;
    // 0 without logging, else the port listened on or -1 when none was free.
    int listenerPort = 0;
    const bool logging = chkUseLogging->isChecked();
    if (logging) {
        m_listenerTooltip.clear();
        lblStatus->setToolTip(QString());
        // The new listener cuts the connection being served; that tells
        // nothing of how the compiler on the other end fared.
        m_builds->DetachStream();
        m_listenerEnded = false;
        build::Result<int> started = m_buildLog->StartListen(registry::GetSettingValue("Port", ""),
                                                             registry::GetSettingValue("AutoIncrement", "1"));
        if (!started) {
            ShowCommandError(QStringLiteral("cmdBuild"), started.error().number, started.error().description);
            return;
        }
        listenerPort = *started;
    }
    // Every build reports back through its own channel, logging or not: the
    // batch runner tells when each line starts and ends and asks before each.
    progress::BuildSession* session = m_builds->Prepare();
    session->SetStopAtLeak(chkStopAtLeak->isChecked());
    if (choices.context.window.playAfterBuild)
        PlayWhenBuilt(*session, choices.context);
    // The leak trail file beside the map is noted before anything runs: one
    // written during the build tells of a leak, stream or not.
    if (context.window.kind == build::BuildKind::Full)
        session->WatchMap(GetFullPath());
    build::BuildCommandResult result = build::RunBuild(
        choices, listenerPort, m_madeBatchList,
        [session](const std::string& commandLine) { return platform::StartProgram(commandLine, session->Environment()); },
        [path](build::BuildPlan full) { return path->Apply(std::move(full)); });
    if (result.playEnabled && result.plan && mapName) {
        m_builds->Begin(session, *result.plan, *mapName, logging,
                        logging && frmBuildProgress::OpenAutomatically());
        m_newest = NewestBuild::Window;
        if (result.logFile)
            session->SetLogFile(result.logFile->path);
        session->NoteBuildPath(path->Reason(), path->Compared());
        // The record follows the build's end: kept after a success, else
        // forgotten so the next build is full.
        connect(session, &progress::BuildSession::Finished, this, [path, session] {
            const progress::OutcomeKind kind = session->Progress().GetOutcome().kind;
            path->Ended(kind == progress::OutcomeKind::Succeeded || kind == progress::OutcomeKind::SucceededWithWarnings);
        });
        // The map is read and checked beside the window, which answers at
        // once; what the checks find joins the build's problems, and the
        // build goes ahead.
        session->ReadMap();
    } else {
        m_builds->Discard(session);
        path->Ended(false);
        // No build of this listener's runs: the port is not held for one.
        if (logging) {
            m_listenerEnded = true;
            m_buildLog->StopListening();
        }
    }
    LogPort = result.logPort;
    if (result.logFile) {
        m_buildLog->SetLogFile(result.logFile->path);
        ShowLogFile(result.logFile->path, result.logFile->name);
    }
    if (result.makeBatchError)
        ShowCommandError(QStringLiteral("MakeBatch"), result.makeBatchError->number, result.makeBatchError->description);
    if (result.error)
        ShowCommandError(QStringLiteral("cmdBuild"), result.error->number, result.error->description);
    if (result.playEnabled)
        cmdPlay->setEnabled(true);
}
