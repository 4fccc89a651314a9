// Faults met by Orvane while it runs, through its main window: folders and
// files that stop taking writes, a log folder that goes during a build,
// clients of the feedback port that misbehave, and a game folder that can't
// be walked whole. In each, nothing that could be kept is lost, the user is
// told what failed, and the window keeps working.

#include "OrvaneScene.h"

#include "BuildSessions.h"
#include "ChoiceStoreReport.h"
#include "DeniedPath.h"
#include "FeedbackFrames.h"
#include "Flood.h"
#include "ModalWatch.h"
#include "OpenInTextEditor.h"
#include "ProcessResources.h"
#include "ProgressWait.h"
#include "QtNotificationChannel.h"
#include "frmBuildOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <sys/resource.h>

namespace fs = std::filesystem;
using faults::OrvaneScene;
using testsupport::DeniedPath;
using testsupport::ReadFile;

using testsupport::Frame;

namespace {

using BoxAnswer = std::unique_ptr<testsupport::ModalAnswer<QMessageBox>>;

// Answers the next `count` message boxes with OK, one after the other, and
// records them, while the object lives.
[[nodiscard]] BoxAnswer AnswerMessageBoxes(QList<testsupport::ShownMessage>* boxes, int count)
{
    return std::make_unique<testsupport::ModalAnswer<QMessageBox>>(testsupport::RecordAndPress(boxes),
                                                                  testsupport::ModalOptions().Count(count));
}

// The error number of a command's message box text "Error in NAME:\r\n#N: ..."
// when the description after it holds the system's text for N; else 0.
int ErrorNumberOf(const QString& name, const QString& text)
{
    const QRegularExpression form(QStringLiteral("^Error in %1:\\r\\n#(\\d+): (.+)$").arg(name),
                                  QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return 0;
    const int number = match.captured(1).toInt();
    return match.captured(2).contains(QString::fromLocal8Bit(std::strerror(number))) ? number : 0;
}

const std::string kOpening = Frame(testsupport::kFeedbackHeader);

// Processor time this process has used, in seconds.
double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// True once the far end has closed the client's connection.
bool ClosedByFarEnd(int client)
{
    pollfd probe{client, POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

class OrvaneFaultsTest : public QObject {
    Q_OBJECT

private:
    // As in the program: socket events come through the Qt event loop.
    net::QtNotificationChannel m_channel;
    std::unique_ptr<OrvaneScene> m_scene;

    // Clicks Build and waits for the build's outcome in the status.
    static bool BuildAndWait(frmMain& w, int timeoutMs = 20000)
    {
        QSignalSpy ended(&w.Builds(), &progress::BuildSessions::LatestEnded);
        QTest::mouseClick(w.cmdBuild, Qt::LeftButton);
        return ended.wait(timeoutMs) || !ended.isEmpty();
    }

    // The options dialog the main window opened, once it is shown and
    // active; null when it did not come.
    static frmBuildOptions* ShownOptionsDialog() { return testsupport::WaitForModal<frmBuildOptions>(); }

    // Runs the BSP line of the batch file by hand, as the compiler run of
    // another build would: it streams its feedback to the listener's port.
    std::string RunCompiler() const
    {
        const testsupport::RunOutput run = testsupport::RunProgram(
            {(m_scene->Bin() / "q3map2-standin").string(), "-fs_basepath", m_scene->Game().string(), "-connect",
             "127.0.0.1:" + std::to_string(m_scene->Port()), (m_scene->Game() / "baseq3/maps/box.map").string()});
        return run.finished ? run.output : std::string();
    }

private slots:
    void init()
    {
        m_scene = std::make_unique<OrvaneScene>();
        viewer::SetTextEditorOpener({});
        ui::ForgetChoiceNotStoredReport();
    }

    void cleanup()
    {
        viewer::SetTextEditorOpener({});
        qunsetenv("Q3MAP2_STANDIN_MODE");
        qunsetenv("Q3MAP2_STANDIN_STEP_MS");
        QTRY_VERIFY(!QApplication::activeModalWidget());
        m_scene.reset();
    }

    // The program folder stops taking writes while Orvane runs: Build and
    // View .Bat say that the batch file couldn't be written, the one written
    // before stays as it was, and once the folder takes writes again the
    // same window builds.
    void programFolderThatTurnsReadOnly_data()
    {
        QTest::addColumn<unsigned>("ways");
        QTest::newRow("immutable") << unsigned(DeniedPath::kImmutable);
        QTest::newRow("read-only mount") << unsigned(DeniedPath::kReadOnlyMount);
        QTest::newRow("permission bits") << unsigned(DeniedPath::kBitsWithoutCapabilities);
    }

    void programFolderThatTurnsReadOnly()
    {
        QFETCH(unsigned, ways);
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QStringList opened;
        viewer::SetTextEditorOpener([&opened](const QString& path, QWidget*) {
            opened << path;
            return platform::StartResult{true, 0, {}};
        });
        QTest::mouseClick(w->cmdOpen, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        const fs::path batch = m_scene->App() / "box.bat";
        const std::string before = ReadFile(batch);
        QVERIFY(before.find("q3map2-standin") != std::string::npos);

        DeniedPath denied(m_scene->App(), DeniedPath::Deny::Write, ways);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());

        QList<testsupport::ShownMessage> boxes;
        BoxAnswer answer = AnswerMessageBoxes(&boxes, 2);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QTRY_COMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral("MakeBatch error"));
        QCOMPARE(ErrorNumberOf(QStringLiteral("MakeBatch"), boxes[0].text), denied.WriteError());
        QVERIFY(boxes[0].text.contains(QString::fromStdString(batch.string())));
        QCOMPARE(boxes[1].title, QStringLiteral("cmdBuild error"));
        QVERIFY(ErrorNumberOf(QStringLiteral("cmdBuild"), boxes[1].text) != 0);
        QVERIFY(!w->cmdPlay->isEnabled());

        boxes.clear();
        answer = AnswerMessageBoxes(&boxes, 1);
        QTest::mouseClick(w->cmdOpen, Qt::LeftButton);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("MakeBatch error"));
        QCOMPARE(ErrorNumberOf(QStringLiteral("MakeBatch"), boxes[0].text), denied.WriteError());
        QCOMPARE(opened.size(), 1); // nothing new to open

        QCOMPARE(ReadFile(batch), before);
        for (const fs::directory_entry& entry : fs::directory_iterator(m_scene->App()))
            QVERIFY2(entry.path().filename().string().find(".tmp.") == std::string::npos, entry.path().c_str());

        denied.Release();
        QVERIFY(BuildAndWait(*w));
        QVERIFY(w->cmdPlay->isEnabled());
        QTRY_VERIFY(ReadFile(m_scene->Log()).find("Disconnecting") != std::string::npos);
    }

    // "buildoptions.bdf" that can't be replaced: Save stores the command
    // text, says what failed, keeps the old file and the dialog with the
    // user's choices; a Save once the file can be written records them.
    void savedOptionsThatCantBeWritten_data()
    {
        QTest::addColumn<bool>("wholeFolder");
        QTest::addColumn<unsigned>("ways");
        for (bool folder : {false, true}) {
            const char* what = folder ? "the program folder" : "the file itself";
            QTest::addRow("%s, immutable", what) << folder << unsigned(DeniedPath::kImmutable);
            QTest::addRow("%s, read-only mount", what) << folder << unsigned(DeniedPath::kReadOnlyMount);
            QTest::addRow("%s, permission bits", what) << folder << unsigned(DeniedPath::kBitsWithoutCapabilities);
        }
    }

    void savedOptionsThatCantBeWritten()
    {
        QFETCH(bool, wholeFolder);
        QFETCH(unsigned, ways);
        const fs::path saved = m_scene->App() / "buildoptions.bdf";
        const std::string old = "BSP  :-meta,1\r\nLIGHT:-fast,0\r\n";
        testsupport::WriteFile(saved, old);
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->optLIGHT[2], Qt::LeftButton, {}, QPoint(6, w->optLIGHT[2]->height() / 2));
        QVERIFY(w->cmdLIGHT->isEnabled());

        DeniedPath denied(wholeFolder ? m_scene->App() : saved, DeniedPath::Deny::Write, ways);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());

        QTest::mouseClick(w->cmdLIGHT, Qt::LeftButton);
        QPointer<frmBuildOptions> dialog = testsupport::WaitForModal<frmBuildOptions>();
        QVERIFY(dialog);
        QVERIFY(dialog->chkOption.size() > 1);
        QCheckBox* first = dialog->chkOption[1];
        const bool wasChecked = first->isChecked();
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(6, first->height() / 2));
        QCOMPARE(first->isChecked(), !wasChecked);

