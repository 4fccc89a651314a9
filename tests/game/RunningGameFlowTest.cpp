// The game the window starts, through the user's path: Play and its key,
// F5 and Rebuild on save with Play after build, with the stand-in compiler,
// the batch runner in a stand-in terminal and the stand-in game. The game
// listens for the remote console on a port Orvane chose, takes its password
// from a file only the user can read, and loads the map again when asked
// instead of a second game starting.
#include "frmMain.h"

#include "BackgroundBuilds.h"
#include "BuildQueue.h"
#include "BuildScene.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "DeniedPath.h"
#include "LoopbackUdp.h"
#include "MapFileWatch.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "RemoteConsole.h"
#include "RunningGame.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

class RunningGameFlowTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<testsupport::BuildScene> m_scene;
    QStringList m_status;

    fs::path Record() const { return m_scene->Root() / "game-record.txt"; }
    fs::path PasswordFile() const { return m_scene->Game() / "baseq3" / game::kPasswordFileName; }
    std::vector<std::string> Recorded() const { return Lines(ReadFile(Record())); }
    int Count(const std::string& line) const
    {
        const std::vector<std::string> lines = Recorded();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // The pids of the games started, in order.
    std::vector<long> Games() const
    {
        std::vector<long> pids;
        for (const std::string& line : Recorded()) {
            if (line.starts_with("start "))
                pids.push_back(std::stol(line.substr(6)));
        }
        return pids;
    }
    // The arguments of the game started last.
    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> arguments;
        for (const std::string& line : Recorded()) {
            if (line.starts_with("start "))
                arguments.clear();
            else if (line.starts_with("arg "))
                arguments.push_back(line.substr(4));
        }
        return arguments;
    }
    std::string Password() const
    {
        const std::string text = ReadFile(PasswordFile());
        const std::string prefix = "set rconpassword \"";
        if (!text.starts_with(prefix) || text.size() < prefix.size() + 2)
            return {};
        return text.substr(prefix.size(), text.size() - prefix.size() - 2);
    }

    std::unique_ptr<frmMain> Start()
    {
        auto w = m_scene->StartActive();
        if (!w)
            return nullptr;
        connect(&w->Game(), &game::RunningGame::Status, this, [this](const QString& text) { m_status << text; });
        return w;
    }

    // Play's key, in the window that has the focus.
    static void PlayKey()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    }

    // The remote console's answer to a command sent with the password.
    game::RconState Ask(int port, const std::string& password, const std::string& command) const
    {
        game::RconReplies replies(port);
        platform::LoopbackUdp socket;
        if (socket.Open(port) != 0 || socket.Send(game::RconPacket(password, command)) != 0)
            return replies.State();
        testsupport::WaitUntil([&] {
            int error = 0;
            while (auto got = socket.Receive(error))
                replies.Take(got->bytes, got->address, got->port);
            return replies.State() != game::RconState::Waiting;
        });
        return replies.State();
    }

