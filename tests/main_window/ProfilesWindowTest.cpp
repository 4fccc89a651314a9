// Compile profiles through the main window, as a user works them: the
// Profile box chosen with the keyboard, the choices changed by clicking
// (the box shows "Final *"), Save, Save as and Delete from the menu beside
// the box, the options dialogs showing the profile's switches, and a new
// window reading what the last one wrote.
#include "frmMain.h"

#include "BuildScene.h"
#include "ModalWatch.h"
#include "ProfileBox.h"
#include "Registry.h"
#include "TestSupport.h"
#include "frmBuildOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ModalAnswer;
using testsupport::ModalOptions;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

void ClickOn(QAbstractButton* button)
{
    // Clicks 6 pixels in from the left edge at half height. Without a position QTest clicks the
    // middle, which for a check box or radio button wider than its caption can be blank space that
    // doesn't take the click.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Alt+F, the Profile label's key, then arrow keys to the profile.
void ChooseWithKeys(frmMain& w, const QString& shown)
{
    // The key goes to whatever widget has the focus, so the window must be active first. That is
    // why the tests activate it again after each dialog before they come here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cmbProfile));
    const int target = w.cmbProfile->findText(shown);
    QVERIFY(target >= 0);
    // With nothing chosen the index is -1, which is below every target, so the way is down: two
    // presses reach entry 1. If the box already stands on the target no arrow is sent.
    while (w.cmbProfile->currentIndex() != target) {
        const int before = w.cmbProfile->currentIndex();
        QTest::keyClick(w.cmbProfile, before < target ? Qt::Key_Down : Qt::Key_Up);
        // Each press has to move the index, or a key the box ignores would keep this loop running
        // forever.
        QVERIFY(w.cmbProfile->currentIndex() != before);
    }
}

// The menu beside the box opened with a click, and the entry chosen by its key.
void FromProfileMenu(frmMain& w, Qt::Key key)
{
    QTest::mouseClick(w.cmdProfileMenu, Qt::LeftButton);
    // The menu may open only after the click has returned, so this waits for a popup that is a
    // QMenu before using it.
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QCOMPARE(menu->objectName(), QStringLiteral("mnuProfile"));
    // In an open menu the underlined letter works without Alt. Escape can be passed as well and
    // closes the menu with nothing chosen.
    QTest::keyClick(menu, key);
}

// Types the name into the Save as dialog and presses OK.
std::function<void(QInputDialog*)> Named(const QString& name)
{
    // The name is captured by value, since the returned function is called later, when the dialog
    // appears and Named has long returned.
    return [name](QInputDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>();
        // Selecting everything first makes the typed name replace any text the field already
        // holds.
        field->selectAll();
        QTest::keyClicks(field, name);
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // Captions can carry an ampersand for their key, so "&OK" and "OK" both match. text()
            // returns a copy, and the button keeps its caption.
            if (button->text().remove(QLatin1Char('&')) == QLatin1String("OK"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    };
}

// "caption:checked:text" of the stage's options dialog's options.
QStringList OptionsDialogShows(frmMain& w, QPushButton* stageOptions)
{
    // Only ticked options are listed: the caption alone, or caption=text where the option has an
    // input field. Super sampling ticked with 2 in its field gives "Super sampling=2".
    QStringList shown;
    // The click has to return while the dialog is still open, because the wait for the dialog
    // comes after it.
    QTest::mouseClick(stageOptions, Qt::LeftButton);
    frmBuildOptions* dialog = testsupport::WaitForModal<frmBuildOptions>();
    // QVERIFY returns no value and can't be used in a function that returns a list. Failures are
    // put into the list as text instead, so that a comparison with the expected options fails and
    // shows the reason.
    if (!dialog)
        return {QStringLiteral("no dialog")};
    // Options are numbered from 1 up to and including OptionCount().
    for (int i = 1; i <= dialog->OptionCount(); ++i) {
        if (!dialog->chkOption[static_cast<std::size_t>(i)]->isChecked())
            continue;
        QString text = dialog->chkOption[static_cast<std::size_t>(i)]->text();
        // The pointer is null for an option that has no input field.
        if (QLineEdit* field = dialog->txtInput[static_cast<std::size_t>(i)])
            text += QLatin1Char('=') + field->text();
        shown << text;
    }
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    if (!QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 10000))
        shown << QStringLiteral("the dialog stayed open");
    // The offscreen platform gives the focus back to no window by itself.
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        shown << QStringLiteral("the window is not active again");
    return shown;
}

} // namespace

// Each test starts its window from a new scene, works it with keys and clicks, and then checks
// three places against each other: the widgets, the stored settings and profiles.bdf. The settings
// and the file are the scene's own, set up in init before any window exists, so the tests can run
// in any order. Dialogs are answered by ModalAnswer objects, which have to exist before the step
// that opens the dialog.
class ProfilesWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::BuildScene> m_scene;

    fs::path ProfilesFile() const { return m_scene->App() / "profiles.bdf"; }

private slots:
    void init()
    {
        m_scene = std::make_unique<testsupport::BuildScene>();
        // The tests save to and delete from this copy, so the file in Bin() stays as it was.
        // copy_file throws if the target exists, so the scene must not bring a profiles.bdf of its
        // own.
        fs::copy_file(m_scene->Bin() / "profiles.bdf", ProfilesFile());
        registry::SaveSettingValue("BSPCExe", (m_scene->Bin() / "bspc-standin").string());
        m_scene->UseLogging(m_scene->Root() / "logs");
    }

    void cleanup()
    {
        // The window is a local of the test function and is gone by now. A modal dialog still up
        // would be left from that test, so it has to go before the scene does.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        m_scene.reset();
    }

    void choosingAProfileSetsEveryChoiceAndTheDialogsFollow()
    {
        auto w = m_scene->StartActive();
        QVERIFY(w);
        QCOMPARE(w->cmbProfile->count(), 2);
        // No profile has been chosen in this scene yet, so the box stands on none.
        QCOMPARE(w->cmbProfile->currentIndex(), -1);

        ChooseWithKeys(*w, QStringLiteral("Quick test"));
        QVERIFY(w->optBSP[2]->isChecked());
        QVERIFY(w->optVIS[2]->isChecked());
        QVERIFY(w->optLIGHT[2]->isChecked());
        QVERIFY(w->optBSPC[0]->isChecked());
        QVERIFY(!w->chkPauseAfterBSP->isChecked() && !w->chkPauseAfterLight->isChecked());
        QVERIFY(w->chkPlayAfterBuild->isChecked());
        QVERIFY(w->chkUseLogging->isChecked());
        QCOMPARE(registry::GetSettingValue("VISCmd", ""), " -fast");
        QCOMPARE(registry::GetSettingValue("Profile", ""), "Quick test");
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Quick test"));
        QCOMPARE(OptionsDialogShows(*w, w->cmdLIGHT), QStringList{"Fast"});

        ChooseWithKeys(*w, QStringLiteral("Final"));
        QVERIFY(w->optBSPC[2]->isChecked());
        QVERIFY(!w->chkPlayAfterBuild->isChecked());
        // The leading blank belongs to the stored value. The batch file checked below has the same
        // switches straight after "-light".
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", ""), " -fast -filter -super 2 -bounce 2");
        QCOMPARE(OptionsDialogShows(*w, w->cmdLIGHT),
                 (QStringList{"Fast", "Filter", "Super sampling=2", "Bounces=2"}));
        // Quick test had set " -fast" for this stage, so an empty list shows that Final replaced
        // it and did not add to it.
        QCOMPARE(OptionsDialogShows(*w, w->cmdVIS), QStringList{});
        QCOMPARE(OptionsDialogShows(*w, w->cmdBSPC), QStringList{"Force sides visible"});

        // The batch file is what the profile says.
        w->lstMaps->setCurrentItem(w->lstMaps->item(0));
        const build::Result<std::string> batch = w->WriteBatchFor((m_scene->Game() / "baseq3/maps/box.map").string());
        QVERIFY(batch);
        QVERIFY(ReadFile(m_scene->App() / "box.bat").find("-light -fast -filter -super 2 -bounce 2 -connect") !=
                std::string::npos);
    }

    void changedChoicesShowAndSaveKeepsThem()
    {
        auto w = m_scene->StartActive();
        QVERIFY(w);
        ChooseWithKeys(*w, QStringLiteral("Final"));

        ClickOn(w->optVIS[1]);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Final *"));
        QVERIFY(w->Profiles().Changed());
        // The star depends on comparing the choices with the profile, not on whether anything was
        // clicked: button 1 brings it, button 2 takes it away.
        ClickOn(w->optVIS[2]);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Final")); // back to what the profile says
        ClickOn(w->chkPauseAfterBSP);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Final *"));

        // A switch saved in the options dialog changes the choices too.
        QTest::mouseClick(w->cmdBSP, Qt::LeftButton);
        frmBuildOptions* dialog = testsupport::WaitForModal<frmBuildOptions>();
        QVERIFY(dialog);
        for (int i = 1; i <= dialog->OptionCount(); ++i) {
            // The option is found by its caption, so its number may change. The click toggles it,
            // which relies on Final not having it ticked.
            if (dialog->chkOption[static_cast<std::size_t>(i)]->text() == QLatin1String("Sky fix"))
                ClickOn(dialog->chkOption[static_cast<std::size_t>(i)]);
        }
        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Final starts with " -meta", and the dialog adds its switch behind that.
        QCOMPARE(registry::GetSettingValue("BSPCmd", ""), " -meta -skyfix");
        w->activateWindow(); // the offscreen platform doesn't by itself
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        FromProfileMenu(*w, Qt::Key_S);
        QTRY_COMPARE(w->cmbProfile->currentText(), QStringLiteral("Final"));
        const std::string file = ReadFile(ProfilesFile());
        // The searches below start at this heading, so a like line in a section before it can't
        // satisfy them.
        const std::size_t final = file.find("[Final]");
        QVERIFY(final != std::string::npos);
        QVERIFY(file.find("PauseAfterBSP = 1", final) != std::string::npos);
        QVERIFY(file.find("BSPCmd = \" -meta -skyfix\"", final) != std::string::npos);
        QVERIFY(file.find("BSPOptions = \"-skyfix,1\"", final) != std::string::npos);
        QVERIFY2(file.find("; Quick test: a fast build") != std::string::npos, "the comments stay");

        // Another profile and back: the saved one comes back whole.
        ChooseWithKeys(*w, QStringLiteral("Quick test"));
        QVERIFY(!w->chkPauseAfterBSP->isChecked());
        // Going through Quick test is needed to load Final again, as ChooseWithKeys presses no
        // arrow when the box is already there.
        ChooseWithKeys(*w, QStringLiteral("Final"));
        QVERIFY(w->chkPauseAfterBSP->isChecked());
        QCOMPARE(registry::GetSettingValue("BSPCmd", ""), " -meta -skyfix");
        QVERIFY(OptionsDialogShows(*w, w->cmdBSP).contains(QStringLiteral("Sky fix")));
    }

    void saveAsDeleteAndAWindowOpenedLater()
    {
        auto w = m_scene->StartActive();
        QVERIFY(w);
        ChooseWithKeys(*w, QStringLiteral("Quick test"));
        // Quick test has this ticked, so the click turns it off. Walkabout is saved with it off,
        // which the second window checks.
        ClickOn(w->chkPlayAfterBuild);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Quick test *"));

        {
            // A name that can't be one is refused, then a good one taken.
            QList<testsupport::ShownMessage> refused;
            // Both answers must be in place before the menu is used, since the refusal box comes
            // up between the two name dialogs. They end with the block and don't touch later
            // dialogs.
            ModalAnswer<QMessageBox> error(testsupport::RecordAndPress(&refused));
            int asked = 0;
            ModalAnswer<QInputDialog> name(
                [&asked](QInputDialog* d) {
                    // The first call makes asked 1 and types the refused name, the second makes it
                    // 2 and types the good one.
                    Named(++asked == 1 ? QStringLiteral("No [brackets]") : QStringLiteral("Walkabout"))(d);
                },
                ModalOptions().Count(2));
            FromProfileMenu(*w, Qt::Key_A);
            QTRY_COMPARE(name.Answered(), 2);
            QCOMPARE(refused.size(), 1);
            QVERIFY(refused[0].text.contains(QStringLiteral("'['")));
        }
        QTRY_COMPARE(w->cmbProfile->currentText(), QStringLiteral("Walkabout"));
        QCOMPARE(w->cmbProfile->count(), 3);
        QCOMPARE(registry::GetSettingValue("Profile", ""), "Walkabout");

        {
            // Save as over another profile asks first; No keeps it.
            ModalAnswer<QInputDialog> name(Named(QStringLiteral("Final")));
            ModalAnswer<QMessageBox> replace(testsupport::PressButton(QMessageBox::No),
                                             ModalOptions().Named(QStringLiteral("ReplaceProfileBox")));
            FromProfileMenu(*w, Qt::Key_A);
            QTRY_COMPARE(replace.Answered(), 1);
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // These are Final's first lines as they were before. The choices on screen came from Quick
        // test, so a replaced section would not read like this.
        QVERIFY(ReadFile(ProfilesFile()).find("[Final]\nBSP = Custom\nBSPCmd = \" -meta\"") != std::string::npos);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Walkabout"));

        // The next window reads the profiles and the one chosen last.
        w.reset();
        w = m_scene->StartActive();
        QVERIFY(w);
        QCOMPARE(w->cmbProfile->count(), 3);
        QCOMPARE(w->cmbProfile->currentText(), QStringLiteral("Walkabout"));
        QVERIFY(!w->chkPlayAfterBuild->isChecked());

        {
            ModalAnswer<QMessageBox> sure(testsupport::PressButton(QMessageBox::Yes),
                                          ModalOptions().Named(QStringLiteral("DeleteProfileBox")));
            FromProfileMenu(*w, Qt::Key_D);
            QTRY_COMPARE(sure.Answered(), 1);
        }
        QTRY_COMPARE(w->cmbProfile->count(), 2);
        QCOMPARE(w->cmbProfile->currentIndex(), -1);
        // A missing setting would give back the default "x", so this shows that an empty name was
        // really stored.
        QCOMPARE(registry::GetSettingValue("Profile", "x"), "");
        QVERIFY(ReadFile(ProfilesFile()).find("[Walkabout]") == std::string::npos);
        QVERIFY2(!w->chkPlayAfterBuild->isChecked(), "deleting a profile changes no choice");
    }

    void unreadableLinesAreToldAndKept()
    {
        WriteFile(ProfilesFile(), "[Mine]\nBSP = Custom\nLIGHT = Often\n; note\n[Mine]\nVIS = None\n");
        QList<testsupport::ShownMessage> told;
        // Declared outside the block so that the window outlives the answer to its start message.
        std::unique_ptr<frmMain> w;
        {
            ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&told),
                                            ModalOptions().Named(QStringLiteral("ProfileProblemsBox")));
            w = m_scene->StartWithMapSelected();
            QVERIFY(w);
            QTRY_COMPARE(answer.Answered(), 1);
        }
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(told[0].text.contains(QStringLiteral("line 3: LIGHT must be None, Normal or Custom")));
        QVERIFY(told[0].text.contains(QStringLiteral("line 5: ")));
        // The repeated heading makes no second entry in the box.
        QCOMPARE(w->cmbProfile->count(), 1);

        // Alt+F is sent to the focused widget, so one is given the focus here.
        w->lstMaps->setFocus();
        ChooseWithKeys(*w, QStringLiteral("Mine"));
        QVERIFY(w->optBSP[2]->isChecked());
        ClickOn(w->chkPauseAfterVis);
        FromProfileMenu(*w, Qt::Key_S);
        QTRY_VERIFY(ReadFile(ProfilesFile()).find("PauseAfterVis") != std::string::npos);
        const std::string file = ReadFile(ProfilesFile());
        QVERIFY(file.find("LIGHT = Often\n") != std::string::npos);
        QVERIFY(file.find("; note\n") != std::string::npos);
        // The second section still has its VIS line directly under the heading, so saving wrote
        // nothing in between. The whole file is printed if this fails.
        QVERIFY2(file.find("[Mine]\nVIS = None\n") != std::string::npos, file.c_str());
        // The same problems are not told again.
        FromProfileMenu(*w, Qt::Key_Escape);
        // That nothing appears can't be waited for, so a box gets 50 ms to show up before the
        // check.
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// The macro supplies main() with a QApplication. The moc file has to be included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(ProfilesWindowTest)
#include "ProfilesWindowTest.moc"