        QList<testsupport::ShownMessage> boxes;
        const BoxAnswer answer = AnswerMessageBoxes(&boxes, 1);
        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("cmdSave error"));
        QCOMPARE(ErrorNumberOf(QStringLiteral("cmdSave"), boxes[0].text), denied.WriteError());
        QVERIFY(boxes[0].text.contains(QString::fromStdString(saved.string())));
        const std::string stored = registry::GetSettingValue("LIGHTCmd", "<unset>");
        QVERIFY(stored != "<unset>");
        QCOMPARE(ReadFile(saved), old);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(first->isChecked(), !wasChecked);

        denied.Release();
        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), stored);
        const std::string now = ReadFile(saved);
        QVERIFY2(now.starts_with("LIGHT:") && now.ends_with("BSP  :-meta,1\r\n"), now.c_str());
    }

    // A settings folder that can't be written: every choice still acts in
    // the window and the build follows it; the first choice that can't be
    // stored is reported once, with the file and the system's reason, and
    // the next start shows what was stored before. Restoring the window at
    // start stores nothing new and reports nothing.
    void settingsFolderThatCantBeWritten()
    {
        const fs::path file = m_scene->SettingsFolder() / "Orvane.conf";
        const std::string before = ReadFile(file);
        QVERIFY(!before.empty());
        DeniedPath denied(m_scene->SettingsFolder(), DeniedPath::Deny::Write);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());
        qInfo("settings folder made read-only by: %s", denied.Way().c_str());

        QList<testsupport::ShownMessage> boxes;
        const testsupport::ModalAnswer<QMessageBox> answerer(testsupport::RecordAndPress(&boxes),
                                                             testsupport::ModalOptions().Optional());
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(boxes.isEmpty());
        QVERIFY(!w->chkCleanupBat->isChecked());
        QTest::mouseClick(w->chkCleanupBat, Qt::LeftButton);
        QVERIFY(w->chkCleanupBat->isChecked());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Choice not stored"));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        const QString text = boxes[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Your choice applies until Orvane ends, but it could not be stored.")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\r\n%1\r\n#%2: %3\r\n")
                                   .arg(QString::fromStdString(file.string()))
                                   .arg(denied.WriteError())
                                   .arg(QString::fromLocal8Bit(std::strerror(denied.WriteError())))),
                 qPrintable(text));

        // Later choices that can't be stored are not reported again.
        QTest::mouseClick(w->optLIGHT[1], Qt::LeftButton, {}, QPoint(6, w->optLIGHT[1]->height() / 2));
        QVERIFY(w->optLIGHT[1]->isChecked());
        QTest::mouseClick(w->chkPlayAfterBuild, Qt::LeftButton);
        QCOMPARE(boxes.size(), 1);
        QTest::mouseClick(w->chkPlayAfterBuild, Qt::LeftButton);
        QVERIFY(BuildAndWait(*w));
        QTRY_VERIFY(ReadFile(m_scene->Log()).find("--- Light ---") != std::string::npos);
        QVERIFY(fs::exists(m_scene->Game() / "baseq3/maps/box.bsp"));
        QCOMPARE(ReadFile(file), before);
        QCOMPARE(boxes.size(), 1);

        w.reset();
        denied.Release();
        w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(!w->chkCleanupBat->isChecked());
        QVERIFY(w->optLIGHT[0]->isChecked());
    }

    // The options dialog's Save while the settings can't be written: the
    // command line can't be stored, so nothing is saved and the dialog stays
    // open with the user's choices, told why (the first time in the words
    // shown once per run, later as Save's own error). The build meanwhile
    // runs the stage with what its dialog showed at first, and once the
    // folder takes writes Save stores the choices.
    void optionsSaveWhileTheSettingsCantBeWritten()
    {
        registry::SaveSettingValue("BSPCExe", (m_scene->Bin() / "bspc-standin").string());
        registry::SaveSettingValue("BSPC", "2");
        const fs::path file = m_scene->SettingsFolder() / "Orvane.conf";
        const fs::path saved = m_scene->App() / "buildoptions.bdf";
        DeniedPath denied(m_scene->SettingsFolder(), DeniedPath::Deny::Write);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());

        QList<testsupport::ShownMessage> boxes;
        const testsupport::ModalAnswer<QMessageBox> answerer(testsupport::RecordAndPress(&boxes),
                                                             testsupport::ModalOptions().Optional());
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(w->cmdBSPC->isEnabled());
        QTest::mouseClick(w->cmdBSPC, Qt::LeftButton);
        QPointer<frmBuildOptions> dialog = ShownOptionsDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Bspc options"));
        QCheckBox* optimize = dialog->chkOption.at(2);
        QCOMPARE(optimize->text(), QStringLiteral("Optimize"));
        QVERIFY(!optimize->isChecked());
        QTest::mouseClick(optimize, Qt::LeftButton, {}, QPoint(6, optimize->height() / 2));
        QVERIFY(optimize->isChecked());

        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Choice not stored"));
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral(
                     "The BSPC options could not be saved; the dialog stays open with your choices.\r\n\r\n"
                     "The settings file can't be written:\r\n%1\r\n#%2: ")
                     .arg(QString::fromStdString(file.string()))
                     .arg(denied.WriteError())),
                 qPrintable(boxes[0].text));
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(optimize->isChecked());
        QVERIFY(!fs::exists(saved));

        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].title, QStringLiteral("cmdSave error"));
        QCOMPARE(ErrorNumberOf(QStringLiteral("cmdSave"), boxes[1].text), denied.WriteError());
        QVERIFY(boxes[1].text.contains(QString::fromStdString(file.string())));
        QVERIFY(dialog && dialog->isVisible());
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!dialog);

        QVERIFY(BuildAndWait(*w));
        const std::string batch = ReadFile(m_scene->App() / "box.bat");
        QVERIFY2(batch.find("box.bsp\" -forcesidesvisible\r\n") != std::string::npos, batch.c_str());
        QTRY_VERIFY(fs::exists(m_scene->Game() / "baseq3/maps/box.aas"));
        QCOMPARE(boxes.size(), 2);

        denied.Release();
        QTest::mouseClick(w->cmdBSPC, Qt::LeftButton);
        dialog = ShownOptionsDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->chkOption.at(2)->isChecked());
        QTest::mouseClick(dialog->chkOption.at(2), Qt::LeftButton, {}, QPoint(6, dialog->chkOption.at(2)->height() / 2));
        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QCOMPARE(registry::GetSettingValue("BSPCCmd", "<unset>"), std::string(" -forcesidesvisible -optimize"));
        QCOMPARE(boxes.size(), 2);
    }

    // The Logging Options and Directory Options dialogs while the settings
    // can't be written: Save keeps the dialog open with what was typed, and
    // each Save is answered by one message, the first one of the run being
    // the one shown once.
    void optionDialogsWhileTheSettingsCantBeWritten()
    {
        testsupport::WriteFile(m_scene->Game() / "quake3", "");
        const fs::path file = m_scene->SettingsFolder() / "Orvane.conf";
        const std::string before = ReadFile(file);
        DeniedPath denied(m_scene->SettingsFolder(), DeniedPath::Deny::Write);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());

        QList<testsupport::ShownMessage> boxes;
        const testsupport::ModalAnswer<QMessageBox> answerer(testsupport::RecordAndPress(&boxes),
                                                             testsupport::ModalOptions().Optional());
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        const struct {
            QPushButton* opener;
            const char* dialogName;
            const char* box;
            QString typed;
            QString title;
            QString consequence;
        } dialogs[] = {
            {w->cmdLoggingOptions, "frmLoggingOptions", "txtPort", QString::number(m_scene->Port() + 1), QStringLiteral("Choice not stored"),
             QStringLiteral("The logging options could not be saved; the dialog stays open with them.")},
            {w->cmdDirectoryOptions, "frmDirOptions", "txtGame", QStringLiteral("wolf"), QStringLiteral("cmdSave error"),
             QStringLiteral("The directory options could not be saved; the dialog stays open with them.")},
        };
        for (const auto& d : dialogs) {
            const testsupport::ModalAnswer<QDialog> answer([&](QDialog* shown) {
                QPointer<QDialog> dialog = shown;
                // Whatever fails below, the dialog goes, so the test can't hang in it.
                const auto closeIt = qScopeGuard([dialog] {
                    if (dialog && dialog->isVisible())
                        dialog->reject();
                });
                auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(d.box));
                QVERIFY(field);
                field->selectAll();
                QTest::keyClicks(field, d.typed);
                const qsizetype told = boxes.size();
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
                QCOMPARE(boxes.size(), told + 1);
                QVERIFY(dialog->isVisible());
                QCOMPARE(field->text(), d.typed);
            }, testsupport::ModalOptions().Named(QString::fromLatin1(d.dialogName)));
            QTest::mouseClick(d.opener, Qt::LeftButton);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QVERIFY(!boxes.isEmpty());
            QCOMPARE(boxes.back().title, d.title);
            QVERIFY2(boxes.back().text.contains(d.consequence), qPrintable(boxes.back().text));
            QVERIFY2(boxes.back().text.contains(QString::fromStdString(file.string())),
                     qPrintable(boxes.back().text));
        }
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(ReadFile(file), before);
    }

    // The log folder goes while the compiler sends: the build runs to its
    // end, the window listens until then, and the next build with the
    // folder back logs whole.
    void logFolderRemovedDuringABuild()
    {
        qputenv("Q3MAP2_STANDIN_MODE", "bsp:slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "40");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QSignalSpy ended(&w->Builds(), &progress::BuildSessions::LatestEnded);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ReadFile(m_scene->Log()).empty(), 10000);
        fs::remove_all(m_scene->Logs());
        QVERIFY(ended.wait(20000) || !ended.isEmpty());
        QVERIFY(!fs::exists(m_scene->Logs()));
        // The feedback that came after could be written nowhere; the status
        // shows the build's outcome, and its tooltip that data was lost.
        QTRY_VERIFY(w->lblStatus->text().startsWith(QStringLiteral("Build succeeded")));
        const QString tip = w->lblStatus->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("Stopped listening on %1").arg(m_scene->Port())), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("The log file can't be opened")), qPrintable(tip));

        qunsetenv("Q3MAP2_STANDIN_MODE");
        fs::create_directories(m_scene->Logs());
        QVERIFY(BuildAndWait(*w));
        const std::string log = ReadFile(m_scene->Log());
        QVERIFY2(log.find("Disconnecting\r\n") != std::string::npos, log.c_str());
    }

    // A client that connects and sends nothing while a build runs holds the
    // connection but costs nothing while it waits; the window works on, and
    // once it goes compiler runs are logged. One that never goes is left be
    // by the build's end and by the next Build (read to its end, as a
    // compiler must be), and that build is logged.
    void clientThatSendsNothing()
    {
        // A compiler that connects nowhere and runs until told to stop, so
        // what connects meanwhile is all the listener hears.
        const std::string q3map2 = registry::GetSettingValue("Q3Map2", "");
        const fs::path compiler = m_scene->Root() / "quiet-compiler";
        const fs::path hold = m_scene->Root() / "quiet-compiler.hold";
        testsupport::WriteFile(compiler, "#!/bin/sh\nwhile [ -e \"$0.hold\" ]; do sleep 0.05; done\n");
        testsupport::MakeExecutable(compiler);
        testsupport::WriteFile(hold, "");
        registry::SaveSettingValue("Q3Map2", compiler.string());
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QSignalSpy ended(&w->Builds(), &progress::BuildSessions::LatestEnded);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        const QString connected = QStringLiteral("Connected (127.0.0.1)");
        const QString relistened = QStringLiteral("Closed, listening on %1").arg(m_scene->Port());

        const int silent = loopback::Connect(m_scene->Port());
        QVERIFY(silent >= 0);
        QTRY_COMPARE(w->lblStatus->text(), connected);
        const double cpu = CpuSeconds();
        QTest::qWait(1000);
        const double used = CpuSeconds() - cpu;
        qInfo("processor time while the client waited 1 s: %.3f s", used);
        QVERIFY2(used < 0.5, "the window spins while the client sends nothing");
        QTest::mouseClick(w->chkCleanupBat, Qt::LeftButton);
        QVERIFY(w->chkCleanupBat->isChecked());
        ::close(silent);
        QTRY_COMPARE(w->lblStatus->text(), relistened);
        QVERIFY(RunCompiler().find("Disconnecting") != std::string::npos);
        QTRY_VERIFY(ReadFile(m_scene->Log()).find("Disconnecting\r\n") != std::string::npos);

        const int stays = loopback::Connect(m_scene->Port());
        QVERIFY(stays >= 0);
        QTRY_COMPARE(w->lblStatus->text(), connected);
        fs::remove(hold);
        QVERIFY(ended.wait(20000) || !ended.isEmpty());
        QVERIFY(!ClosedByFarEnd(stays));
        registry::SaveSettingValue("Q3Map2", q3map2);
        QVERIFY(BuildAndWait(*w));
        QTRY_VERIFY(ReadFile(m_scene->Log()).find("Disconnecting\r\n") != std::string::npos);
        QVERIFY(!ClosedByFarEnd(stays));
        ::close(stays);
    }

    // A client that sends 100 MB without completing a message while a build
    // runs: what waits for the end of the message is capped, so memory stays
    // bounded; the window says that feedback was dropped, and the messages
    // that follow are logged.
    void hundredMegabytesWithoutAMessage()
    {
        // A compiler that connects nowhere and runs until told to stop, so
        // the build follows the client's stream meanwhile.
        const fs::path compiler = m_scene->Root() / "quiet-compiler";
        const fs::path hold = m_scene->Root() / "quiet-compiler.hold";
        testsupport::WriteFile(compiler, "#!/bin/sh\nwhile [ -e \"$0.hold\" ]; do sleep 0.05; done\n");
        testsupport::MakeExecutable(compiler);
        testsupport::WriteFile(hold, "");
        registry::SaveSettingValue("Q3Map2", compiler.string());
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QSignalSpy ended(&w->Builds(), &progress::BuildSessions::LatestEnded);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);

        const int client = loopback::Connect(m_scene->Port());
        QVERIFY(client >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected (127.0.0.1)"));
        QVERIFY(loopback::SendAll(client, kOpening + Frame("<message level=\"1\">")));
        QTest::qWait(100);
        const double grownMiB = faults::HeapGrowthWhileFlooding(
            client, "</message>" + Frame("<message level=\"1\">after\n</message>"),
            [&] { return ReadFile(m_scene->Log()).find("after\r\n") != std::string::npos; });
        QVERIFY2(grownMiB >= 0, "the flood was not sent, or the next message never arrived");
        // At most 16 MiB wait for a message's end, in a buffer that never
        // holds more than twice that.
        qInfo("heap in use grew by at most %.1f MiB while 100 MiB arrived", grownMiB);
        QVERIFY2(grownMiB < 48, "the waiting feedback is not capped");
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Message cut, data lost"));
        QVERIFY(w->lblStatus->toolTip().contains(QStringLiteral("without a complete message")));
        QCOMPARE(ReadFile(m_scene->Log()), std::string("after\r\n"));

        ::close(client);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Closed, listening on %1").arg(m_scene->Port()));
        fs::remove(hold);
        QVERIFY(ended.wait(20000) || !ended.isEmpty());
    }

    // The flood's waits follow the work: work that goes on is waited for
    // past the limit on standing still, work that stops fails a limit after
    // its last move; what the window has read is what moves.
    void aWaitFollowsTheWorkAndFailsWhenNothingMoves()
    {
        using Clock = std::chrono::steady_clock;
        const std::chrono::milliseconds limit(300);
        std::uint64_t steps = 0;
        const Clock::time_point start = Clock::now();
        QVERIFY(testsupport::WaitWhileProgressing([&] { return Clock::now() - start >= 4 * limit; },
                                                  [&] { return ++steps; }, limit));
        const Clock::time_point stuck = Clock::now() + limit;
        Clock::time_point lastMove = Clock::now();
        QVERIFY(!testsupport::WaitWhileProgressing([] { return false; },
                                                   [&] {
                                                       if (Clock::now() < stuck) {
                                                           lastMove = Clock::now();
                                                           ++steps;
                                                       }
                                                       return steps;
                                                   },
                                                   limit));
        QVERIFY(Clock::now() - lastMove >= limit);

        // A listener that reads nothing yet: every byte sent is unread, until it reads.
        const int listener = loopback::Listen();
        const int client = loopback::Connect(loopback::PortOf(listener));
        QVERIFY(client >= 0);
        const int server = ::accept(listener, nullptr, nullptr);
        QVERIFY(server >= 0);
        QVERIFY(loopback::SendAll(client, std::string(100000, 'x')));
        QTRY_COMPARE(testsupport::BytesUnread(client), std::uint64_t(100000));
        QCOMPARE(loopback::Receive(server, 40000).size(), std::size_t(40000));
        QTRY_COMPARE(testsupport::BytesUnread(client), std::uint64_t(60000));
        for (int handle : {client, server, listener})
            ::close(handle);
    }

    // A game folder with links that lead back into it and folders that
    // can't be read: the search ends and lists every map it can reach.
    void gameFolderWithLoopsAndUnreadableFolders()
    {
        const fs::path game = m_scene->Game();
        testsupport::WriteFile(game / "mod3/maps/b.map", "{\n}\n");
        testsupport::WriteFile(game / "locked/maps/hidden.map", "{\n}\n");
        testsupport::WriteFile(game / "mod2/maps/hidden.map", "{\n}\n");
        fs::create_directory_symlink(game, game / "loop");
        fs::create_directory_symlink(game, game / "baseq3/maps/back");
        fs::create_directory_symlink(game / "mod3/again", game / "mod3/again");
        DeniedPath locked(game / "locked", DeniedPath::Deny::Listing);
        if (!locked.Denied())
            QSKIP(locked.Problem().c_str());
        DeniedPath lockedMaps(game / "mod2/maps", DeniedPath::Deny::Listing);
        QVERIFY(lockedMaps.Denied());

        frmMain w(m_scene->App().string());
        w.show();
        QTRY_VERIFY(w.lstMaps->count() > 0 && !w.IsSearching());
        QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsSearching(), 10000);
        QCOMPARE(w.cmdRefresh->text(), QStringLiteral("&Refresh"));
        QVERIFY(w.lstMaps->isEnabled());
        QStringList listed;
        for (int i = 0; i < w.lstMaps->count(); ++i)
            listed << w.lstMaps->item(i)->text();
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("baseq3/maps/box.map"), QStringLiteral("mod3/maps/b.map")}));
    }
};

QTEST_MAIN(OrvaneFaultsTest)
#include "OrvaneFaultsTest.moc"
