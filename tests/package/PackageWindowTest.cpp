// The "Package for release" window on the test mod, as a user works it:
// what it lists, Write held back while files are missing, the check box
// that lets it write, and the package written.
#include "frmPackage.h"
#include "ScratchFolder.h"
#include "TestMod.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>

namespace fs = std::filesystem;

// Qt Test runs each private slot as a test of its own. Each one builds its own folder and window,
// so they share no state and may run in any order.
class PackageWindowTest : public QObject {
    Q_OBJECT
private slots:
    void writesOnlyOnceMissingFilesAreAllowed()
    {
        testsupport::ScratchFolder folder;
        const fs::path mod = folder / "game/tmod";
        const fs::path map = testmod::MakeMod(mod);
        testmod::MakeBase(folder / "game/basegame");
        // Has to exist before the window is made, as the window's contents are read straight after
        // that.
        testmod::Write(mod / "maps/tmbox.bsp", "IBSP");
        fs::last_write_time(mod / "maps/tmbox.bsp", fs::last_write_time(map) + std::chrono::seconds(5));

        frmPackage window(map.string(), "basegame");
        // Without this the check box would not count as visible, whatever the window had set on
        // it.
        window.show();
        // Widgets are looked up by object name, and findChild gives null when a name or type
        // doesn't match.
        auto* contents = window.findChild<QPlainTextEdit*>(QStringLiteral("txtContents"));
        auto* output = window.findChild<QLineEdit*>(QStringLiteral("txtOutput"));
        auto* allow = window.findChild<QCheckBox*>(QStringLiteral("chkAllowMissing"));
        auto* write = window.findChild<QPushButton*>(QStringLiteral("cmdWrite"));
        auto* outcome = window.findChild<QLabel*>(QStringLiteral("lblOutcome"));
        // A failed QVERIFY returns from the test at once, so no null pointer is used below.
        QVERIFY(contents && output && allow && write && outcome);
        const QString listed = contents->toPlainText();
        QVERIFY2(listed.contains(QStringLiteral("texture textures/tm/missing (2 faces), line 54")), qPrintable(listed));
        QVERIFY2(listed.contains(QStringLiteral("textures/tm/glow.tga")), qPrintable(listed));
        // At first the game folder's NAME.pk3, which the game doesn't read.
        QCOMPARE(output->text(), QString::fromStdString((folder / "game/tmbox.pk3").string()));
        // Held back by the missing texture alone: the .bsp is there and newer than the map.
        QVERIFY(!write->isEnabled());
        QVERIFY(allow->isVisible());
        QVERIFY(outcome->text().contains(QStringLiteral("1 file the map uses is found nowhere")));

        const fs::path chosen = folder / "release/tmbox.pk3";
        fs::create_directories(chosen.parent_path());
        // Typed keys replace the selected text; without the selection they would be added to the
        // default path.
        output->selectAll();
        QTest::keyClicks(output, QString::fromStdString(chosen.string()));
        // Clicks near the left edge, on the box itself. A click without a point lands in the
        // middle of the widget, which may lie past the end of the label, where a check box doesn't
        // react.
        QTest::mouseClick(allow, Qt::LeftButton, {}, QPoint(8, allow->height() / 2));
        QVERIFY(allow->isChecked());
        QVERIFY(write->isEnabled());
        // The outcome is read on the next line without waiting, so the package has to be finished
        // when the click returns.
        QTest::mouseClick(write, Qt::LeftButton);
        QVERIFY2(outcome->text().startsWith(QStringLiteral("Wrote ") + QString::fromStdString(chosen.string())),
                 qPrintable(outcome->text()));
        // No .aas was made, so it isn't expected.
        std::set<std::string> expected = testmod::ExpectedPackage(false);
        QVERIFY(testmod::Pk3Names(chosen) == expected);
    }

    void saysWhyNoPackageCanBeMade()
    {
        testsupport::ScratchFolder folder;
        const fs::path map = testmod::MakeMod(folder / "game/tmod");
        // No .bsp: the map was never built.
        testmod::MakeBase(folder / "game/basegame");
        // Not shown this time: the text and the button's state must be right as soon as the window
        // is built.
        frmPackage window(map.string(), "basegame");
        auto* contents = window.findChild<QPlainTextEdit*>(QStringLiteral("txtContents"));
        QVERIFY(contents->toPlainText().contains(QStringLiteral("there is no tmbox.bsp beside the map")));
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("cmdWrite"))->isEnabled());
        // The .bsp is still missing too, but the reason looked for now is the base game's folder.
        frmPackage noBase(map.string(), "nosuchgame");
        QVERIFY(noBase.findChild<QPlainTextEdit*>(QStringLiteral("txtContents"))
                    ->toPlainText()
                    .contains(QStringLiteral("the base game's folder")));
    }
};

// Supplies main() with the application object that widgets need. The .moc include has to follow
// the class, since the generated code needs its full definition.
QTEST_MAIN(PackageWindowTest)
#include "PackageWindowTest.moc"
