// Profiles whose values would change the quoting of a batch line, through
// the main window: a line that opens a double quote and never closes it is
// told at start with its number, the good line of the same name is the one
// chosen and built with, and Save writes the broken line back as it was; a
// switch stored by hand that no profile can hold is refused by Save, and the
// build names it.
#include "frmMain.h"

#include "BuildScene.h"
#include "ModalWatch.h"
#include "ProfileBox.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ModalAnswer;
using testsupport::ModalOptions;
using testsupport::ReadFile;
using testsupport::ShownMessage;
using testsupport::WriteFile;

namespace {

void ClickOn(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Alt+F, the Profile label's key, then arrow keys to the profile.
void ChooseWithKeys(frmMain& w, const QString& shown)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cmbProfile));
    const int target = w.cmbProfile->findText(shown);
    QVERIFY(target >= 0);
    while (w.cmbProfile->currentIndex() != target) {
        const int before = w.cmbProfile->currentIndex();
        QTest::keyClick(w.cmbProfile, before < target ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(w.cmbProfile->currentIndex() != before);
    }
}

// Save in the menu beside the box, opened with a click.
void SaveFromProfileMenu(frmMain& w)
{
    QTest::mouseClick(w.cmdProfileMenu, Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
}

} // namespace

class ProfileQuotesWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::BuildScene> m_scene;

    fs::path ProfilesFile() const { return m_scene->App() / "profiles.bdf"; }
    std::string MapPath() const { return (m_scene->Game() / "baseq3/maps/box.map").string(); }

    // A window with the map selected, active, the focus in the map list;
    // the message about the profiles file's broken lines, which comes
    // before the map list, is answered and kept in `told`.
    std::unique_ptr<frmMain> Start(QList<ShownMessage>& told, bool brokenLines)
    {
        std::unique_ptr<frmMain> w;
        {
            ModalOptions options = ModalOptions().Named(QStringLiteral("ProfileProblemsBox"));
            if (!brokenLines)
                options.Optional();
            ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&told), options);
            w = m_scene->StartWithMapSelected();
        }
        if (!w)
            return nullptr;
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        w->lstMaps->setFocus();
        return w;
    }

private slots:
    void init() { m_scene = std::make_unique<testsupport::BuildScene>(); }

    void cleanup()
    {
        QTRY_VERIFY(!QApplication::activeModalWidget());
        m_scene.reset();
    }

    void unclosedQuoteIsToldAndTheGoodLineIsBuilt()
    {
        const std::string broken = "LIGHTCmd = \" -fast";
        WriteFile(ProfilesFile(),
                  "[Mine]\nLIGHT = Custom\n" + broken + "\nLIGHTCmd = \" -fast -filter\"\nPauseAfterLight = 0\n");
        QList<ShownMessage> told;
        auto w = Start(told, true);
        QVERIFY(w);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].text.contains(QStringLiteral("line 3: LIGHTCmd opens a double quote it never closes")),
                 qPrintable(told[0].text));
        QVERIFY2(!told[0].text.contains(QStringLiteral("twice")), qPrintable(told[0].text));

        ChooseWithKeys(*w, QStringLiteral("Mine"));
        QVERIFY(w->optLIGHT[2]->isChecked());
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", ""), " -fast -filter");
        QVERIFY(w->WriteBatchFor(MapPath()));
        const std::string batch = ReadFile(m_scene->App() / "box.bat");
        QVERIFY2(batch.find(" -light -fast -filter \"" + MapPath() + "\"\r\n") != std::string::npos, batch.c_str());

        // Saved with a change: the profile's values, then the broken line as it was.
        ClickOn(w->chkPauseAfterLight);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Mine *"));
        SaveFromProfileMenu(*w);
        QTRY_COMPARE(w->cmbProfile->currentText(), QStringLiteral("Mine"));
        const std::string file = ReadFile(ProfilesFile());
        QVERIFY2(file.find("LIGHTCmd = \" -fast -filter\"\n") != std::string::npos, file.c_str());
        QVERIFY2(file.find("PauseAfterLight = 1\n") != std::string::npos, file.c_str());
        QVERIFY2(file.find("\n" + broken + "\n") != std::string::npos, file.c_str());
        QVERIFY2(file.find("\" \" -fast") == std::string::npos, file.c_str());
    }

    // As an older version stored it from such a line.
    void storedSwitchesNoProfileCanHoldAreRefused()
    {
        const std::string profiles = "[Mine]\nLIGHT = Normal\n";
        WriteFile(ProfilesFile(), profiles);
        registry::SaveSettingValue("LIGHTCmd", " \" -fast");
        QList<ShownMessage> told;
        auto w = Start(told, false);
        QVERIFY(w);
        QVERIFY(told.isEmpty());
        ChooseWithKeys(*w, QStringLiteral("Mine"));
        ClickOn(w->optLIGHT[2]);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Mine *"));

        QList<ShownMessage> refused;
        {
            ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&refused),
                                            ModalOptions().Named(QStringLiteral("ProfileErrorBox")));
            SaveFromProfileMenu(*w);
            QTRY_COMPARE(refused.size(), 1);
        }
        QVERIFY2(refused[0].text.startsWith(QStringLiteral("Save: nothing was saved")), qPrintable(refused[0].text));
        QVERIFY2(refused[0].text.contains(QStringLiteral("LIGHTCmd holds a double quote it never closes")),
                 qPrintable(refused[0].text));
        QCOMPARE(ReadFile(ProfilesFile()), profiles);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Mine *"));

        const build::Result<std::string> batch = w->WriteBatchFor(MapPath());
        QVERIFY(!batch);
        QVERIFY2(batch.error().description.find("the setting LIGHTCmd") != std::string::npos,
                 batch.error().description.c_str());
        QVERIFY(!fs::exists(m_scene->App() / "box.bat"));
    }
};

QTEST_MAIN(ProfileQuotesWindowTest)
#include "ProfileQuotesWindowTest.moc"
