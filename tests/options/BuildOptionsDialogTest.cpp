// The options dialog on the offscreen platform: construction from the
// option files, the check box and text field coupling, Save, Cancel and the
// failure messages, captions and texts as written, options past the layout
// limit, and the shipped definitions.
#include "frmBuildOptions.h"

#include "CTooltip.h"
#include "General.h"
#include "ModalWatch.h"
#include "OptionFiles.h"
#include "Registry.h"
#include "SavedOptions.h"
#include "ScratchFolder.h"
#include "TestSettings.h"
#include "TextFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using testsupport::ModalAnswer;
using testsupport::ReadFile;
using testsupport::ShownMessage;
using testsupport::WriteFile;

namespace {

// Runs the options dialog on real files and settings in a temporary folder that init makes anew
// for each test function and data row. A test writes the definitions and often saved states, opens
// a stage through OpenShown, works the dialog with synthetic clicks and keys, and reads back the
// stored command text and the saved file. Open returns while the dialog is still up, so tests wait
// with QTRY macros, and a QPointer turning null means the dialog was deleted. A ModalAnswer must
// exist before the step that raises the message box it is to answer.
const char* const ExampleDefinitions = "BSP\r\n{\r\nChkButton(Meta,-meta,1)\r\n}\r\n"
                                       "LIGHT\r\n"
                                       "{\r\n"
                                       "NormalCmd(-fast)\r\n"
                                       "; switches offered in the LIGHT options dialog\r\n"
                                       "LabelLine(Quality)\r\n"
                                       "ChkButton(Fast,-fast,1,Quick lighting\\nfor test builds)\r\n"
                                       "ChkButton(Filter,-filter,0)\r\n"
                                       "ChkBtnTxt(Bounce,-bounce %t,0,2,40,Radiosity passes, 0 switches it off)\r\n"
                                       "NewColumn\r\n"
                                       "LabelLine(Extras)\r\n"
                                       "ChkButton(Patch shadows,-patchshadows,0)\r\n"
                                       "ChkButton(Shade angles,-shade %i,1)\r\n"
                                       "}\r\n"
                                       "VIS\r\n{ \r\nChkButton(Fast,-fast,0)\r\n}\r\n"
                                       "GAME\r\n{\r\nNormalCmd(+set sv_pure 0)\r\n}\r\n";

// What Save must leave after MakeTheExampleChanges: one state per option in definition order,
// keyed by the switch as written with its %t or %i, then the typed text under the same switch with
// txt before it. Stage names are padded to five characters, and the lines of other stages follow
// those of the saved one.
const std::string ExampleSaved = "LIGHT:-fast,1\r\n"
                                 "LIGHT:-filter,0\r\n"
                                 "LIGHT:-bounce %t,1\r\n"
                                 "LIGHT:-patchshadows,0\r\n"
                                 "LIGHT:-shade %i,0\r\n"
                                 "LIGHT:txt-bounce %t,4\r\n"
                                 "BSP  :-meta,1\r\n";

// Clicks a check box on its box, as a user does.
void ClickCheck(QCheckBox* box)
{
    // The box stands at the left end of the widget; the centre of a wide one may lie beyond the
    // part that takes clicks.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Clicks into a text field, selects its text and types over it through the
// widget that has the focus.
void TypeInto(QLineEdit* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QWidget* focus = QApplication::focusWidget();
    // A disabled field takes no focus, so its option must be checked before. QVERIFY returns only
    // from this helper when it fails; the calling test goes on with the failure recorded.
    QVERIFY(focus == field);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    // The first key replaces the selection, so an empty text would leave the old one standing.
    QTest::keyClicks(focus, text);
}

QColor Background(const QLineEdit* field)
{
    // Asks for the colour in the field's current state, so the answer can differ between an
    // enabled and a disabled field.
    return field->palette().color(QPalette::Base);
}

} // namespace

class BuildOptionsDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    testsupport::TestSettings m_settings;
    fs::path m_app;
    // Parent of the dialogs, so destroying it also deletes one that a failed test left open.
    std::unique_ptr<QWidget> m_owner;

    std::string App() const { return m_app.string() + "/"; }
    fs::path SavedFile() const { return m_app / "buildoptions.bdf"; }

    // Opens a stage's dialog as the main window does and waits until it is
    // shown and active.
    frmBuildOptions* OpenShown(const std::string& key, bool newCommonControls = true)
    {
        // Guarded because the dialog can delete itself while events are processed in the wait
        // below.
        QPointer<frmBuildOptions> dialog = frmBuildOptions::Open(m_owner.get(), key, App(), newCommonControls);
        // Waiting for a focus widget as well matters because tests send keys to whatever has the
        // focus. On a timeout the caller gets null and has to check for it.
        if (!QTest::qWaitFor([&] { return dialog && dialog->isActiveWindow() && QApplication::focusWidget(); },
                             testsupport::kModalShowLimitMs))
            return nullptr;
        return dialog;
    }

    // Options are numbered from 1; index 0 is a hidden control that belongs to no option. An index
    // out of range throws instead of reading past the end.
    static QCheckBox* Check(frmBuildOptions* d, int i) { return d->chkOption.at(static_cast<size_t>(i)); }
    static QLineEdit* Field(frmBuildOptions* d, int i) { return d->txtInput.at(static_cast<size_t>(i)); }

    // Checks Bounce, types 4 into its field and clears Shade angles.
    void MakeTheExampleChanges(frmBuildOptions* d)
    {
        // The click comes first because it enables the field that the next line types into. With
        // the example definitions the result is the command " -fast -bounce 4 -shade 0".
        ClickCheck(Check(d, 3));
        TypeInto(Field(d, 3), QStringLiteral("4"));
        ClickCheck(Check(d, 5));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_app = fs::path(m_dir->path().toStdString()) / "app";
        fs::create_directories(m_app);
        WriteFile(m_app / "orvane.bdf", ExampleDefinitions);
        // The settings get a folder inside the temporary one, next to the application folder, so a
        // command stored by one test is not there for the next.
        m_settings.Use("Orvane", QString::fromStdString((fs::path(m_dir->path().toStdString()) / "config").string()));
        m_owner = std::make_unique<QWidget>();
        m_owner->setGeometry(100, 100, 460, 350);
        m_owner->show();
    }

