/*
 * Runs ui::ShownFileNames over a table of captions: off Windows the .exe ending must vanish from
 * file names inside a text, while on Windows every row must come back unchanged. QtTest calls the
 * _data slot first, then the test slot once for each row.
 */
#include "General.h"

#include <QtTest>

class ShownFileNamesTest : public QObject {
    Q_OBJECT

private slots:
    void executableEndingIsDropped_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("label") << "Q3Map2.exe location:" << "Q3Map2 location:";
        QTest::newRow("tooltip") << "Starts Quake3.exe using the specified map" << "Starts Quake3 using the specified map";
        QTest::newRow("any case, end of text") << "run BSPC.EXE" << "run BSPC";
        // A space before .exe means there is no file name to shorten.
        QTest::newRow("no file name before it") << "the .exe ending" << "the .exe ending";
        QTest::newRow("longer ending") << "setup.exec and a.exe2" << "setup.exec and a.exe2";
        QTest::newRow("filter pattern kept") << "Game Executable (*.exe)" << "Game Executable (*.exe)";
    }

    void executableEndingIsDropped()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
#ifdef _WIN32
        // Windows programs have the ending: the caption stays as it is.
        QCOMPARE(ui::ShownFileNames(caption), caption);
#else
        QCOMPARE(ui::ShownFileNames(caption), shown);
#endif
    }
};

QTEST_APPLESS_MAIN(ShownFileNamesTest)
#include "ShownFileNamesTest.moc"
