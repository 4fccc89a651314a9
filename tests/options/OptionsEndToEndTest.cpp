// From the main window: Custom mode for LIGHT chosen by clicking, its
// options saved through the dialog, and the next batch file carrying them.
#include "frmMain.h"

#include "OpenInTextEditor.h"
#include "ModalWatch.h"
#include "Registry.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "frmBuildOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The tests address options by number, counted from 1 over the ChkButton and ChkBtnTxt lines of a
// section; captions and the column break don't count. In LIGHT, 3 is Bounce and 5 is Shade angles,
// so inserting or moving a switch here means changing the indices below.
const char* const Definitions = "BSP\r\n{\r\nNormalCmd(-meta)\r\n}\r\n"
                                "VIS\r\n{\r\nNormalCmd()\r\n}\r\n"
                                "LIGHT\r\n{\r\n"
                                "NormalCmd(-fast)\r\n"
                                "LabelLine(Quality)\r\n"
                                "ChkButton(Fast,-fast,1,Quick lighting\\nfor test builds)\r\n"
                                "ChkButton(Filter,-filter,0)\r\n"
                                "ChkBtnTxt(Bounce,-bounce %t,0,2,40,Radiosity passes, 0 switches it off)\r\n"
                                "NewColumn\r\n"
                                "LabelLine(Extras)\r\n"
                                "ChkButton(Patch shadows,-patchshadows,0)\r\n"
                                "ChkButton(Shade angles,-shade %i,1)\r\n"
                                "}\r\n"
                                "BSPC\r\n{\r\nChkButton(Force sides visible,-forcesidesvisible,1)\r\n"
                                "ChkButton(Optimize,-optimize,0)\r\n}\r\n"
                                "GAME\r\n{\r\nNormalCmd(+set sv_pure 0)\r\nChkButton(Full screen,+set r_fullscreen %i,0)\r\n}\r\n";

void ClickOn(QAbstractButton* button)
{
    // Clicks near the left edge, where the box or circle is drawn. Check boxes and radio buttons
    // react only over their mark and label, so the centre of a wide one with a short caption could
    // miss.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// The options dialog once it is shown over the main window and has the focus.
frmBuildOptions* ShownOptionsDialog()
{
    return testsupport::WaitForModal<frmBuildOptions>();
}

} // namespace

// Qt Test runs init before and cleanup after each test slot, so every test gets a fresh folder
// tree, settings and definitions, and none may rely on what another one saved.
class OptionsEndToEndTest : public QObject {
    Q_OBJECT

private:
    // Owns the folder on disk: resetting the pointer deletes the whole tree.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The first two lie inside the temporary folder. m_bin is the folder of the running test
    // program and is not removed.
    fs::path m_app, m_game, m_bin;

    // View .Bat with the map selected, the text editor replaced by a
    // recorder: the batch file written, or nothing when it was not opened.
    std::string ViewBat(frmMain& w) const
    {
        // The opener below keeps a reference to this local list, so it has to be taken out again
        // before the function returns.
        QStringList opened;
        viewer::SetTextEditorOpener([&opened](const QString& path, QWidget*) {
            opened << path;
            return platform::StartResult{true, 0, {}};
        });
        w.lstMaps->setCurrentItem(w.lstMaps->item(0));
        QTest::mouseClick(w.cmdOpen, Qt::LeftButton);
        viewer::SetTextEditorOpener({});
        // Requires exactly one opening, of exactly this file. Anything else gives an empty text,
        // which makes the caller's search for a command line fail.
        if (opened != QStringList{QString::fromStdString((m_app / "box.bat").string())})
            return {};
        return ReadFile(m_app / "box.bat");
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        fs::path root = m_dir->path().toStdString();
        m_app = root / "app";
        // The space in the folder name makes the quotes around paths in the batch file matter.
        m_game = root / "Quake III";
        m_bin = platform::ExecutableFolder();
        WriteFile(m_app / "orvane.bdf", Definitions);
        WriteFile(m_game / "baseq3/maps/box.map", "{\n}\n");
        // Points the per-user configuration folder into the temporary tree. It has to come before
        // the first registry call, so that the settings don't mix with those of the user running
        // the test.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));
        registry::SetSettingsProduct("Orvane");
        registry::SaveSettingValue("GameExe", (m_game / "quake3").string());
        registry::SaveSettingValue("GameDir", m_game.string());
        registry::SaveSettingValue("Q3Map2", (m_bin / "q3map2-standin").string());
    }

    void cleanup()
    {
        // Runs after a failed test too, which may have left its dialog open. Windows have to be
        // gone before their files are deleted.
        viewer::SetTextEditorOpener({});
        QTRY_VERIFY(!QApplication::activeModalWidget());
        m_dir.reset();
    }