    void cleanup()
    {
        // The owner goes first and takes open dialogs with it; the folder is removed only when no
        // modal window is left that could still use its files.
        m_owner.reset();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        m_dir.reset();
    }

    void constructionShowsTheStageDefinitions()
    {
        frmBuildOptions* d = OpenShown("LIGHT");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Light options"));
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(d));
        QCOMPARE(d->parentWidget(), m_owner.get());
        // The filling of the dialog is finished by the time it is shown, so the checks below see
        // the final controls.
        QVERIFY(!d->tmrPopulate->isActive());
        QCOMPARE(d->OptionCount(), 5);

        const QStringList captions = {"Fast", "Filter", "Bounce", "Patch shadows", "Shade angles"};
        // These are the third arguments of the definitions: 1 for Fast and Shade angles, 0 for the
        // other three.
        const bool checked[] = {true, false, false, false, true};
        for (int i = 1; i <= 5; ++i) {
            QCheckBox* box = Check(d, i);
            QCOMPARE(box->objectName(), QStringLiteral("chkOption(%1)").arg(i));
            QCOMPARE(box->text(), captions[i - 1]);
            QCOMPARE(box->isChecked(), checked[i - 1]);
            QVERIFY(box->isVisible());
            QCOMPARE(d->IsTxt(i), i == 3);
        }
        QVERIFY(!Check(d, 0)->isVisible());
        QVERIFY(!Field(d, 0)->isVisible());
        QVERIFY(!d->lblLabel[0]->isVisible());
        // Neither the hidden index 0 nor 6, one past the last option, may be reported as having a
        // text field.
        QVERIFY(!d->IsTxt(0) && !d->IsTxt(6));

        QLineEdit* bounce = Field(d, 3);
        QCOMPARE(bounce->objectName(), QStringLiteral("txtInput(3)"));
        // Default text and pixel width are the fourth and fifth arguments of ChkBtnTxt, here 2 and
        // 40; the 0 before them leaves the option unchecked and so the field disabled.
        QCOMPARE(bounce->text(), QStringLiteral("2"));
        QCOMPARE(bounce->width(), 40);
        QVERIFY(!bounce->isEnabled());
        QCOMPARE(Background(bounce), QApplication::palette().color(QPalette::Button));
        QCOMPARE(bounce->accessibleName(), QStringLiteral("Bounce"));

        // Captions in the frame, one per column; options of the second
        // column right of the first column's text field.
        QCOMPARE(d->lblLabel.size(), size_t(3));
        QCOMPARE(d->lblLabel[1]->text(), QStringLiteral("Quality"));
        QCOMPARE(d->lblLabel[2]->text(), QStringLiteral("Extras"));
        QCOMPARE(d->lblLabel[1]->parentWidget(), static_cast<QWidget*>(d->frameMain));
        // The label's position is relative to the frame and the field's to the dialog, so the
        // frame's offset is taken off before comparing.
        QVERIFY(d->lblLabel[2]->x() > bounce->geometry().right() - d->frameMain->x());
        QCOMPARE(Check(d, 4)->x(), Check(d, 5)->x());
        QVERIFY(Check(d, 4)->x() > bounce->geometry().right());

        // Layout in twips, sizes in pixels: the client area is the outer
        // size less a small tool window's frame.
        const options::OptionsLayout& l = d->Layout();
        QCOMPARE(d->width(), ui::TwipsToPixels(l.dialogWidth) - 6);
        QCOMPARE(d->height(), ui::TwipsToPixels(l.dialogHeight) - 24);
        // At 15 twips to the pixel, 855 by 255 twips make a button of 57 by 17 pixels.
        QCOMPARE(d->cmdCancel->geometry(), ui::TwipsRect(l.cancelLeft, l.cancelTop, 855, 255));
        QCOMPARE(d->cmdSave->geometry(), ui::TwipsRect(l.saveLeft, l.saveTop, 855, 255));
        QCOMPARE(d->frameMain->geometry(), ui::TwipsRect(60, 0, l.frameWidth, l.frameHeight));
        // Only direct children are compared, since the geometry of a widget inside the frame is in
        // the frame's coordinates. Hidden controls have no place to check.
        for (QWidget* w : d->findChildren<QWidget*>()) {
            if (w->isVisible() && w->parentWidget() == d)
                QVERIFY2(d->rect().contains(w->geometry()), qPrintable(w->objectName()));
        }

        // Tab order: the options in order, each text field after its check
        // box, then the buttons; the first option has the focus.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Check(d, 1)));
        QList<QWidget*> chain;
        // The focus chain is a ring, so the walk stops at the eight expected stops: five check
        // boxes, one field and two buttons. The Bounce field counts although it is disabled,
        // because only visibility and focus policy are asked for.
        for (QWidget* w = Check(d, 1); chain.size() < 8; w = w->nextInFocusChain()) {
            if (w->isVisible() && w->focusPolicy() & Qt::TabFocus)
                chain << w;
        }
        QCOMPARE(chain, (QList<QWidget*>{Check(d, 1), Check(d, 2), Check(d, 3), Field(d, 3), Check(d, 4), Check(d, 5),
                                         d->cmdSave, d->cmdCancel}));

