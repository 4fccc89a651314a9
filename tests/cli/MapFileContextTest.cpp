// `orvane --build`'s context of a map file named by its full path: the list
// entry below the game folder, and from it the mod folder and map name the
// batch file needs, with the system's separator (on Windows "C:\..." paths
// and "baseq3\maps\box.map"); the log beside the batch files by default.
#include "CommandLineBuild.h"

#include "MapEntry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class MapFileContextTest : public QObject {
    Q_OBJECT

private slots:
    void mapFileGivesEntryModAndName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mod");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("full");
        QTest::newRow("map") << "baseq3/maps/box.map" << "baseq3" << "box" << true;
        QTest::newRow("bsp of a mod, capital MAPS") << "MyMod/MAPS/arena.bsp" << "mymod" << "arena" << false;
    }

    void mapFileGivesEntryModAndName()
    {
        QFETCH(QString, file);
        QFETCH(QString, mod);
        QFETCH(QString, name);
        QFETCH(bool, full);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Native full paths, as the settings and a command prompt give them.
        const fs::path root = fs::path(dir.path().toStdWString()).make_preferred();
        const fs::path app = root / "app";
        const fs::path map = (root / "game" / file.toStdString()).make_preferred();
        fs::create_directories(app);
        fs::create_directories(map.parent_path());
        std::ofstream(map) << "{\n}\n";
        std::string appFolder = app.string();
        appFolder += fs::path::preferred_separator == L'\\' ? '\\' : '/';

        build::BuildSettings settings;
        settings.gameDir = (root / "game").string();
        settings.q3map2 = (root / "q3map2").string();
        const build::Result<build::CommandContext> context =
            buildqueue::ContextForMapFile(appFolder, profiles::BuildChoices{}, settings, map.string());
        QVERIFY2(context, context ? "" : context.error().description.c_str());

        const std::string entry = context->window.entry;
        QCOMPARE(QString::fromStdString(entry), QString::fromStdString(fs::path(file.toStdString()).make_preferred().string()));
        QCOMPARE(context->window.kind, full ? build::BuildKind::Full : build::BuildKind::BspcOnly);
        const build::Result<std::string> modFolder = build::ModFolder(entry, context->separator);
        QVERIFY2(modFolder, modFolder ? "" : modFolder.error().description.c_str());
        QCOMPARE(QString::fromStdString(*modFolder), mod);
        const build::Result<std::string> mapName = build::MapName(entry, context->separator);
        QVERIFY(mapName);
        QCOMPARE(QString::fromStdString(*mapName), name);
        QCOMPARE(build::MapPath(entry, settings.gameDir, context->separator), map.string());
        // The log goes beside the batch files, a full path as it is.
        QCOMPARE(context->settings.logDir, appFolder);
        QVERIFY(build::IsFullPath(context->settings.logDir, context->separator));
    }
};

QTEST_APPLESS_MAIN(MapFileContextTest)
#include "MapFileContextTest.moc"