    void customLightOptionsReachTheBatchFile()
    {
        frmMain w(m_app.string());
        w.show();
        // Waits for the map list, because ViewBat later selects its first row.
        QTRY_COMPARE(w.lstMaps->count(), 1);
        QVERIFY(!w.cmdLIGHT->isEnabled());
        // Index 2 is the Custom choice; the options button stays disabled until it is picked.
        ClickOn(w.optLIGHT[2]);
        QVERIFY(w.optLIGHT[2]->isChecked());
        QVERIFY(w.cmdLIGHT->isEnabled());

        // The click has to return while the dialog is still open, since the same function goes on
        // to operate it.
        QTest::mouseClick(w.cmdLIGHT, Qt::LeftButton);
        // A QPointer turns null when the dialog is destroyed, which lets the test wait for that
        // after Save instead of touching a dead object.
        QPointer<frmBuildOptions> dialog = ShownOptionsDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Light options"));
        QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(&w));
        ClickOn(dialog->chkOption[3]);
        QTest::mouseClick(dialog->txtInput[3], Qt::LeftButton);
        // Selects the default "2" first, so typing replaces it; otherwise the field could end up
        // as "24" or "42". The keys go to whatever has the focus, which also shows that the click
        // moved it into the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
        // Shade angles starts ticked by default, so this click clears it.
        ClickOn(dialog->chkOption[5]);
        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!dialog);

        const std::string batch = ViewBat(w);
        // Fast comes from its default, Bounce and its 4 from the clicks, and the cleared Shade
        // angles is written as 0. Searching for the whole line with its line end also proves that
        // nothing else was added to it.
        const std::string lightLine = "\"" + (m_bin / "q3map2-standin").string() + "\" -fs_basepath \"" +
                                      m_game.string() + "\" -fs_game \"baseq3\" -light -fast -bounce 4 -shade 0 \"" +
                                      (m_game / "baseq3/maps/box.map").string() + "\"\r\n";
        QVERIFY2(batch.find(lightLine) != std::string::npos, batch.c_str());
    }

    // Custom mode chosen, the options dialog never saved: the batch file
    // runs the stages with what their dialogs show (the definitions'
    // defaults and the states saved for them), not bare.
    void customStagesNeverSavedRunWithWhatTheirDialogsShow()
    {
        // Only Filter has a saved state; the other switches have to come from the definitions.
        WriteFile(m_app / "buildoptions.bdf", "LIGHT:-filter,1\r\n");
        registry::SaveSettingValue("BSPCExe", (m_bin / "bspc-standin").string());
        frmMain w(m_app.string());
        w.show();
        QTRY_COMPARE(w.lstMaps->count(), 1);
        ClickOn(w.optLIGHT[2]);
        ClickOn(w.optBSPC[2]);
        QVERIFY(w.optLIGHT[2]->isChecked() && w.optBSPC[2]->isChecked());
        // Confirms the starting point: no command text has been stored for LIGHT, so the batch
        // file can't be taking it from there.
        QCOMPARE(registry::ReadSettingValue("LIGHTCmd"), std::nullopt);

        QTest::mouseClick(w.cmdLIGHT, Qt::LeftButton);
        QPointer<frmBuildOptions> dialog = ShownOptionsDialog();
        QVERIFY(dialog);
        QStringList ticked;
        for (int i = 1; i <= dialog->OptionCount(); ++i) {
            if (dialog->chkOption[static_cast<size_t>(i)]->isChecked())
                ticked << dialog->chkOption[static_cast<size_t>(i)]->text();
        }
        // Fast and Shade angles are ticked by default, Filter by its saved line. Bounce stays
        // clear because its default is 0.
        QCOMPARE(ticked, (QStringList{"Fast", "Filter", "Shade angles"}));
        // Cancel stores nothing, so the batch file below still has to work out the switches
        // itself.
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!dialog);

        const std::string batch = ViewBat(w);
        const std::string map = (m_game / "baseq3/maps/box").string();
        // The same three options as in the dialog, with %i filled in as 1.
        QVERIFY2(batch.find(" -light -fast -filter -shade 1 \"" + map + ".map\"\r\n") != std::string::npos,
                 batch.c_str());
        // BSPC's dialog was never opened at all. Its first switch defaults to 1 and the second to
        // 0, and here the switches follow the file name.
        QVERIFY2(batch.find(" -bsp2aas \"" + map + ".bsp\" -forcesidesvisible\r\n") != std::string::npos,
                 batch.c_str());
    }

    void gameOptionsButtonOpensTheGameDialog()
    {
        frmMain w(m_app.string());
        w.show();
        QVERIFY(w.Command1->isEnabled());
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QPointer<frmBuildOptions> dialog = ShownOptionsDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Game options"));
        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        // The fallback text can't be a real command, so a setting that was never written shows up
        // as such. The NormalCmd switch of the section is not part of the result.
        QCOMPARE(registry::GetSettingValue("GAMECmd", "<unset>"), std::string(" +set r_fullscreen 0"));
        // The command holds the filled-in 0, while the saved line keeps %i in its key and the
        // state behind the comma.
        QCOMPARE(ReadFile(m_app / "buildoptions.bdf"), std::string("GAME :+set r_fullscreen %i,0\r\n"));
    }
};

// Supplies the main function with a QApplication. The .moc file has to be included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(OptionsEndToEndTest)
#include "OptionsEndToEndTest.moc"
