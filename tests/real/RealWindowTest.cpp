// The window's flows with the real Q3Map2, BSPC and OpenArena server: a
// Build of a map with rooms, a door, items and lights; a map that leaks,
// with Logging Options and without; a map the compiler refuses; Rebuild on
// save with the game Orvane started, which loads each new map (asked over
// its remote console for the checksum of the map it has loaded).
#include "frmMain.h"

#include "BackgroundBuilds.h"
#include "BuildQueue.h"
#include "BuildScene.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "DesktopNotification.h"
#include "LoopbackUdp.h"
#include "MapFileWatch.h"
#include "QtNotificationChannel.h"
#include "RealTools.h"
#include "Registry.h"
#include "RemoteConsole.h"
#include "RunningGame.h"
#include "TestSupport.h"
#include "frmBuildProgress.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Each row's stage and state, without the count of warnings ("done with 1
// warning" is "done"): the real compiler's warnings are its own business.
QString Rows(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString state = list->topLevelItem(i)->text(frmBuildProgress::ColState);
        rows << list->topLevelItem(i)->text(0) + QLatin1Char(':') + state.left(state.indexOf(QLatin1String(" with ")));
    }
    return rows.join(QLatin1Char(' '));
}

// The engine's sv_mapChecksum of a .bsp: the four words of the file's MD4
// digest xor'ed, as a signed number.
std::string EngineChecksum(const fs::path& bsp)
{
    const std::string bytes = ReadFile(bsp);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md4);
    std::uint32_t words[4] = {};
    std::memcpy(words, digest.constData(), sizeof words);
    return std::to_string(static_cast<std::int32_t>(words[0] ^ words[1] ^ words[2] ^ words[3]));
}

// The text with `from` replaced by `to` in every line that starts with
// `start`; empty when no line does.
std::string ReplaceInLines(std::string text, const std::string& start, const std::string& from, const std::string& to)
{
    std::size_t at = 0;
    int changed = 0;
    while ((at = text.find("\n" + start, at)) != std::string::npos) {
        const std::size_t end = text.find('\n', at + 1);
        std::string line = text.substr(at, end - at);
        for (std::size_t p = 0; (p = line.find(from, p)) != std::string::npos; p += to.size())
            line.replace(p, from.size(), to);
        text.replace(at, end - at, line);
        at += line.size();
        ++changed;
    }
    return changed ? text : std::string();
}

} // namespace

class RealWindowTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<testsupport::BuildScene> m_scene;
    std::optional<realtools::Tools> m_tools;
    fs::path m_maps;
    QStringList m_status;

    fs::path MapFile(const std::string& name, const char* ending = ".map") const { return m_maps / (name + ending); }

    // A window that has listed the maps, with `name` selected.
    std::unique_ptr<frmMain> Start(const std::string& name)
    {
        auto w = std::make_unique<frmMain>(m_scene->App().string());
        w->show();
        const QString entry = QStringLiteral("testmod/maps/") + QString::fromStdString(name) + QStringLiteral(".map");
        if (!QTest::qWaitFor([&] { return !w->IsSearching() && !w->lstMaps->findItems(entry, Qt::MatchExactly).isEmpty(); },
                             10000))
            return nullptr;
        w->lstMaps->setCurrentItem(w->lstMaps->findItems(entry, Qt::MatchExactly).front());
        connect(&w->Background(), &BackgroundBuilds::Status, this, [this](const QString& t) { m_status << t; });
        connect(&w->Game(), &game::RunningGame::Status, this, [this](const QString& t) { m_status << t; });
        return w;
    }

    // Build clicked; the build's window once the build has ended, null when it didn't.
    frmBuildProgress* BuildAndWait(frmMain& w)
    {
        const progress::BuildSession* before = w.Builds().Latest();
        QTest::mouseClick(w.cmdBuild, Qt::LeftButton);
        progress::BuildSession* build = nullptr;
        if (!QTest::qWaitFor([&] { return (build = w.Builds().Latest()) != before && build; }, 10000) ||
            !QTest::qWaitFor([&] { return build->Ended(); }, 120000))
            return nullptr;
        frmBuildProgress* window = w.Builds().ShowWindow();
        // The window tells the end at its next tick.
        if (!window || !QTest::qWaitFor([&] { return window->lblTitle->text() != QLatin1String("Building"); }, 10000))
            return nullptr;
        return window;
    }

    // The password the running game took from its file.
    std::string Password() const
    {
        const std::string text = ReadFile(m_maps.parent_path() / game::kPasswordFileName);
        const std::string prefix = "set rconpassword \"";
        if (!text.starts_with(prefix) || text.size() < prefix.size() + 2)
            return {};
        return text.substr(prefix.size(), text.size() - prefix.size() - 2);
    }

    // The running game's answer to `sv_mapChecksum` over its remote console:
    // the checksum of the map it has loaded; empty without an answer.
    std::string LoadedChecksum(int port, const std::string& password) const
    {
        game::RconReplies replies(port);
        platform::LoopbackUdp socket;
        if (socket.Open(port) != 0 || socket.Send(game::RconPacket(password, "sv_mapChecksum")) != 0)
            return {};
        const bool answered = QTest::qWaitFor([&] {
            int error = 0;
            while (auto got = socket.Receive(error))
                replies.Take(got->bytes, got->address, got->port);
            return replies.Text().find("^7\"") != std::string::npos || replies.State() == game::RconState::Refused;
        }, 2000);
        if (!answered)
            return {};
        const std::string& text = replies.Text();
        const std::size_t from = text.find("is:\"");
        const std::size_t to = text.find("^7\"");
        if (from == std::string::npos || to == std::string::npos || to < from)
            return {};
        return text.substr(from + 4, to - from - 4);
    }

    // The game Orvane runs has loaded the .bsp now on disk.
    bool GameHasLoadedTheNewMap(const frmMain& w, const std::string& name)
    {
        const std::string wanted = EngineChecksum(MapFile(name, ".bsp"));
        std::string loaded;
        const bool same = QTest::qWaitFor([&] {
            if (!w.Game().Running())
                return false;
            loaded = LoadedChecksum(w.Game().Port(), Password());
            return loaded == wanted;
        }, 20000);
        if (!same)
            qWarning("the game has loaded %s, the .bsp's is %s", loaded.c_str(), wanted.c_str());
        return same;
    }

