// The map list's entries as the search writes them, with the system's own
// separator ("baseq3\maps\box.map" on Windows), read back by the window's
// Build, View .Bat and Play: their mod folder, map name and full path.
#include "frmMain.h"

#include "Registry.h"
#include "TestSettings.h"
#include "TextFile.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

class MapEntryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void listedEntryBuildsWithItsModFolderAndPath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Native paths throughout, as Directory Options stores them.
        const fs::path root = fs::path(dir.path().toStdWString()).make_preferred();
        const fs::path app = root / "app";
        const fs::path game = root / "game";
        const fs::path bin = platform::ExecutableFolder();
        fs::create_directories(app);
        fs::create_directories(game / "baseq3" / "maps");
        for (const char* f : {"orvane.bdf", "custombat.bdf"})
            fs::copy_file(bin / f, app / f);
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "box.map", game / "baseq3" / "maps" / "box.map");
        // The .bsp of an earlier build: Play is enabled for it.
        std::ofstream(game / "baseq3" / "maps" / "box.bsp") << "IBSP";

        testsupport::TestSettings settings;
        settings.Use("Orvane", dir.path() + QStringLiteral("/config"));
        registry::SaveSettingValue("GameExe", (game / "quake3.exe").string());
        registry::SaveSettingValue("GameDir", game.string());
#ifdef _WIN32
        registry::SaveSettingValue("Q3Map2", (bin / "q3map2-standin.exe").string());
#else
        registry::SaveSettingValue("Q3Map2", (bin / "q3map2-standin").string());
#endif

        frmMain w(app.string());
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.lstMaps->count() == 1 && !w.IsSearching(), 10000);
        const QString entry = QString::fromStdString((fs::path("baseq3") / "maps" / "box.map").string());
        QCOMPARE(w.lstMaps->item(0)->text(), entry);
        w.lstMaps->setCurrentItem(w.lstMaps->item(0));
        QVERIFY(w.cmdBuild->isEnabled());
        QVERIFY(w.cmdPlay->isEnabled());

        const build::Result<std::string> batch = w.WriteBatchFor((game / "baseq3" / "maps" / "box.map").string());
        QVERIFY2(batch, batch ? "" : batch.error().description.c_str());
        std::ifstream in(*batch, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The compiler gets the map's full path and the base game cut from the entry.
        const std::string written = text.str();
        QVERIFY2(written.find("\"" + (game / "baseq3" / "maps" / "box.map").string() + "\"") != std::string::npos,
                 written.c_str());
        QVERIFY2(written.find("-fs_game \"baseq3\"") != std::string::npos, written.c_str());
    }
};

QTEST_MAIN(MapEntryWindowTest)
#include "MapEntryWindowTest.moc"