        // Titled tooltips: the switch text is the title.
        std::vector<const CTooltip*> tips = d->Tooltips();
        // Only the definitions of Fast and Bounce carry a description, so the other options get no
        // titled tooltip.
        QCOMPARE(tips.size(), size_t(2));
        QCOMPARE(tips[0]->HwndParentControl(), static_cast<QWidget*>(Check(d, 1)));
        QCOMPARE(tips[0]->Title(), QStringLiteral("-fast"));
        // The definition holds a backslash followed by n, which becomes a line break in the
        // tooltip.
        QCOMPARE(tips[0]->Text(), QStringLiteral("Quick lighting\r\nfor test builds"));
        QVERIFY(tips[0]->MultiLine());
        QCOMPARE(tips[1]->HwndParentControl(), static_cast<QWidget*>(Check(d, 3)));
        // The description is the rest of the definition's arguments, so the comma inside it does
        // not cut it short.
        QCOMPARE(tips[1]->Text(), QStringLiteral("Radiosity passes, 0 switches it off"));
        // The built-in tooltip stays empty, or two tips would appear for the same control.
        QVERIFY(Check(d, 1)->toolTip().isEmpty());
        d->cmdCancel->click();
    }

    void secondOpeningWhileOneIsOpenOpensNothing()
    {
        // Uses Open directly, so the second call comes before the first dialog has been waited
        // for.
        frmBuildOptions* first = frmBuildOptions::Open(m_owner.get(), "LIGHT", App(), true);
        // The key of the second call has no effect: asking for BSP returns the open LIGHT dialog.
        QCOMPARE(frmBuildOptions::Open(m_owner.get(), "BSP", App(), true), first);
        QPointer<frmBuildOptions> d = OpenShown("LIGHT");
        QCOMPARE(d.data(), first);
        QCOMPARE(m_owner->findChildren<frmBuildOptions*>().size(), qsizetype(1));
        d->cmdCancel->click();
        QTRY_VERIFY(!d);
    }

    void plainTooltipsWithoutTitledOnes()
    {
        frmBuildOptions* d = OpenShown("LIGHT", false);
        QVERIFY(d);
        QVERIFY(d->Tooltips().empty());
        // Here the line break of the definition becomes a blank, where the titled tooltip breaks
        // the line.
        QCOMPARE(Check(d, 1)->toolTip(), QStringLiteral("Quick lighting for test builds"));
        QCOMPARE(Check(d, 3)->toolTip(), QStringLiteral("Radiosity passes, 0 switches it off"));
        QVERIFY(Check(d, 2)->toolTip().isEmpty());
        d->cmdCancel->click();
    }

    void checkBoxEnablesItsTextField()
    {
        frmBuildOptions* d = OpenShown("LIGHT");
        QVERIFY(d);
        QLineEdit* field = Field(d, 3);
        ClickCheck(Check(d, 3));
        QVERIFY(Check(d, 3)->isChecked());
        QVERIFY(field->isEnabled());
        QCOMPARE(Background(field), QApplication::palette().color(QPalette::Base));
        // A second click takes the first one back, so the field must follow the box in both
        // directions.
        ClickCheck(Check(d, 3));
        QVERIFY(!field->isEnabled());
        QCOMPARE(Background(field), QApplication::palette().color(QPalette::Button));
        // A check box without a text field changes nothing else.
        ClickCheck(Check(d, 2));
        QVERIFY(Check(d, 2)->isChecked());
        QVERIFY(!field->isEnabled());
        d->cmdCancel->click();
    }

    void commaIsRefusedWhileTyping()
    {
        frmBuildOptions* d = OpenShown("LIGHT");
        QVERIFY(d);
        ClickCheck(Check(d, 3));
        // Both commas are dropped and the blank is kept, so 4,5, 6 becomes 45 6. A comma is what
        // separates the switch from its value in the saved file.
        TypeInto(Field(d, 3), QStringLiteral("4,5, 6"));
        QCOMPARE(Field(d, 3)->text(), QStringLiteral("45 6"));
        d->cmdCancel->click();
    }

    void saveStoresTheCommandTextAndTheStates()
    {
        // A line of another stage, which saving LIGHT has to carry over.
        WriteFile(SavedFile(), "BSP  :-meta,1\r\n");
        QPointer<frmBuildOptions> d = OpenShown("LIGHT");
        QVERIFY(d);
        MakeTheExampleChanges(d);
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        // Unchecked options add nothing, except that one with %i is always written: the cleared
        // Shade angles gives -shade 0. The single -fast comes from the check box, as the NormalCmd
        // line of the section adds none.
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), std::string(" -fast -bounce 4 -shade 0"));
        QCOMPARE(ReadFile(SavedFile()), ExampleSaved);

        // The next opening reads the file again.
        d = OpenShown("LIGHT");
        QVERIFY(d);
        QVERIFY(Check(d, 3)->isChecked());
        QCOMPARE(Field(d, 3)->text(), QStringLiteral("4"));
        QVERIFY(Field(d, 3)->isEnabled());
        // The saved 0 wins over the 1 in the definition.
        QVERIFY(!Check(d, 5)->isChecked());
        // Saving again without changes writes the same.
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        QCOMPARE(ReadFile(SavedFile()), ExampleSaved);
    }

    // A double quote can't stand in a text the command line carries, in a
    // folder put in quotes or a number put in bare: Save says so and keeps
    // the dialog open with the text, storing nothing, until it is mended.
    void quoteInATextIsRefusedOnSave_data()
    {
        // The option is the number of the check box; typed is refused first, and mended is then
        // accepted and gives the command.
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mended");
        QTest::addColumn<QString>("command");
        QTest::newRow("folder") << 2 << "lm \"x\" dir" << "lm x dir" << " -fast -lightmapdir \"lm x dir\"";
        QTest::newRow("lone quote") << 2 << "\"lm dir" << "lm dir" << " -fast -lightmapdir \"lm dir\"";
        // This field has a number as its default, yet the test waits for the box about quotes, so
        // the quote has to be found before the number is judged.
        QTest::newRow("number") << 3 << "4\"" << "4" << " -fast -samples 4";
    }

    void quoteInATextIsRefusedOnSave()
    {
        QFETCH(int, option);
        QFETCH(QString, typed);
        QFETCH(QString, mended);
        QFETCH(QString, command);
        // Replaces the definitions from init before the dialog reads them. The folder's switch has
        // its own quotes around %t, which is where a typed quote would end the text too early.
        WriteFile(m_app / "orvane.bdf", "LIGHT\r\n{\r\nChkButton(Fast,-fast,1)\r\n"
                                        "ChkBtnTxt(Lightmap folder,-lightmapdir \"%t\",0,,100)\r\n"
                                        "ChkBtnTxt(Samples,-samples %t,0,2,30)\r\n}\r\n");
        WriteFile(SavedFile(), "BSP  :-meta,1\r\n");
        // A command from before, so that a refused Save can be told from one that stored
        // something.
        registry::SaveSettingValue("LIGHTCmd", " -old");
        QPointer<frmBuildOptions> d = OpenShown("LIGHT");
        QVERIFY(d);
        ClickCheck(Check(d, option));
        TypeInto(Field(d, option), typed);
        QCOMPARE(Field(d, option)->text(), typed);

        QList<ShownMessage> boxes;
        {
            // The answer is in place before the click, as the box may hold up the click until it
            // is closed, and it is limited to the box of this name. The block ends its work before
            // the second Save.
            const ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes),
                                                  testsupport::ModalOptions().Named(QStringLiteral("QuoteInTextBox")));
            QTest::mouseClick(d->cmdSave, Qt::LeftButton);
            QTRY_COMPARE(boxes.size(), 1);
        }
        QCOMPARE(boxes[0].title, QStringLiteral("Light options"));
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("The text of \"%1\" holds a double quote")
                                              .arg(Check(d, option)->text())),
                 qPrintable(boxes[0].text));
        QVERIFY(boxes[0].text.contains(QStringLiteral("Nothing was saved.")));
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        // With the message gone the options dialog must be the modal window again, not closed
        // along with it.
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(d.data()));
        QVERIFY(d->isVisible());
        QCOMPARE(Field(d, option)->text(), typed);
        QVERIFY(Check(d, option)->isChecked());
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), std::string(" -old"));
        QCOMPARE(ReadFile(SavedFile()), std::string("BSP  :-meta,1\r\n"));

        // The field has the focus, to be mended with the keyboard.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Field(d, option)));
        // The keys go to the focused field without a click, as they would for someone who goes on
        // typing after the message.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), mended);
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), command.toStdString());
    }

    // A field whose default is a number takes only a number: any other
    // text is refused on Save as a double quote is, naming the option, with
    // the dialog left open and nothing stored; blanks around a number are
    // dropped, and an empty field stays as it always was.
    void numberFieldTakesOnlyANumber_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("uncheck");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("command"); // stored by the Save that closes the dialog
        // The text expected in the saved file, which is written for an unchecked option too.
        QTest::addColumn<QString>("savedText");
        QTest::newRow("whole number") << 2 << "8" << false << false << " -fast -samplesize 8" << "8";
        QTest::newRow("decimal") << 2 << "0.5" << false << false << " -fast -samplesize 0.5" << "0.5";
        // The blanks are gone from both the command and the saved file, although the field still
        // shows them until Save.
        QTest::newRow("blanks around it") << 2 << "  8 " << false << false << " -fast -samplesize 8" << "8";
        // An empty text is allowed even here: the switch stays in the command with nothing after
        // its blank.
        QTest::newRow("empty, as before") << 2 << "" << false << false << " -fast -samplesize " << "";
        // The default of this field is -1, so numbers below 0 are allowed; -16 is refused further
        // down because the default there is 16.
        QTest::newRow("below 0 where the default is") << 3 << "-4" << false << false << " -fast -offset -4" << "-4";
        QTest::newRow("a folder takes any text") << 4 << "my maps" << false << false
                                                 << " -fast -lightmapdir \"my maps\"" << "my maps";
        // An unchecked option puts nothing in the command, so its text is not judged, but it is
        // still saved.
        QTest::newRow("a word, the option clear") << 2 << "abc" << true << false << " -fast" << "abc";
        QTest::newRow("a word") << 2 << "abc" << false << true << " -fast -samplesize 8" << "8";
        QTest::newRow("below 0") << 2 << "-16" << false << true << " -fast -samplesize 8" << "8";
        // Starts with a valid number, so this row shows that the whole text is judged and not only
        // its beginning.
        QTest::newRow("a number and a switch") << 2 << "2 -v" << false << true << " -fast -samplesize 8" << "8";
        QTest::newRow("an exponent") << 2 << "1e3" << false << true << " -fast -samplesize 8" << "8";
        QTest::newRow("a word where the default is below 0") << 3 << "low" << false << true << " -fast -offset 8"
                                                             << "8";
    }

    void numberFieldTakesOnlyANumber()
    {
        QFETCH(int, option);
        QFETCH(QString, typed);
        QFETCH(bool, uncheck);
        QFETCH(bool, refused);
        QFETCH(QString, command);
        QFETCH(QString, savedText);
        // Options 2, 3 and 4 have the defaults 16, -1 and none, which covers the three cases: 0 or
        // more, a number of either sign, and free text.
        WriteFile(m_app / "orvane.bdf", "LIGHT\r\n{\r\nChkButton(Fast,-fast,1)\r\n"
                                        "ChkBtnTxt(Sample size,-samplesize %t,0,16,30)\r\n"
                                        "ChkBtnTxt(Offset,-offset %t,0,-1,30)\r\n"
                                        "ChkBtnTxt(Lightmap folder,-lightmapdir \"%t\",0,,100)\r\n}\r\n");
        WriteFile(SavedFile(), "BSP  :-meta,1\r\n");
        registry::SaveSettingValue("LIGHTCmd", " -old");
        QPointer<frmBuildOptions> d = OpenShown("LIGHT");
        QVERIFY(d);
        QLineEdit* field = Field(d, option);
        ClickCheck(Check(d, option));
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // Empties the field before typing, since one row types nothing and would otherwise keep
        // the default. TypeInto can't be used here for that reason.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), typed);
        // Cleared only after the typing, because the field of an unchecked option is disabled.
        if (uncheck)
            ClickCheck(Check(d, option));

        // A refused row saves twice: the first attempt raises the message, then the field is
        // mended to 8 and the Save shared by all rows closes the dialog.
        if (refused) {
            QList<ShownMessage> boxes;
            {
                const ModalAnswer<QMessageBox> answer(
                    testsupport::RecordAndPress(&boxes), testsupport::ModalOptions().Named(QStringLiteral("NumberInTextBox")));
                QTest::mouseClick(d->cmdSave, Qt::LeftButton);
                QTRY_COMPARE(boxes.size(), 1);
            }
            QCOMPARE(boxes[0].title, QStringLiteral("Light options"));
            QCOMPARE(boxes[0].icon, QMessageBox::Warning);
            // The wording follows the sign of the default: option 3 asks for any number, while the
            // others refused here, with 16 as default, ask for 0 or more.
            const QString rule = option == 3 ? QStringLiteral("a number, as its default -1 is")
                                             : QStringLiteral("a number of 0 or more, as its default 16 is");
            QCOMPARE(boxes[0].text, QStringLiteral("The text of \"%1\" must be %2 (digits, with a decimal point where "
                                                   "needed: 0.5), not \"%3\".\r\nNothing was saved.")
                                        .arg(Check(d, option)->text(), rule, typed));
            QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(d.data()));
            // The refused text must stay in the field exactly as typed, so that it can be
            // corrected instead of entered again.
            QCOMPARE(field->text(), typed);
            QVERIFY(Check(d, option)->isChecked());
            QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), std::string(" -old"));
            QCOMPARE(ReadFile(SavedFile()), std::string("BSP  :-meta,1\r\n"));
            // The field has the focus, to be mended with the keyboard.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QStringLiteral("8"));
        }
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), command.toStdString());
        const std::string switchText = option == 2 ? "-samplesize %t" : option == 3 ? "-offset %t" : "-lightmapdir \"%t\"";
        // For the row with 8 in option 2 this is the line LIGHT:txt-samplesize %t,8, with the
        // switch unexpanded as the key.
        const std::string savedLine = "LIGHT:txt" + switchText + "," + savedText.toStdString() + "\r\n";
        QVERIFY2(ReadFile(SavedFile()).find(savedLine) != std::string::npos, ReadFile(SavedFile()).c_str());
    }

    // A text saved before (by hand, by an older Orvane) that a field taking
    // a number can't hold is shown as it is and refused on Save while its
    // option is checked, so it never reaches the compiler unseen.
    void savedWordInANumberFieldIsRefusedOnSave()
    {
        WriteFile(m_app / "orvane.bdf", "LIGHT\r\n{\r\nChkBtnTxt(Sample size,-samplesize %t,0,16,30)\r\n}\r\n");
        // The option is saved as checked, so the word would go into the command if Save let it
        // through.
        WriteFile(SavedFile(), "LIGHT:-samplesize %t,1\r\nLIGHT:txt-samplesize %t,abc\r\n");
        QPointer<frmBuildOptions> d = OpenShown("LIGHT");
        QVERIFY(d);
        QCOMPARE(Field(d, 1)->text(), QStringLiteral("abc"));
        QList<ShownMessage> boxes;
        {
            const ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes),
                                                  testsupport::ModalOptions().Named(QStringLiteral("NumberInTextBox")));
            QTest::mouseClick(d->cmdSave, Qt::LeftButton);
            QTRY_COMPARE(boxes.size(), 1);
        }
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("The text of \"Sample size\" must be a number")),
                 qPrintable(boxes[0].text));
        QVERIFY(d->isVisible());
        // This test stores no command beforehand, so the refused Save must leave the setting
        // missing altogether.
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), std::string("<unset>"));
        // Cleared, the option contributes nothing and its text is kept.
        ClickCheck(Check(d, 1));
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        // An empty command is stored, which is different from no command: the setting now exists.
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), std::string(""));
        QCOMPARE(ReadFile(SavedFile()), std::string("LIGHT:-samplesize %t,0\r\nLIGHT:txt-samplesize %t,abc\r\n"));
    }

    void cancelEscAndCloseBoxStoreNothing_data()
    {
        // Each row leaves the dialog in another way after the same changes; none of them may write
        // to the settings or the file.
        QTest::addColumn<QString>("way");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("close box") << "close";
    }

    void cancelEscAndCloseBoxStoreNothing()
    {
        QFETCH(QString, way);
        WriteFile(SavedFile(), "BSP  :-meta,1\r\n");
        registry::SaveSettingValue("LIGHTCmd", " -old");
        QPointer<frmBuildOptions> d = OpenShown("LIGHT");
        QVERIFY(d);
        // Something has to be changed first, or closing without storing could not be told from
        // storing the same values.
        MakeTheExampleChanges(d);
        if (way == QLatin1String("cancel"))
            QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        else if (way == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            d->close();
        QTRY_VERIFY(!d);
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), std::string(" -old"));
        QCOMPARE(ReadFile(SavedFile()), std::string("BSP  :-meta,1\r\n"));

        // The saved file has no LIGHT lines, so the new dialog shows the defaults of the
        // definitions: Bounce clear with 2, Shade angles checked.
        d = OpenShown("LIGHT");
        QVERIFY(d);
        QVERIFY(!Check(d, 3)->isChecked());
        QCOMPARE(Field(d, 3)->text(), QStringLiteral("2"));
        QVERIFY(Check(d, 5)->isChecked());
        d->cmdCancel->click();
    }

    void failureMessagesCloseTheDialogUnshown_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("removeDefinitions");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no definition file") << "LIGHT" << true << "Aborting option"
                                            << "Option definition file not found\r\nThis isn't good...";
        // The example definitions have a BSP section but none for BSPC, so a match on the
        // beginning of the name would wrongly find one.
        QTest::newRow("no section") << "BSPC" << false << "No stuff" << "No definition information for BSPC!";
        // The opening brace of the VIS section has a blank after it, and the section then counts
        // as having no definitions.
        QTest::newRow("brace not alone") << "VIS" << false << "No stuff" << "No definition information for VIS!";
        // The GAME section holds just a NormalCmd line, which offers no option to show.
        QTest::newRow("only skipped lines") << "GAME" << false << "No stuff" << "No definition information for GAME!";
    }

    void failureMessagesCloseTheDialogUnshown()
    {
        QFETCH(QString, key);
        QFETCH(bool, removeDefinitions);
        QFETCH(QString, title);
        QFETCH(QString, text);
        if (removeDefinitions)
            fs::remove(m_app / "orvane.bdf");
        QList<ShownMessage> boxes;
        // Takes any message box, as no name is given, and stays in place until the end of the test
        // because the box appears only while events are processed.
        const ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes));
        bool everShown = false;
        // OpenShown is of no use here, since it waits for a window that must never appear.
        QPointer<frmBuildOptions> d = frmBuildOptions::Open(m_owner.get(), key.toStdString(), App(), true);
        // The wait ends when the dialog is gone or has been seen visible; storing the state in the
        // condition keeps it for the check after the dialog has been deleted.
        QTRY_VERIFY(!d || (everShown = d->isVisible()));
        QVERIFY(!everShown);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].text, text);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Failing to open must leave no traces: neither a saved file nor a command is created.
        QVERIFY(!fs::exists(SavedFile()));
        QCOMPARE(registry::GetSettingValue(key.toStdString() + "Cmd", "<unset>"), std::string("<unset>"));
    }

    void readOnlySavedFileIsReportedAndKept()
    {
        const std::string old = "LIGHT:-fast,0\r\nBSP  :-meta,1\r\n";
        WriteFile(SavedFile(), old);
        // Takes away the write permission for everyone, so reading the states still works and the
        // failure comes at Save.
        fs::permissions(SavedFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        QPointer<frmBuildOptions> d = OpenShown("LIGHT");
        QVERIFY(d);
        // The file has 0 for Fast while the definition has 1, which is also why the command below
        // lacks -fast.
        QVERIFY(!Check(d, 1)->isChecked());
        MakeTheExampleChanges(d);
        QList<ShownMessage> boxes;
        const ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes));
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("cmdSave error"));
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Error in cmdSave:\r\n#13: ")), qPrintable(boxes[0].text));
        // The file named, whichever separators the path was put together with.
        QVERIFY2(QDir::fromNativeSeparators(boxes[0].text)
                     .contains(QDir::fromNativeSeparators(QString::fromStdString(SavedFile().string()))),
                 qPrintable(boxes[0].text));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        // The command text is stored, the old file is intact and the dialog
        // keeps the user's choices.
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), std::string(" -bounce 4 -shade 0"));
        // A failed write must not leave the file cut short or half replaced.
        QCOMPARE(ReadFile(SavedFile()), old);
        QVERIFY(d && d->isVisible());
        QVERIFY(Check(d, 3)->isChecked());

        // Once the file can be written again, Save records the states.
        fs::permissions(SavedFile(), fs::perms::owner_write, fs::perm_options::add);
        // The dialog kept its choices, so a second click is enough; nothing is entered again.
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        // The LIGHT lines now cover all five options and move ahead of the BSP line, which is
        // kept.
        QCOMPARE(ReadFile(SavedFile()), std::string("LIGHT:-fast,0\r\nLIGHT:-filter,0\r\nLIGHT:-bounce %t,1\r\n"
                                                   "LIGHT:-patchshadows,0\r\nLIGHT:-shade %i,0\r\n"
                                                   "LIGHT:txt-bounce %t,4\r\nBSP  :-meta,1\r\n"));
    }

    // Captions and tooltips are shown as written: "<i>Speed</i>" keeps its
    // tags, in the caption line, the check box and either kind of tooltip.
    void captionsAreShownAsWritten()
    {
        WriteFile(m_app / "orvane.bdf", "GAME\r\n{\r\nLabelLine(<i>Speed</i>)\r\n"
                                        "ChkButton(<b>Bold</b>,+set a 1,0,<i>Slow</i> & <b>safe</b>)\r\n}\r\n");
        // The two kinds of tooltip take different paths to the screen, so the same definitions are
        // opened once for each.
        for (bool titled : {true, false}) {
            frmBuildOptions* d = OpenShown("GAME", titled);
            QVERIFY(d);
            QLabel* caption = d->lblLabel.at(1);
            QCOMPARE(caption->text(), QStringLiteral("<i>Speed</i>"));
            // Shown as rich text the label would be as wide as "Speed".
            QVERIFY(caption->sizeHint().width() >= caption->fontMetrics().horizontalAdvance(caption->text()));
            QCOMPARE(Check(d, 1)->text(), QStringLiteral("<b>Bold</b>"));
            QTextDocument shownTip;
            if (titled) {
                QCOMPARE(d->Tooltips().size(), size_t(1));
                // Lays out the tooltip's HTML and reads it back as plain text: the tags survive
                // only if they were escaped when the HTML was built.
                shownTip.setHtml(CTooltip::TipHtml(d->Tooltips()[0]->Title(), d->Tooltips()[0]->Text(), true));
                QCOMPARE(shownTip.toPlainText(), QStringLiteral("+set a 1\n<i>Slow</i> & <b>safe</b>"));
            } else {
                const QString tip = Check(d, 1)->toolTip();
                // Qt treats a tooltip as HTML when this function says so, and the test follows the
                // same rule to see what would be displayed.
                if (Qt::mightBeRichText(tip))
                    shownTip.setHtml(tip);
                else
                    shownTip.setPlainText(tip);
                QCOMPARE(shownTip.toPlainText(), QStringLiteral("<i>Slow</i> & <b>safe</b>"));
            }
            QPointer<frmBuildOptions> closing = d;
            d->cmdCancel->click();
            // The next round must wait for the deletion, since Open returns a dialog that is still
            // there instead of making a new one.
            QTRY_VERIFY(!closing);
        }
    }

    // Saved texts in an 8-bit code page: shown with their characters, and
    // an unchanged field writes its bytes back as they were; a changed one
    // is written in the system's code page.
    void eightBitTextsRoundTrip()
    {
        WriteFile(m_app / "orvane.bdf", "LIGHT\r\n{\r\nChkBtnTxt(Dir,-lightmapdir \"%t\",0,,)\r\n"
                                        "ChkBtnTxt(Name,-name %t,0,,)\r\n}\r\n");
        // The bytes E9 and EF are é and ï in Western 8-bit code pages and are no valid UTF-8 in
        // these places. The BSP line shows that the bytes of other stages are carried over as
        // well.
        const std::string old = "LIGHT:-lightmapdir \"%t\",1\r\nLIGHT:-name %t,1\r\n"
                                "LIGHT:txt-lightmapdir \"%t\",caf\xE9\r\nLIGHT:txt-name %t,na\xEFve\r\n"
                                "BSP  :txt-x,\xE9t\xE9\r\n";
        WriteFile(SavedFile(), old);
        QPointer<frmBuildOptions> d = OpenShown("LIGHT");
        QVERIFY(d);
        QCOMPARE(Field(d, 1)->text(), QString::fromUtf8("café"));
        QCOMPARE(Field(d, 2)->text(), QString::fromUtf8("naïve"));
        // Saved without touching a field, so both texts have to be written from the bytes that
        // were read and not from the characters displayed.
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        QCOMPARE(ReadFile(SavedFile()), old);
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), std::string(" -lightmapdir \"caf\xE9\" -name na\xEFve"));

        d = OpenShown("LIGHT");
        QVERIFY(d);
        TypeInto(Field(d, 2), QStringLiteral("n"));
        // The é is sent as one key event with its text given outright, after TypeInto has replaced
        // the old content with n.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Eacute, QString::fromUtf8("é"),
                            Qt::NoModifier);
        QCOMPARE(Field(d, 2)->text(), QString::fromUtf8("né"));
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        // What is typed is kept in the system's code page (UTF-8 on Linux).
        const std::string typed = QString::fromUtf8("n\xC3\xA9").toLocal8Bit().toStdString();
        // Only the line of the changed field differs; the untouched Dir field beside it keeps its
        // E9 byte through the same Save.
        QCOMPARE(ReadFile(SavedFile()), "LIGHT:-lightmapdir \"%t\",1\r\nLIGHT:-name %t,1\r\n"
                                        "LIGHT:txt-lightmapdir \"%t\",caf\xE9\r\n"
                                        "LIGHT:txt-name %t," + typed + "\r\nBSP  :txt-x,\xE9t\xE9\r\n");
        // The command is put together from the same bytes, so on a UTF-8 system it holds one text
        // in the old code page and one in UTF-8.
        QCOMPARE(registry::GetSettingValue("LIGHTCmd", "<unset>"), " -lightmapdir \"caf\xE9\" -name " + typed);
    }

    // Options past the layout limit: named in one message as the dialog
    // opens; Save keeps their saved states and they stay in the command
    // line, as the build uses them for a stage never saved.
    void optionsPastTheLimitAreNamedAndKept()
    {
        // 128 rows fill a column: 300 + 128 * 245 + 800 = 32460 twips.
        std::string definitions = "BSP\r\n{\r\n";
        // Fills the first column exactly to the limit, with 128 options that are all off by
        // default.
        for (int i = 1; i <= 128; ++i)
            definitions += "ChkButton(Row " + std::to_string(i) + ",-r" + std::to_string(i) + ",0)\r\n";
        // A caption and three options that no longer fit: one on by default, one with a text field
        // and one with %i.
        definitions += "LabelLine(Cut caption)\r\nChkButton(<i>Late</i>,-late,1)\r\n"
                       "ChkBtnTxt(Later,-later %t,0,2)\r\nChkButton(Latest,-latest %i,0)\r\n}\r\n";
        WriteFile(m_app / "orvane.bdf", definitions);
        // Late is saved as off against its default, Later as on with an 8-bit text, and Latest has
        // no saved state, so each of the three takes its value from somewhere else.
        WriteFile(SavedFile(), "BSP  :-later %t,1\r\nBSP  :txt-later %t,caf\xE9\r\nBSP  :-late,0\r\nVIS  :-fast,1\r\n");

        QList<ShownMessage> boxes;
        QPointer<frmBuildOptions> d;
        {
            // Set up before opening, because the message comes while the dialog opens and
            // OpenShown could not finish with it unanswered.
            const ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes),
                                                  testsupport::ModalOptions().Named(QStringLiteral("CutOffOptionsBox")));
            d = OpenShown("BSP");
        }
        QVERIFY(d);
        QCOMPARE(boxes.size(), 1);
        const ShownMessage seen = boxes[0];
        QCOMPARE(seen.title, QStringLiteral("Options not shown"));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QVERIFY2(seen.text.startsWith(QStringLiteral("3 of the BSP options don't fit in the dialog and are not "
                                                     "shown:\r\n<i>Late</i>\r\nLater\r\nLatest\r\n\r\n")),
                 qPrintable(seen.text));
        QVERIFY(d->Layout().truncated);
        // Counts just the options that have controls, not the three that were cut off.
        QCOMPARE(d->OptionCount(), 128);

        ClickCheck(Check(d, 1));
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        const std::string saved = ReadFile(SavedFile());
        // The one change made in the dialog, the click on the first row, is saved as usual.
        QVERIFY2(saved.starts_with("BSP  :-r1,1\r\nBSP  :-r2,0\r\n"), saved.c_str());
        // The options without controls follow the displayed ones in definition order. Late and
        // Later keep their saved states, Latest gets its default 0, and the text of Later is
        // written back with its own byte.
        QVERIFY2(saved.ends_with("BSP  :-r128,0\r\nBSP  :-late,0\r\nBSP  :-later %t,1\r\nBSP  :-latest %i,0\r\n"
                                 "BSP  :txt-later %t,caf\xE9\r\nVIS  :-fast,1\r\n"),
                 saved.c_str());
        // Late is absent because its saved 0 beats the default 1; Latest is off but still gives
        // -latest 0, as options with %i do.
        QCOMPARE(registry::GetSettingValue("BSPCmd", "<unset>"), std::string(" -r1 -later caf\xE9 -latest 0"));
    }

    // A stage never saved builds with the command its dialog would store
    // unchanged; Save of the shipped dialogs, opened over saved states,
    // stores exactly that text.
    void unchangedSaveStoresTheUnsavedStagesCommand_data()
    {
        QTest::addColumn<QString>("key");
        for (const char* key : {"BSP", "VIS", "LIGHT", "BSPC", "GAME"})
            QTest::newRow(key) << key;
    }

    void unchangedSaveStoresTheUnsavedStagesCommand()
    {
        QFETCH(QString, key);
        // Takes the definition file that lies beside the test program in place of the example one.
        fs::copy_file(fs::path(platform::ExecutableFolder()) / "orvane.bdf", m_app / "orvane.bdf",
                      fs::copy_options::overwrite_existing);
        // States for all five stages, so the command has to combine saved values with defaults and
        // can't match by using the defaults alone.
        WriteFile(SavedFile(), "BSP  :-meta,0\r\nBSP  :-np %t,1\r\nBSP  :txt-np %t,50\r\nLIGHT:-bounce %t,1\r\n"
                               "LIGHT:txt-bounce %t,3\r\nLIGHT:-lightmapdir \"%t\",1\r\n"
                               "LIGHT:txt-lightmapdir \"%t\",caf\xE9\r\nBSPC :-optimize,1\r\n"
                               "GAME :+set r_fullscreen %i,0\r\nVIS  :-saveprt,1\r\n");
        const std::string stage = key.toStdString();
        // Worked out from the same two files before the dialog opens, so Save has not yet
        // rewritten either of them.
        const std::string expected = options::DefaultCommandText(
            platform::ReadTextLines(m_app / "orvane.bdf").lines, stage, options::ReadSavedEntries(SavedFile(), stage));
        // An empty text on both sides would compare equal without showing anything.
        QVERIFY(!expected.empty());
        QPointer<frmBuildOptions> d = OpenShown(stage);
        QVERIFY(d);
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
        QTRY_VERIFY(!d);
        QCOMPARE(registry::GetSettingValue(stage + "Cmd", "<unset>"), expected);
    }

    void shippedDefinitionsFitTheScreen_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("caption");
        // The full set of switches expected in the dialog, in any order, since they are compared
        // as sets.
        QTest::addColumn<QStringList>("switches");
        QTest::newRow("BSP") << "BSP" << "Bsp options"
                             << QStringList{"-meta", "-patchmeta", "-maxarea", "-nosubdivide", "-fulldetail",
                                            "-nodetail", "-leaktest", "-nocurves", "-nowater", "-nofog", "-nohint",
                                            "-skyfix", "-flares", "-keeplights", "-keepmodels", "-custinfoparms",
                                            "-onlyents", "-altsplit", "-deep", "-samplesize %t", "-minsamplesize %t",
                                            "-np %t", "-mv %t", "-mi %t", "-snap %t", "-threads %t", "-v"};
        QTest::newRow("VIS") << "VIS" << "Vis options"
                             << QStringList{"-fast", "-merge", "-mergeportals", "-hint", "-saveprt", "-nopassage",
                                            "-passageOnly", "-nosort", "-threads %t", "-v"};
        QTest::newRow("LIGHT") << "LIGHT" << "Light options"
                               << QStringList{"-fast", "-faster", "-filter", "-patchshadows", "-shade",
                                              "-shadeangle %t", "-bounce %t", "-bouncescale %t", "-fastbounce",
                                              "-bouncegrid", "-samples %t", "-super %t", "-samplesize %t",
                                              "-minsamplesize %t", "-samplescale %t", "-thresh %t", "-gamma %t",
                                              "-compensate %t", "-exposure %t", "-scale %t", "-pointscale %t",
                                              "-areascale %t", "-skyscale %t", "-extradist %t", "-deluxe",
                                              "-dirty", "-dirtdepth %t", "-dirtscale %t", "-dirtgain %t",
                                              "-dirtmode %t", "-floodlight", "-lightmapsize %t", "-external",
                                              "-lightmapdir \"%t\"", "-nocollapse", "-nostyles", "-approx %t",
                                              "-cheap", "-cheapgrid", "-fastgrid", "-sunonly", "-nogrid", "-q3",
                                              "-wolf", "-threads %t", "-lomem", "-v"};
        QTest::newRow("BSPC") << "BSPC" << "Bspc options"
                              << QStringList{"-forcesidesvisible", "-optimize", "-grapplereach", "-nobrushmerge",
                                             "-nocsg", "-noliquids", "-freetree", "-breadthfirst", "-capsule",
                                             "-cfg \"%t\"", "-output \"%t\"", "-threads %t", "-noverbose"};
        QTest::newRow("GAME") << "GAME" << "Game options"
                              << QStringList{"+set sv_pure 0", "+set developer 1", "+set r_fullscreen %i",
                                             "+set dedicated 1", "+set bot_enable %i", "+set bot_minplayers %t",
                                             "+set g_spSkill %t", "+set g_gametype %t", "+set fraglimit %t",
                                             "+set capturelimit %t", "+set timelimit %t"};
    }

    void shippedDefinitionsFitTheScreen()
    {
        QFETCH(QString, key);
        QFETCH(QString, caption);
        QFETCH(QStringList, switches);
        fs::copy_file(fs::path(platform::ExecutableFolder()) / "orvane.bdf", m_app / "orvane.bdf",
                      fs::copy_options::overwrite_existing);
        frmBuildOptions* d = OpenShown(key.toStdString());
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), caption);
        const options::OptionsLayout& l = d->Layout();
        QVERIFY(!l.truncated);
        // Layout sizes are in twips, 15 to the pixel, so the limit is 768 * 15 = 11520 in height
        // and 1024 * 15 = 15360 in width.
        QVERIFY2(l.dialogHeight <= 768 * 15, qPrintable(QString::number(l.dialogHeight)));
        QVERIFY2(l.dialogWidth <= 1024 * 15, qPrintable(QString::number(l.dialogWidth)));
        qInfo("%s options: %d x %d pixels", qPrintable(key), l.dialogWidth / 15, l.dialogHeight / 15);

        QSet<QString> shown;
        // The title of a tooltip is the option's switch, so the titles show which options were
        // made. An option without a description would be missing here.
        for (const CTooltip* tip : d->Tooltips())
            shown << tip->Title();
        QCOMPARE(shown, QSet<QString>(switches.begin(), switches.end()));
        // A set hides duplicates, so the number of options is compared as well.
        QCOMPARE(d->OptionCount(), int(switches.size()));

        // Nothing overlaps: check boxes, text fields and captions each keep
        // their own place inside the dialog.
        QList<QWidget*> placed;
        for (int i = 1; i <= d->OptionCount(); ++i) {
            placed << Check(d, i);
            if (d->IsTxt(i))
                placed << Field(d, i);
        }
        // Starts at 1 because caption 0 is a hidden control without a place in the layout.
        for (size_t i = 1; i < d->lblLabel.size(); ++i)
            placed << d->lblLabel[i];
        // Captions lie inside the frame and check boxes in the dialog itself, so positions are
        // brought into the dialog's coordinates before they are compared.
        auto inDialog = [d](QWidget* w) { return QRect(w->mapTo(d, QPoint(0, 0)), w->size()); };
        for (QWidget* a : placed) {
            QVERIFY2(d->rect().contains(inDialog(a)), qPrintable(a->objectName()));
            for (QWidget* b : placed) {
                // A control always intersects itself, so it is left out of its own comparisons.
                if (a != b)
                    QVERIFY2(!inDialog(a).intersects(inDialog(b)),
                             qPrintable(a->objectName() + QStringLiteral(" / ") + b->objectName()));
            }
        }
        d->cmdCancel->click();
    }
};

// Creates a QApplication, which the widgets need, where the socket test manages with a
// QCoreApplication.
QTEST_MAIN(BuildOptionsDialogTest)
#include "BuildOptionsDialogTest.moc"