private slots:
    void init()
    {
        std::string why;
        m_tools = realtools::Find(why);
        if (!m_tools)
            QSKIP(why.c_str());
        m_scene = std::make_unique<testsupport::BuildScene>("game");
        m_maps = realtools::LayOutGame(*m_tools, m_scene->Game(), {"rooms.map", "leaky.map", "cut.map"});
        registry::SaveSettingValue("Q3Map2", m_tools->q3map2.string());
        registry::SaveSettingValue("BSPCExe", m_tools->bspc.string());
        registry::SaveSettingValue("BSPC", "1");
        // The dedicated server, its own files in a folder of the test's.
        registry::SaveSettingValue("GameExe", (m_scene->Game() / "oa_ded").string());
        registry::SaveSettingValue("GAMECmd", " +set dedicated 1 +set fs_homepath " + (m_scene->Root() / "home").string());
        m_status.clear();
        progress::SetDesktopNotifier([](const QString&, const QString&) {});
    }

    void cleanup()
    {
        // The servers started from this test's game folder (each in a
        // session of its own), however many there were.
        if (m_scene) {
            for (long pid : testsupport::ProcessesNaming(m_scene->Game().string())) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                int status = 0;
                ::waitpid(static_cast<pid_t>(pid), &status, 0);
            }
            if (QTest::currentTestFailed())
                qWarning("the server's console:\n%s", ReadFile(m_scene->Game().parent_path() / "server.log").c_str());
        }
        m_scene.reset();
        progress::SetDesktopNotifier({});
    }

    // Three rooms, a door, items and lights, with Logging Options: every
    // stage done, the real compiler's feedback in the log, the bots' areas.
    void buildOfRoomsWithItemsAndLights()
    {
        m_scene->UseLogging(m_scene->Root() / "logs");
        auto w = Start("rooms");
        QVERIFY(w);
        frmBuildProgress* window = BuildAndWait(*w);
        QVERIFY(window);
        QVERIFY2(window->lblTitle->text().startsWith(QStringLiteral("Build succeeded")),
                 qPrintable(window->lblTitle->text()));
        QCOMPARE(Rows(window->lstStages), QStringLiteral("BSP:done VIS:done LIGHT:done BSPC:done"));
        QCOMPARE(ReadFile(MapFile("rooms", ".bsp")).substr(0, 4), std::string("IBSP"));
        QVERIFY(fs::file_size(MapFile("rooms", ".aas")) > 0);
        const std::string log = ReadFile(m_scene->Root() / "logs/build_rooms.log");
        // From the compiler's own stream: its stages and the three lights.
        for (const char* line : {"--- BSP ---", "--- Vis ---", "--- Light ---", "3 point lights"})
            QVERIFY2(log.find(line) != std::string::npos, line);
    }

    // BSPC's console lines reach the live log and the map's log, and its
    // bspc.log lies beside the map, whatever folder Orvane runs in.
    void bspcOutputIsKept()
    {
        m_scene->UseLogging(m_scene->Root() / "logs");
        auto w = Start("rooms");
        QVERIFY(w);
        frmBuildProgress* window = BuildAndWait(*w);
        QVERIFY(window);
        QCOMPARE(Rows(window->lstStages), QStringLiteral("BSP:done VIS:done LIGHT:done BSPC:done"));
        QVERIFY(fs::exists(MapFile("bspc", ".log")));
        const std::string log = ReadFile(m_scene->Root() / "logs/build_rooms.log");
        QVERIFY2(log.find("BSPC version") != std::string::npos, log.c_str());
    }

    void aLeakStopsTheBuild_data()
    {
        QTest::addColumn<bool>("logging");
        QTest::newRow("with Logging Options") << true;
        QTest::newRow("without Logging Options") << false;
    }

    // The real compiler's leak: "leaked", a .lin beside the map, exit 0.
    // Known from its stream with logging, else from the .lin; with Stop at a
    // leak the later stages are skipped.
    void aLeakStopsTheBuild()
    {
        QFETCH(bool, logging);
        if (logging)
            m_scene->UseLogging(m_scene->Root() / "logs");
        auto w = Start("leaky");
        QVERIFY(w);
        QCOMPARE(w->chkUseLogging->isChecked(), logging);
        QVERIFY(w->chkStopAtLeak->isChecked());
        frmBuildProgress* window = BuildAndWait(*w);
        QVERIFY(window);
        QCOMPARE(window->lblTitle->text(), QStringLiteral("Map leaked"));
        QCOMPARE(Rows(window->lstStages), QStringLiteral("BSP:leaked VIS:skipped LIGHT:skipped BSPC:skipped"));
        QVERIFY(fs::exists(MapFile("leaky", ".lin")));
        QVERIFY(!fs::exists(MapFile("leaky", ".aas")));
        if (logging)
            QVERIFY(ReadFile(m_scene->Root() / "logs/build_leaky.log").find("MAP LEAKED") != std::string::npos);
    }

    // A file cut in the middle of a plane, after a good build of the same
    // map: the compiler says "Line 12 is incomplete" and exits with 1. The
    // build ends there, says why, and nothing runs on the earlier .bsp.
    void aMapTheCompilerRefusesEndsTheBuild()
    {
        m_scene->UseLogging(m_scene->Root() / "logs");
        fs::copy_file(MapFile("rooms"), MapFile("cut"), fs::copy_options::overwrite_existing);
        auto w = Start("cut");
        QVERIFY(w);
        frmBuildProgress* window = BuildAndWait(*w);
        QVERIFY(window);
        QCOMPARE(Rows(window->lstStages), QStringLiteral("BSP:done VIS:done LIGHT:done BSPC:done"));
        const auto builtBefore = fs::last_write_time(MapFile("cut", ".bsp"));

        fs::copy_file(fs::path(ORVANE_REAL_DATA) / "cut.map", MapFile("cut"), fs::copy_options::overwrite_existing);
        window = BuildAndWait(*w);
        QVERIFY(window);
        const QString rows = Rows(window->lstStages);
        QVERIFY2(rows.startsWith(QStringLiteral("BSP:failed")), qPrintable(rows));
        const QString bspError = window->lstStages->topLevelItem(0)->toolTip(frmBuildProgress::ColState);
        QVERIFY2(bspError.contains(QStringLiteral("Line 12 is incomplete")), qPrintable(bspError));
        // What follows a failed stage never runs, and says why.
        QCOMPARE(rows, QStringLiteral("BSP:failed VIS:skipped: BSP failed LIGHT:skipped: BSP failed BSPC:skipped: BSP failed"));
        QCOMPARE(fs::last_write_time(MapFile("cut", ".bsp")), builtBefore);
        // The headline is the compiler's error, not its last warning.
        QVERIFY2(window->lblTitle->text().contains(QStringLiteral("Line 12 is incomplete")),
                 qPrintable(window->lblTitle->text()));
    }

    // Build with Play after build starts the server on the map; with
    // Rebuild on save each save (an item moved, a light moved, a brush
    // changed), made as soon as the game has loaded the map before, is
    // built the way it needs and loaded by the same game.
    void rebuildOnSaveReloadsTheRunningGame()
    {
        registry::SaveSettingValue("PlayAfterBuild", "1");
        auto w = Start("rooms");
        QVERIFY(w);
        QVERIFY(w->chkPlayAfterBuild->isChecked());
        QVERIFY(w->chkOnlyWhatChanged->isChecked());
        frmBuildProgress* window = BuildAndWait(*w);
        QVERIFY(window);
        QVERIFY2(window->lblTitle->text().startsWith(QStringLiteral("Build succeeded")),
                 qPrintable(window->lblTitle->text()));
        QVERIFY(QTest::qWaitFor([&] { return w->Game().Running(); }, 20000));
        const long pid = w->Game().Pid();
        QVERIFY(GameHasLoadedTheNewMap(*w, "rooms"));

        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        QCOMPARE(w->SaveWatch().File(), QString::fromStdString(MapFile("rooms").string()));

        struct Edit {
            const char* what;
            std::string lineStart, from, to;
            const char* path;
        };
        const Edit edits[] = {
            {"item moved", "\"origin\" \"-352 0 16\"", "-352 0 16", "-320 32 16", "entities only: 1 item moved"},
            {"light moved", "\"origin\" \"352 0 200\"", "352 0 200", "352 32 192", "entities and light"},
            // The middle room's west doorway made lower: the lintel's three
            // planes through its lower corner go from 128 to 112 (the two
            // upright ones stay where they are).
            {"brush changed", "( -176 -48 128 )", " 128 )", " 112 )", "full"},
        };
        for (const Edit& edit : edits) {
            const std::string before = EngineChecksum(MapFile("rooms", ".bsp"));
            m_status.clear();
            std::string text = ReadFile(MapFile("rooms"));
            text = ReplaceInLines(text, edit.lineStart, edit.from, edit.to);
            QVERIFY2(!text.empty(), edit.what);
            WriteFile(MapFile("rooms"), text);
            QVERIFY2(QTest::qWaitFor([&] { return m_status.contains(QStringLiteral("rooms reloaded in the running game")); },
                                     120000),
                     qPrintable(edit.what + QStringLiteral(": ") + m_status.join(QStringLiteral(" | "))));
            QVERIFY2(m_status.filter(QStringLiteral("(rebuild of rooms)")).join(QString()).startsWith(
                         QStringLiteral("Build succeeded")),
                     qPrintable(m_status.join(QStringLiteral(" | "))));
            const QString path = QString::fromStdString(w->Background().RebuildQueue()->Session(0)->BuildPathText());
            QVERIFY2(path.startsWith(QLatin1String(edit.path)), qPrintable(edit.what + QStringLiteral(": ") + path));
            QVERIFY2(EngineChecksum(MapFile("rooms", ".bsp")) != before, edit.what);
            QVERIFY2(GameHasLoadedTheNewMap(*w, "rooms"), edit.what);
            // One game, always.
            QCOMPARE(w->Game().Pid(), pid);
        }
    }

    // With the game running, a save that puts an item outside the world
    // takes the full path, so the compiler finds the leak and the build
    // says so; then a save the compiler refuses fails at BSP with its own
    // words. Neither reaches the game, which keeps the map it has.
    void aSaveThatLeaksOrIsRefusedLeavesTheGameOnItsMap()
    {
        registry::SaveSettingValue("PlayAfterBuild", "1");
        auto w = Start("rooms");
        QVERIFY(w);
        QVERIFY(BuildAndWait(*w));
        QVERIFY(QTest::qWaitFor([&] { return w->Game().Running(); }, 20000));
        const long pid = w->Game().Pid();
        QVERIFY(GameHasLoadedTheNewMap(*w, "rooms"));
        const std::string loaded = EngineChecksum(MapFile("rooms", ".bsp"));
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));

        const auto rebuildOutcome = [&] {
            const QStringList told = m_status.filter(QStringLiteral("(rebuild of rooms)"));
            return told.isEmpty() ? QString() : told.back();
        };
        m_status.clear();
        WriteFile(MapFile("rooms"),
                  ReplaceInLines(ReadFile(MapFile("rooms")), "\"origin\" \"-352 0 16\"", "-352 0 16", "-352 0 -3000"));
        QVERIFY2(QTest::qWaitFor([&] { return !rebuildOutcome().isEmpty(); }, 120000),
                 qPrintable(m_status.join(QStringLiteral(" | "))));
        const QString path = QString::fromStdString(w->Background().RebuildQueue()->Session(0)->BuildPathText());
        QVERIFY2(path.startsWith(QLatin1String("full: item_health moved outside the world")), qPrintable(path));
        QCOMPARE(rebuildOutcome(), QStringLiteral("Map leaked (rebuild of rooms)"));
        QVERIFY(!m_status.contains(QStringLiteral("rooms reloaded in the running game")));
        QCOMPARE(LoadedChecksum(w->Game().Port(), Password()), loaded);

        m_status.clear();
        fs::copy_file(fs::path(ORVANE_REAL_DATA) / "cut.map", MapFile("rooms"), fs::copy_options::overwrite_existing);
        QVERIFY2(QTest::qWaitFor([&] { return !rebuildOutcome().isEmpty(); }, 120000),
                 qPrintable(m_status.join(QStringLiteral(" | "))));
        QVERIFY2(rebuildOutcome().contains(QStringLiteral("Line 12 is incomplete")), qPrintable(rebuildOutcome()));
        QVERIFY(!m_status.contains(QStringLiteral("rooms reloaded in the running game")));
        QCOMPARE(LoadedChecksum(w->Game().Port(), Password()), loaded);
        QCOMPARE(w->Game().Pid(), pid);
    }
};

QTEST_MAIN(RealWindowTest)
#include "RealWindowTest.moc"
