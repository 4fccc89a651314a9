// A map named when Orvane starts, a second start handing its map to the
// running window, and the batch file written from the command line.

#include "frmMain.h"

#include "ModalWatch.h"
#include "Registry.h"
#include "SingleInstance.h"
#include "TextFile.h"

#include <QFileInfo>
#include <QListWidget>
#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Parent folders come first because an ofstream doesn't create them. An existing file is cut to
// the same four characters of empty braces.
void Touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{\n}\n";
}

// Qt keeps the current item and the selection apart, so a row that is current but not selected
// counts as nothing. With no current item the result is an empty string too, which is what the
// test for a refused map compares against.
QString Selected(const frmMain& w)
{
    QListWidgetItem* item = w.lstMaps->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace

class StartRequestTest : public QObject {
    Q_OBJECT

private:
    // Replaced by init before each test and each data row. Dropping the old QTemporaryDir deletes
    // its whole tree, so nothing a test wrote carries over to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    fs::path m_game;

    // Ends in a slash, unlike the other paths here. init doesn't create this folder.
    std::string App() const { return m_dir->path().toStdString() + "/app/"; }
    // The argument must not start with a slash, or the path operator would drop m_game and keep
    // the argument alone.
    QString GameFile(const char* relative) const { return QString::fromStdString((m_game / relative).string()); }

    // The built program, run as a user would start it a second time, or a
    // copy of it laid out as an installation.
    QProcess* Orvane(const QStringList& args, const std::string& program = platform::ExecutableFolder() + "orvane",
                     bool quitWhenShown = false)
    {
        // Owned by the test object, so callers don't delete it.
        auto* process = new QProcess(this);
        // Read at the time of the call, after init has set the XDG variables. The child therefore
        // shares this test's settings and runtime folder, which is how two starts come to meet on
        // one socket.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (quitWhenShown)
            env.insert(QStringLiteral("ORVANE_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        process->setProcessEnvironment(env);
        // Relative map arguments count from here: mymod/maps/arena.map means that file under
        // m_game.
        process->setWorkingDirectory(QString::fromStdString(m_game.string()));
        // Returns without waiting for the program to end; each caller waits with its own time
        // limit.
        process->start(QString::fromStdString(program), args);
        return process;
    }

private slots:
    // Qt Test runs this before every test function and every data row. The XDG variables are set
    // before the first setting is saved, so that the settings land in the temporary folder and not
    // in the user's own.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const fs::path root = m_dir->path().toStdString();
        qputenv("XDG_CONFIG_HOME", (root / "config").string().c_str());
        qputenv("XDG_DATA_HOME", (root / "data").string().c_str());
        fs::create_directories(root / "runtime");
        // The XDG rules ask for a runtime folder that only its owner can enter.
        fs::permissions(root / "runtime", fs::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", (root / "runtime").string().c_str());
        registry::SetSettingsProduct("Orvane");
        m_game = root / "game";
        Touch(m_game / "baseq3/maps/box.map");
        Touch(m_game / "baseq3/maps/box.bsp");
        Touch(m_game / "mymod/maps/arena.map");
        // Inside a mod but not under maps/, for the tests that expect a refusal.
        Touch(m_game / "baseq3/src/loose.map");
        registry::SaveSettingValue("GameDir", m_game.string());
        registry::SaveSettingValue("Q3Map2", "/tools/q3map2");
    }

    void mapOnTheCommandLineIsSelectedOnceTheListIsFilled_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("entry");
        QTest::newRow("listed") << "*.map" << "mymod/maps/arena.map" << "mymod/maps/arena.map";
        // The pattern can't match a .bsp, so the named file has to get into the list by another
        // way than the search.
        QTest::newRow("not matched by the pattern") << "*.map" << "baseq3/maps/box.bsp" << "baseq3/maps/box.bsp";
        QTest::newRow("pattern matches nothing yet") << "zz*" << "baseq3/maps/box.map" << "baseq3/maps/box.map";
    }

    void mapOnTheCommandLineIsSelectedOnceTheListIsFilled()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, map);
        QFETCH(QString, entry);
        frmMain w(App());
        // Pattern and map are both given before the window shows, so the request has to outlast
        // the filling of the list. QTRY_COMPARE then runs the event loop until the entry is
        // selected.
        w.cmbSearch->setEditText(pattern);
        w.SelectMapOnStart((m_game / map.toStdString()).string());
        w.show();
        QTRY_COMPARE(Selected(w), entry);
        QVERIFY(w.cmdOpen->isEnabled());
        // The button's caption follows the selected file's type: box.bsp gives BSPC, the two .map
        // rows give Build.
        QCOMPARE(w.cmdBuild->text(), entry.endsWith(QLatin1String(".bsp")) ? QStringLiteral("&BSPC")
                                                                           : QStringLiteral("&Build"));
    }

    void aFileOutsideTheMapsFoldersIsExplained()
    {
        frmMain w(App());
        QList<testsupport::ShownMessage> boxes;
        // Must be in place before the window shows, since a modal box with nobody to press its
        // button would hold up the test. It writes into boxes, which is declared first and so
        // outlives it.
        const testsupport::ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes));
        w.SelectMapOnStart(GameFile("baseq3/src/loose.map").toStdString());
        w.show();
        QTRY_COMPARE(boxes.size(), 1);
        const QString shown = boxes[0].text;
        QVERIFY2(shown.contains(QStringLiteral("is not in the maps folder")), qPrintable(shown));
        QCOMPARE(Selected(w), QString());
    }

    void aSecondStartHandsItsMapToTheRunningWindow()
    {
        frmMain w(App());
        ui::SingleInstance instance(QStringLiteral("orvane"));
        QVERIFY(instance.Listen());
        connect(&instance, &ui::SingleInstance::messageReceived, &w, &frmMain::TakeStartRequest);
        w.show();
        QTRY_VERIFY(w.lstMaps->count() > 0);

        // Relative to the folder it was started in, as a map editor would.
        QProcess* second = Orvane({QStringLiteral("mymod/maps/arena.map")});
        // The wait has to keep this process's event loop turning, because the listening instance
        // lives here. A blocking waitForFinished would leave the second start without an answer.
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 15000);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(Selected(w), QStringLiteral("mymod/maps/arena.map"));
        QVERIFY(w.isVisible());
    }

    // The program itself: the first start listens for later ones once its
    // window is up, and a second start hands its map over and ends.
    void aSecondStartOfTheProgramHandsItsMapToTheFirst()
    {
        QProcess* first = Orvane({});
        const QString socket = ui::SingleInstance::SocketPath(QStringLiteral("orvane"));
        // The socket file's appearance is the sign that the first start is listening; a second
        // start before that could find nobody to hand its map to.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        QCOMPARE(first->state(), QProcess::Running);

        QProcess* second = Orvane({QStringLiteral("mymod/maps/arena.map")});
        // Blocking is fine here, as the listener is a process of its own.
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        first->terminate();
        QVERIFY(first->waitForFinished(15000));
    }

    // For timing the start: with ORVANE_QUIT_WHEN_SHOWN the program says
    // "shown" once its window has been painted, and ends.
    void aTimedStartSaysWhenTheWindowShowsAndEnds()
    {
        QProcess* timed = Orvane({}, platform::ExecutableFolder() + "orvane", true);
        QVERIFY(timed->waitForFinished(15000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(timed->exitStatus(), QProcess::NormalExit);
        QCOMPARE(timed->exitCode(), 0);
        QCOMPARE(timed->readAllStandardOutput(), QByteArray("shown\n"));
    }

    void anInstalledCopyWritesItsBatchFileInTheUsersFolder()
    {
        // bin/ without definition files, share/orvane/ with them.
        const fs::path prefix = fs::path(m_dir->path().toStdString()) / "prefix";
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share/orvane");
        // copy_file throws if the source is missing, which ends the test here.
        fs::copy_file(platform::ExecutableFolder() + "orvane", prefix / "bin/orvane");
        for (const char* name : {"orvane.bdf", "custombat.bdf", "suparsecrat.bdf"})
            fs::copy_file(platform::ExecutableFolder() + name, prefix / "share/orvane" / name);
        const std::string installed = (prefix / "bin/orvane").string();

        QProcess* process = Orvane({QStringLiteral("--write-batch"), GameFile("baseq3/maps/box.map")}, installed);
        QVERIFY(process->waitForFinished(15000));
        QCOMPARE(process->exitCode(), 0);
        const QString printed = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
        // Under the XDG_DATA_HOME that init set.
        const fs::path user = fs::path(m_dir->path().toStdString()) / "data/Kestrova/Orvane";
        QCOMPARE(printed, QString::fromStdString((user / "box.bat").string()));
        QVERIFY(fs::is_regular_file(user / "box.bat"));
        QVERIFY(fs::is_regular_file(user / "orvane.bdf"));
        QVERIFY(!fs::exists(prefix / "bin/box.bat"));

        // The same installation with a map outside maps/: exit code 1, and the reason goes to
        // standard error, not standard output.
        QProcess* refused =
            Orvane({QStringLiteral("--write-batch"), GameFile("baseq3/src/loose.map")}, installed);
        QVERIFY(refused->waitForFinished(15000));
        QCOMPARE(refused->exitCode(), 1);
        QVERIFY(refused->readAllStandardError().contains("is not in the maps folder"));
    }
};

QTEST_MAIN(StartRequestTest)
#include "StartRequestTest.moc"