private slots:
    void init()
    {
        m_scene = std::make_unique<testsupport::BuildScene>();
        fs::create_symlink(m_scene->Bin() / "game-standin", m_scene->Game() / "quake3");
        // Play is there once the map has been built.
        WriteFile(m_scene->Game() / "baseq3/maps/box.bsp", "IBSP");
        qputenv("GAME_STANDIN_RECORD", QByteArray::fromStdString(Record().string()));
        qputenv("GAME_STANDIN_LIMIT_MS", "120000");
        qunsetenv("GAME_STANDIN_MODE");
        qunsetenv("GAME_STANDIN_LOAD_MS");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "5");
        m_status.clear();
    }

    void cleanup()
    {
        // The games are children of this test: ended and waited for.
        const std::vector<long> games = m_scene ? Games() : std::vector<long>{};
        for (long pid : games) {
            if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
                int status = 0;
                ::waitpid(static_cast<pid_t>(pid), &status, 0);
            }
        }
        m_scene.reset();
        qunsetenv("GAME_STANDIN_RECORD");
        qunsetenv("GAME_STANDIN_LIMIT_MS");
        qunsetenv("GAME_STANDIN_MODE");
        qunsetenv("GAME_STANDIN_LOAD_MS");
        qunsetenv("Q3MAP2_STANDIN_STEP_MS");
    }

    // Play starts the game on a port Orvane chose, with the file that sets
    // the password: the user's alone, and nowhere on a command line.
    void playStartsTheGameWithItsRemoteConsole()
    {
        auto w = Start();
        QVERIFY(w);
        QVERIFY(w->cmdPlay->isEnabled());
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        QVERIFY(w->Game().Running());
        QCOMPARE(Games(), std::vector<long>{w->Game().Pid()});
        const int port = w->Game().Port();
        QVERIFY(port > 0);
        QCOMPARE(Count("listen " + std::to_string(port)), 1);
        QCOMPARE(Count("exec orvane-rcon.cfg"), 1);

        const std::vector<std::string> expected = {"+set", "fs_basepath", m_scene->Game().string(), "+set", "fs_game",
                                                   "baseq3", "+set", "net_port", std::to_string(port), "+exec",
                                                   "orvane-rcon.cfg", "+devmap", "box"};
        QCOMPARE(Arguments(), expected);

        struct stat st {};
        QCOMPARE(::stat(PasswordFile().c_str(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0600u);
        const std::string password = Password();
        QCOMPARE(password.size(), std::size_t(32));
        const std::string cmdline = ReadFile("/proc/" + std::to_string(w->Game().Pid()) + "/cmdline");
        QVERIFY(cmdline.find("net_port") != std::string::npos);
        QVERIFY(cmdline.find(password) == std::string::npos);
        QVERIFY(ReadFile(Record()).find(password) == std::string::npos);

        // The game takes that password, and no other.
        QCOMPARE(Ask(port, password, "echo hello"), game::RconState::Answered);
        QCOMPARE(Ask(port, "0123456789abcdef0123456789abcdef", "echo hello"), game::RconState::Refused);
    }

    // A second Play, with its key, loads the map again in the running game.
    void aSecondPlayReloadsInTheRunningGame()
    {
        auto w = Start();
        QVERIFY(w);
        PlayKey();
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        const long pid = w->Game().Pid();
        PlayKey();
        QTRY_COMPARE_WITH_TIMEOUT(w->lblStatus->text(), QStringLiteral("box reloaded in the running game"), 10000);
        // The status comes as the command goes; the game records it a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(Count("rcon devmap box"), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Count("map box"), 2, 10000);
        QCOMPARE(Games(), std::vector<long>{pid});
        QCOMPARE(w->Game().Pid(), pid);

        // Another map of the same mod: the same game loads it.
        WriteFile(m_scene->Game() / "baseq3/maps/arena.map", ReadFile(m_scene->Game() / "baseq3/maps/box.map"));
        WriteFile(m_scene->Game() / "baseq3/maps/arena.bsp", "IBSP");
        QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
        QTRY_COMPARE(w->lstMaps->count(), 2);
        w->lstMaps->setCurrentItem(w->lstMaps->findItems(QStringLiteral("baseq3/maps/arena.map"), Qt::MatchExactly)
                                       .front());
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->lblStatus->text(), QStringLiteral("arena reloaded in the running game"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Count("rcon devmap arena"), 1, 10000);
        QCOMPARE(Games(), std::vector<long>{pid});
    }

    // F5 builds through the batch runner; its game line carries the port
    // and the file's name, and the running game loads the new map instead
    // of the runner starting a second one. The password is in no file of
    // the build and no line of its log.
    void playAfterBuildReloadsInTheRunningGame()
    {
        m_scene->UseLogging(m_scene->Root() / "logs");
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        const std::string password = Password();
        QVERIFY(!password.empty());

        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->lstMaps->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        progress::BuildSession* build = w->Builds().Latest();
        QVERIFY(build);
        QTRY_VERIFY_WITH_TIMEOUT(build->Ended(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Count("rcon devmap box"), 1, 10000);
        QCOMPARE(Games().size(), std::size_t(1));
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("box reloaded in the running game"));

        const std::string batch = ReadFile(m_scene->App() / "box.bat");
        const std::string gameLine = Lines(batch).back();
        QVERIFY2(gameLine.find(" +set net_port ") != std::string::npos && gameLine.ends_with(
                     " +exec orvane-rcon.cfg +devmap \"box\"\r"), gameLine.c_str());
        QVERIFY(batch.find(password) == std::string::npos);
        const std::string log = ReadFile(m_scene->Root() / "logs/build_box.log");
        QVERIFY(!log.empty());
        QVERIFY(log.find(password) == std::string::npos);
        for (bool flagged : {false, true}) {
            for (const std::shared_ptr<progress::LogLine>& line : build->Log().View(flagged))
                QVERIFY(line->text.find(password) == std::string::npos);
        }
    }

    // Rebuild on save with Play after build: each save's build ends in the
    // running game loading the map again.
    void rebuildOnSaveReloadsInTheRunningGame()
    {
        registry::SaveSettingValue("PlayAfterBuild", "1");
        auto w = Start();
        QVERIFY(w);
        QVERIFY(w->chkPlayAfterBuild->isChecked());
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        const fs::path map = m_scene->Game() / "baseq3/maps/box.map";
        QCOMPARE(w->SaveWatch().File(), QString::fromStdString(map.string()));
        QStringList statuses;
        connect(&w->Background(), &BackgroundBuilds::Status, this, [&statuses](const QString& t) { statuses << t; });
        connect(&w->Game(), &game::RunningGame::Status, this, [&statuses](const QString& t) { statuses << t; });
        std::ofstream(map, std::ios::app) << "// saved\n";
        QTRY_COMPARE_WITH_TIMEOUT(Count("rcon devmap box"), 1, 30000);
        QCOMPARE(Games().size(), std::size_t(1));
        // The build's outcome, then the game's word.
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("box reloaded in the running game"));
        QCOMPARE(statuses, (QStringList{QStringLiteral("Rebuilding box"),
                                        QStringLiteral("Build succeeded with 2 warnings (rebuild of box)"),
                                        QStringLiteral("box reloaded in the running game")}));
    }

    // The edit-to-play loop at its fastest: with the game running, a save
    // with one item moved rebuilds only the entities (BSP -onlyents, BSPC
    // -reach) and the running game loads the map again.
    void anItemMovedIsRebuiltShortAndReloadedInTheRunningGame()
    {
        const fs::path calls = m_scene->Root() / "calls.txt";
        qputenv("STANDIN_CALLS", QByteArray::fromStdString(calls.string()));
        registry::SaveSettingValue("PlayAfterBuild", "1");
        registry::SaveSettingValue("BSPCExe", (m_scene->Bin() / "bspc-standin").string());
        registry::SaveSettingValue("BSPC", "1");
        const fs::path map = m_scene->Game() / "baseq3/maps/box.map";
        std::ofstream(map, std::ios::app) << "// entity 3\n{\n\"classname\" \"item_health\"\n\"origin\" \"64 0 16\"\n}\n";
        auto w = Start();
        QVERIFY(w);
        QVERIFY(w->chkOnlyWhatChanged->isChecked());
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));

        // The first rebuild has no record: every stage.
        std::ofstream(map, std::ios::app) << "// saved\n";
        QTRY_COMPARE_WITH_TIMEOUT(Count("rcon devmap box"), 1, 30000);
        QVERIFY(ReadFile(calls).find(" -vis ") != std::string::npos);
        fs::remove(calls);

        std::string text = ReadFile(map);
        text.replace(text.find("\"origin\" \"64 0 16\""), 18, "\"origin\" \"96 0 16\"");
        WriteFile(map, text);
        QTRY_COMPARE_WITH_TIMEOUT(Count("rcon devmap box"), 2, 30000);
        QCOMPARE(Games().size(), std::size_t(1));
        const std::string ran = ReadFile(calls);
        QVERIFY2(ran.find(" -onlyents ") != std::string::npos && ran.find(" -fixaas ") != std::string::npos,
                 ran.c_str());
        QVERIFY2(ran.find(" -vis ") == std::string::npos && ran.find(" -light ") == std::string::npos, ran.c_str());
        QCOMPARE(QString::fromStdString(w->Background().RebuildQueue()->Session(0)->BuildPathText()),
                 QStringLiteral("entities only: 1 item moved; bots' routes kept"));
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("box reloaded in the running game"));
        qunsetenv("STANDIN_CALLS");
    }

    // Once the game has ended (quit from its console) its file goes, and
    // the next Play starts a new one.
    void aGameThatEndedIsStartedAgain()
    {
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        platform::LoopbackUdp console;
        QCOMPARE(console.Open(w->Game().Port()), 0);
        QCOMPARE(console.Send(game::RconPacket(Password(), "quit")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Game().Running(), 10000);
        QVERIFY(!fs::exists(PasswordFile()));

        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Games().size(), std::size_t(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 2, 10000);
        QCOMPARE(Count("rcon devmap box"), 0);
        QCOMPARE(w->Game().Pid(), Games().back());
        QVERIFY(fs::exists(PasswordFile()));

        // The file goes with the window too; the game goes on.
        const long pid = w->Game().Pid();
        w.reset();
        QVERIFY(!fs::exists(PasswordFile()));
        QCOMPARE(::kill(static_cast<pid_t>(pid), 0), 0);
    }

    // A game that doesn't answer the remote console is ended, and a new
    // one starts once it has gone: never two games, never the password
    // file of a game that runs rewritten.
    void aGameThatDoesntAnswerIsEndedBeforeANewOne()
    {
        qputenv("GAME_STANDIN_MODE", "ignore-rcon");
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        const long first = w->Game().Pid();
        const std::string firstPassword = Password();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QVERIFY(w->Game().Waiting());
        while (Games().size() < 2 && clock.elapsed() < 30000) {
            // Until the new game starts, the first one runs on its own file.
            if (::kill(static_cast<pid_t>(first), 0) == 0)
                QCOMPARE(Password(), firstPassword);
            QTest::qWait(20);
        }
        QVERIFY2(Games().size() == 2, qPrintable(m_status.join(QStringLiteral(" | "))));
        QVERIFY2(clock.elapsed() >= game::RunningGame::kAnswerTime.count() - 50,
                 qPrintable(QString::number(clock.elapsed()) + m_status.join(QStringLiteral(" | "))));
        QVERIFY2(::kill(static_cast<pid_t>(first), 0) != 0, "the game that didn't answer still runs");
        QCOMPARE(m_status, QStringList{QStringLiteral(
                               "The running game didn't answer: it is ended and box starts in a new game")});
        QCOMPARE(w->Game().Pid(), Games().back());
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 2, 10000);
        QVERIFY(Password() != firstPassword);
    }

    // The engine drops remote commands beyond about ten a second from one
    // address, whoever sends them (here a tool of the mapper's asking the
    // game): a rebuild on save still reloads the running game, once, and
    // no second game starts.
    void aRebuildReloadsTheGameWhoseRemoteConsoleIsBusy()
    {
        qputenv("GAME_STANDIN_MODE", "rate-limit");
        registry::SaveSettingValue("PlayAfterBuild", "1");
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        const fs::path map = m_scene->Game() / "baseq3/maps/box.map";
        QCOMPARE(w->SaveWatch().File(), QString::fromStdString(map.string()));

        // The other tool's questions come as the build ends, just before
        // the game is asked: all the engine takes, and more.
        platform::LoopbackUdp tool;
        QCOMPARE(tool.Open(w->Game().Port()), 0);
        const std::string password = Password();
        connect(&w->Background(), &BackgroundBuilds::Status, this, [&](const QString& text) {
            if (text.startsWith(QStringLiteral("Build succeeded"))) {
                for (int i = 0; i < 12; ++i)
                    QCOMPARE(tool.Send(game::RconPacket(password, "sv_mapChecksum")), 0);
            }
        });
        std::ofstream(map, std::ios::app) << "// saved\n";
        QTRY_COMPARE_WITH_TIMEOUT(Count("rcon sv_mapChecksum") + Count("dropped sv_mapChecksum"), 12, 30000);
        QCOMPARE(Count("dropped sv_mapChecksum"), 2);

        QTRY_COMPARE_WITH_TIMEOUT(w->lblStatus->text(), QStringLiteral("box reloaded in the running game"), 30000);
        QCOMPARE(Count("map box"), 2);
        QCOMPARE(Count("rcon devmap box"), 1);
        QCOMPARE(Games().size(), std::size_t(1));
        QVERIFY(w->Game().Running());
        QVERIFY(!w->Game().Waiting());
        QVERIFY2(m_status == QStringList{QStringLiteral("box reloaded in the running game")},
                 qPrintable(m_status.join(QStringLiteral(" | "))));
    }

    // A Play that comes while the game loads the map (a second build that
    // ended meanwhile) loads the map once more when the first load is done,
    // in the same game, however long the load takes.
    void aPlayWhileTheGameLoadsLoadsOnceMore()
    {
        qputenv("GAME_STANDIN_LOAD_MS", "1500");
        auto w = Start();
        QVERIFY(w);
        WriteFile(m_scene->Game() / "baseq3/maps/arena.map", ReadFile(m_scene->Game() / "baseq3/maps/box.map"));
        WriteFile(m_scene->Game() / "baseq3/maps/arena.bsp", "IBSP");
        QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
        QTRY_COMPARE(w->lstMaps->count(), 2);
        const auto select = [&w](const char* entry) {
            w->lstMaps->setCurrentItem(
                w->lstMaps->findItems(QString::fromLatin1(entry), Qt::MatchExactly).front());
        };
        select("baseq3/maps/box.map");
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("listen " + std::to_string(w->Game().Port())) == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!Recorded().empty() && Recorded().back() == "map box", 10000);
        // The game answers once its first load is done.
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Count("rcon devmap box"), 1, 10000);
        select("baseq3/maps/arena.map");
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->lblStatus->text(), QStringLiteral("arena reloaded in the running game"), 30000);
        QCOMPARE(Count("rcon devmap arena"), 1);
        QCOMPARE(Count("map arena"), 1);
        QCOMPARE(Count("map box"), 2);
        QCOMPARE(Games().size(), std::size_t(1));
        QVERIFY2(m_status == QStringList{QStringLiteral("arena reloaded in the running game")},
                 qPrintable(m_status.join(QStringLiteral(" | "))));
        qunsetenv("GAME_STANDIN_LOAD_MS");
    }

    // A Play while the game is being asked, the game having ended unheard:
    // one new game starts, with the map asked for last, not two.
    void aPlayAfterTheAskedGameEndedStartsOneGame()
    {
        qputenv("GAME_STANDIN_MODE", "ignore-rcon");
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QVERIFY(w->Game().Waiting());
        // The game goes; no event is served until the next Play, so the
        // window hasn't heard of it.
        const long pid = w->Game().Pid();
        QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
        QVERIFY(testsupport::WaitUntil([&] {
            const std::string text = ReadFile(stat);
            const std::size_t close = text.rfind(')');
            return close != std::string::npos && text.compare(close, 3, ") Z") == 0;
        }));
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Games().size(), std::size_t(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 2, 10000);
        QCOMPARE(m_status, QStringList{QStringLiteral("The running game ended: box starts in a new game")});
        QCOMPARE(w->Game().Pid(), Games().back());
        QVERIFY(!w->Game().Waiting());
    }

    // A game that never listens (a launcher script, or one still starting)
    // is never sent the password: it is waited for, then ended (killed, as
    // it passes SIGTERM over), and a new game starts.
    void aGameThatDoesntListenIsEndedBeforeANewOne()
    {
        fs::remove(m_scene->Game() / "quake3");
        WriteFile(m_scene->Game() / "quake3",
                  "#!/bin/sh\necho \"start $$\" >> \"$GAME_STANDIN_RECORD\"\ntrap '' TERM\nexec sleep 100\n");
        testsupport::MakeExecutable(m_scene->Game() / "quake3");
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Games().size(), std::size_t(1), 10000);
        const long first = Games().front();
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QVERIFY(w->Game().Waiting());
        QTRY_COMPARE_WITH_TIMEOUT(Games().size(), std::size_t(2), 30000);
        QVERIFY(::kill(static_cast<pid_t>(first), 0) != 0);
        QCOMPARE(m_status, QStringList{QStringLiteral(
                               "The running game doesn't listen: it is ended and box starts in a new game")});
    }

    // Other game options can't be taken by the running game: it is ended,
    // and one game runs with the new ones.
    void otherGameOptionsEndTheRunningGame()
    {
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        const long first = w->Game().Pid();
        registry::SaveSettingValue("GAMECmd", " +set sv_pure 0");
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Games().size(), std::size_t(2), 10000);
        QCOMPARE(Count("rcon devmap box"), 0);
        QCOMPARE(Arguments().at(4), std::string("sv_pure"));
        QTRY_VERIFY_WITH_TIMEOUT(::kill(static_cast<pid_t>(first), 0) != 0, 10000);
        QVERIFY(w->Game().Pid() != first);
        QVERIFY(fs::exists(PasswordFile()));
    }

    // A game folder that can't take the file: the game starts as it always
    // did, without the two settings, and the status says so once.
    void aReadOnlyGameFolderStartsTheGameWithoutReloads()
    {
        testsupport::DeniedPath denied(m_scene->Game() / "baseq3", testsupport::DeniedPath::Deny::Write);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 1, 10000);
        const std::vector<std::string> asToday = {"+set", "fs_basepath", m_scene->Game().string(), "+set", "fs_game",
                                                  "baseq3", "+devmap", "box"};
        QCOMPARE(Arguments(), asToday);
        QCOMPARE(m_status.size(), 1);
        QVERIFY2(m_status.front().startsWith(QStringLiteral("The game starts without map reloads: ")),
                 qPrintable(m_status.front()));
        QVERIFY(m_status.front().contains(QString::fromStdString(PasswordFile().string())));
        QVERIFY(w->Game().Running());
        QCOMPARE(w->Game().Port(), 0);

        // It can't reload: it is ended, and one game runs.
        const long first = w->Game().Pid();
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Count("map box") == 2, 10000);
        QCOMPARE(Games().size(), std::size_t(2));
        QVERIFY(::kill(static_cast<pid_t>(first), 0) != 0);
        QCOMPARE(Arguments(), asToday);
        QCOMPARE(m_status.size(), 1);
    }
};

QTEST_MAIN(RunningGameFlowTest)
#include "RunningGameFlowTest.moc"
