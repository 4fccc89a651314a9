/*
 * Runs a real frmMain window through Qt Test, with settings, program folder and game folder living
 * in temporary directories. A test first stores settings and creates files, then builds the
 * window, because the window reads the stored choices as it starts. It then clicks, types or calls
 * PopulateList(), and checks the widgets, the stored values and the files on disk. A search
 * handles events while it runs, which lets several tests act in the middle of one through a
 * zero-delay timer. Modal dialogs are answered by an object that must exist before the dialog
 * opens.
 */
#include "frmMain.h"

#include "CTooltip.h"
#include "General.h"
#include "ModalWatch.h"
#include "Registry.h"
#include "TestSettings.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, since an ofstream can't create them. The stream is a
// temporary, so the file is closed when the statement ends and can be found by a search straight
// away.
void Touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// The fallback text keeps a value that was never stored apart from one stored as an empty string;
// firstStartOpensDirectoryOptions() relies on that difference.
std::string Stored(const char* name)
{
    return registry::GetSettingValue(name, "<missing>");
}

// The listed entries, written with '/' whatever the system's separator.
QStringList Entries(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << QDir::fromNativeSeparators(list->item(i)->text());
    return out;
}

// Counts the events of one type that an object gets.
class EventCount : public QObject {
public:
    // Watches from the moment it is constructed, so build it before the action whose events
    // matter. It doesn't own the target.
    EventCount(QObject* target, QEvent::Type type) : m_type(type) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++count;
        // False passes the event on, so counting doesn't change how the target behaves.
        return false;
    }

private:
    QEvent::Type m_type;
};

} // namespace

// Fixture whose private slots are the tests. Slots ending in _data supply the rows for the slot of
// the same name, and init() gives each run new folders and settings, so no test depends on what
// another one stored.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can swap in a new directory; replacing a QTemporaryDir
    // deletes the old one with its contents.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QTemporaryDir> m_app;
    std::unique_ptr<QTemporaryDir> m_game;
    testsupport::TestSettings m_settings;

    // Ends in a slash because callers append a bare file name, as in AppFolder() + "a.bat".
    std::string AppFolder() const { return m_app->path().toStdString() + "/"; }
    // In the system's own form, as the Directory Options dialog stores it.
    fs::path Game() const { return fs::path(m_game->path().toStdString()).make_preferred(); }

    // A window that is shown and has run its first-start check.
    // A shown main window whose first-start check has run (and with it the
    // first search, when a game folder is stored), so that it can't start a
    // search in the middle of the test's own.
    std::unique_ptr<frmMain> Start()
    {
        auto w = std::make_unique<frmMain>(AppFolder());
        w->show();
        // Waits for both conditions: the timer stops when the check is due, but the search it
        // starts may still be running. qWaitFor() handles events meanwhile, which is what lets the
        // timer fire at all.
        if (!QTest::qWaitFor([&w] { return !w->tmrStartCheck->isActive() && !w->IsSearching(); }, 10000))
            qWarning("the first-start check did not run");
        return w;
    }

    // Creates m0.map up to m(maps-1).map and a single m0.bsp, so MakeGame(2) gives m0.map, m1.map
    // and m0.bsp. Only m0 therefore has a compiled map beside its source. Call it before Start(),
    // as it also replaces the game folder that init() stored.
    void MakeGame(int maps)
    {
        for (int i = 0; i < maps; ++i)
            Touch(Game() / "baseq3" / "maps" / ("m" + std::to_string(i) + ".map"));
        Touch(Game() / "baseq3" / "maps" / "m0.bsp");
        registry::SaveSettingValue("GameDir", Game().string());
        // Nothing creates a file at this path; a non-empty setting is enough for the build
        // buttons, as selectionEnablesTheRightButtons() shows by clearing it.
        registry::SaveSettingValue("Q3Map2", "/tools/q3map2");
    }

    // Gives the pattern box the focus the way a user does: the window is
    // active and the box's text field is clicked. Returns the widget that
    // then has the keyboard focus.
    QWidget* FocusPatternBox(frmMain& w)
    {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return nullptr;
        // The click goes to the line edit inside the editable combo box, as the combo box itself
        // isn't the widget that takes the text.
        QTest::mouseClick(w.cmbSearch->lineEdit(), Qt::LeftButton);
        return QApplication::focusWidget();
    }

private slots:
    // Qt Test calls this before each test function, and again before each data row.
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        m_app = std::make_unique<QTemporaryDir>();
        m_game = std::make_unique<QTemporaryDir>();
        // Comes after the new config directory exists and before the first SaveSettingValue(), so
        // that nothing is written to the settings of the previous run.
        m_settings.Use("Orvane", m_config->path());
        // A stored game folder keeps the first-start check from opening the
        // Directory Options dialog in tests that are not about it.
        registry::SaveSettingValue("GameDir", "/nonexistent-orvane-game");
    }

    // Mixes valid, invalid and absent values in one start, so that a bad setting is seen to fall
    // back by itself without disturbing its neighbours.
    void startupRestoresStoredChoices()
    {
        registry::SaveSettingValue("BSP", "2");
        registry::SaveSettingValue("VIS", "0");
        registry::SaveSettingValue("LIGHT", "7"); // not a mode: the default Normal
        registry::SaveSettingValue("BSPC", "2");
        registry::SaveSettingValue("PauseAfterVis", "0");
        registry::SaveSettingValue("PauseAfterLight", "yes"); // unreadable: default checked
        registry::SaveSettingValue("PlayAfterBuild", "1");
        registry::SaveSettingValue("CleanupBat", "1");
        registry::SaveSettingValue("RefreshOnStartup", "0");
        registry::SaveSettingValue("UseLogging", "1"); // SetLog missing
        auto w = Start();

        QVERIFY(w->optBSP[2]->isChecked());
        QVERIFY(w->cmdBSP->isEnabled());
        QVERIFY(w->optVIS[0]->isChecked());
        // Mode 0 turns the stage's own button off, while mode 2 above leaves it on.
        QVERIFY(!w->cmdVIS->isEnabled());
        QVERIFY(w->optLIGHT[1]->isChecked());
        // The fallback is written back as well: the stored "7" has become "1", so the next start
        // reads a valid mode.
        QCOMPARE(Stored("LIGHT"), std::string("1"));
        // PauseAfterBSP was not stored above, so this is the default for an absent value.
        QVERIFY(w->chkPauseAfterBSP->isChecked());
        QVERIFY(!w->chkPauseAfterVis->isChecked());
        QVERIFY(w->chkPauseAfterLight->isChecked());
        QVERIFY(w->chkPlayAfterBuild->isChecked());
        QVERIFY(w->chkCleanupBat->isChecked());
        QVERIFY(!w->chkRefreshOnStartup->isChecked());

        // BSPCExe empty: the whole stage is off, whatever its mode.
        QVERIFY(w->optBSPC[2]->isChecked());
        QVERIFY(!w->Frame5->isEnabled());
        for (QRadioButton* opt : w->optBSPC)
            QVERIFY(!opt->isEnabled());
        QVERIFY(!w->cmdBSPC->isEnabled());

        // UseLogging is stored as "1", yet without SetLog the box is both disabled and unchecked,
        // and its tooltip tells the user why.
        QVERIFY(!w->chkUseLogging->isEnabled());
        QVERIFY(!w->chkUseLogging->isChecked());
        QCOMPARE(w->chkUseLogging->toolTip(), QStringLiteral("You must set the Logging Options before using this"));
        // With no entry selected there is nothing for these buttons to act on.
        QVERIFY(!w->cmdBuild->isEnabled() && !w->cmdOpen->isEnabled() && !w->cmdPlay->isEnabled());
        QVERIFY(!w->cmdView->isEnabled());
        QCOMPARE(w->lstMaps->count(), 0);
    }

    // The counterpart of the startup test: the same mode 2 and the same UseLogging value now take
    // effect, because SetLog and BSPCExe are present.
    void loggingAndBspcEnabledBySettings()
    {
        registry::SaveSettingValue("SetLog", "True");
        registry::SaveSettingValue("UseLogging", "1");
        registry::SaveSettingValue("BSPCExe", "/tools/bspc");
        registry::SaveSettingValue("BSPC", "2");
        auto w = Start();
        QVERIFY(w->chkUseLogging->isEnabled());
        QVERIFY(w->chkUseLogging->isChecked());
        // The explanation belongs to the disabled state only and must not stay once logging can be
        // used.
        QVERIFY(w->chkUseLogging->toolTip().isEmpty());
        QVERIFY(w->Frame5->isEnabled());
        QVERIFY(w->cmdBSPC->isEnabled());
    }

    // Reads the store right after each click, with the window still open, so a version that saved
    // only on closing would fail here.
    void modesAndTogglesAreStoredAtOnce()
    {
        auto w = Start();
        w->optVIS[2]->click();
        QVERIFY(w->cmdVIS->isEnabled());
        QCOMPARE(Stored("VIS"), std::string("2"));
        // Mode 1 disables the button just as mode 0 does; of the three VIS modes only 2 enables
        // it.
        w->optVIS[1]->click();
        QVERIFY(!w->cmdVIS->isEnabled());
        QCOMPARE(Stored("VIS"), std::string("1"));

        QVERIFY(w->chkPauseAfterBSP->isChecked());
        w->chkPauseAfterBSP->click();
        QCOMPARE(Stored("PauseAfterBSP"), std::string("0"));
        w->chkPauseAfterBSP->click();
        QCOMPARE(Stored("PauseAfterBSP"), std::string("1"));
        // One click must leave each box checked, which also proves that both start out clear when
        // nothing is stored.
        for (QCheckBox* box : {w->chkPlayAfterBuild, w->chkCleanupBat}) {
            box->click();
            QVERIFY(box->isChecked());
        }
        QCOMPARE(Stored("PlayAfterBuild"), std::string("1"));
        QCOMPARE(Stored("CleanupBat"), std::string("1"));
        w->chkRefreshOnStartup->click();
        // The click stores "0", so this box is checked by default, unlike the two above.
        QCOMPARE(Stored("RefreshOnStartup"), std::string("0"));
        // Destroys the first window before the second one starts, so what the second shows can
        // only come from the stored settings.
        w.reset();

        auto again = Start();
        QVERIFY(again->optVIS[1]->isChecked());
        QVERIFY(again->chkPlayAfterBuild->isChecked());
        QVERIFY(!again->chkRefreshOnStartup->isChecked());
    }

    // The toggle action changes the checked state without a clicked signal. Storing the mode and
    // enabling the button must therefore hang on the state change; a handler for clicked alone
    // would miss it.
    void modeChosenWithoutAClickIsStored()
    {
        auto w = Start();
        QVERIFY(w->optVIS[1]->isChecked());
        // A screen reader selects an option button through its toggle action.
        QAccessibleInterface* custom = QAccessible::queryAccessibleInterface(w->optVIS[2]);
        // Checked before use because both the interface and its action interface can be null.
        QVERIFY(custom && custom->actionInterface());
        QVERIFY(custom->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        custom->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(w->optVIS[2]->isChecked());
        QVERIFY(w->cmdVIS->isEnabled());
        QCOMPARE(Stored("VIS"), std::string("2"));

        // Repeats the step towards mode 0, so that disabling the button is covered on this path as
        // well as enabling it.
        QAccessibleInterface* none = QAccessible::queryAccessibleInterface(w->optVIS[0]);
        none->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!w->cmdVIS->isEnabled());
        QCOMPARE(Stored("VIS"), std::string("0"));
    }

    void headerAndSlogans_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("clicks"); // what clicks may show
        // A default QByteArray is null, which the test takes as "write no file"; an empty but
        // non-null array would create an empty file.
        QTest::newRow("missing") << QByteArray() << "Version 1.0 build 25" << QStringList{"Version 1.0 build 25"};
        // The first line is blank once trimmed, so the header shows the version alone, but the
        // lines after it still serve as slogans.
        QTest::newRow("blank first line") << QByteArray("   \r\nA\r\nB\r\n") << "Version 1.0 build 25"
                                          << QStringList{"A", "B"};
        // Mixes \r\n, a lone \r and \n to show that each ends a line, and pads the title with
        // spaces that must be trimmed from the header.
        QTest::newRow("three lines") << QByteArray("  Top  \r\nSecond\rThird\n") << "Top - 1.0 build 25"
                                     << QStringList{"Second", "Third"};
        // The title is the only text and the blank line after it is no slogan, so clicks leave the
        // header as it is.
        QTest::newRow("one line") << QByteArray("Only\r\n\r\n") << "Only - 1.0 build 25"
                                  << QStringList{"Only - 1.0 build 25"};
    }

    void headerAndSlogans()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, header);
        QFETCH(QStringList, clicks);
        if (!file.isNull()) {
            // Binary mode keeps the row's line ends as given, where text mode on Windows would
            // turn \n into \r\n. The block closes the stream before Start() builds the window.
            std::ofstream out(AppFolder() + "suparsecrat.bdf", std::ios::binary);
            out.write(file.constData(), file.size());
        }
        auto w = Start();
        QCOMPARE(w->lblHead->text(), header);
        std::set<QString> seen;
        // Many clicks, so that each slogan has its chance to appear. If a click picked one of two
        // lines at random, 60 clicks would miss one of them with a chance of 2 in 2^60.
        for (int i = 0; i < 60; ++i) {
            QTest::mouseClick(w->lblHead, Qt::LeftButton);
            seen.insert(w->lblHead->text());
            QVERIFY2(clicks.contains(w->lblHead->text()), qPrintable(w->lblHead->text()));
        }
        // The loop shows that no unexpected text appears; equal sizes show that no expected one is
        // left out. Together they make the two sets the same.
        QCOMPARE(seen.size(), static_cast<size_t>(clicks.size()));
    }

    void refreshOnStartupFillsTheList()
    {
        MakeGame(3);
        registry::SaveSettingValue("RefreshOnStartup", "1");
        auto w = Start();
        // Three and not four: m0.bsp lies in the same folder, but the pattern the window starts
        // with takes only the .map files.
        QTRY_COMPARE(w->lstMaps->count(), 3);
        QCOMPARE(w->cmdRefresh->text(), QStringLiteral("&Refresh"));
        QVERIFY(w->lstMaps->isEnabled());
        w.reset();

        registry::SaveSettingValue("RefreshOnStartup", "0");
        auto idle = Start();
        QCOMPARE(idle->lstMaps->count(), 0);
        idle->cmdRefresh->click();
        // Compared without waiting, because click() returns only after the search it started has
        // ended.
        QCOMPARE(idle->lstMaps->count(), 3);
    }

    void selectionEnablesTheRightButtons()
    {
        MakeGame(2);
        auto w = Start();
        // The starting pattern would leave out m0.bsp, which this test has to select.
        w->cmbSearch->setEditText(QStringLiteral("*.*"));
        w->PopulateList();
        auto select = [&](const QString& text) {
            // Entries are listed with the system's separator, so the text is converted before an
            // exact match.
            auto items = w->lstMaps->findItems(QDir::toNativeSeparators(text), Qt::MatchExactly);
            QVERIFY(!items.isEmpty());
            w->lstMaps->setCurrentItem(items.front());
        };
        select("baseq3/maps/m1.map");
        // m1 has no .bsp beside it: it can be built but not played. Selecting m0.map next enables
        // Play, because m0.bsp exists.
        QVERIFY(w->cmdBuild->isEnabled() && w->cmdOpen->isEnabled() && !w->cmdPlay->isEnabled());
        QCOMPARE(w->cmdBuild->text(), QStringLiteral("&Build"));
        select("baseq3/maps/m0.map");
        QVERIFY(w->cmdPlay->isEnabled());
        select("baseq3/maps/m0.bsp");
        // A compiled map selected in the list changes the build button's caption, and Play is
        // enabled for the .bsp itself.
        QCOMPARE(w->cmdBuild->text(), QStringLiteral("&BSPC"));
        QVERIFY(w->cmdBuild->isEnabled() && w->cmdPlay->isEnabled());
        QCOMPARE(w->GetFullPath(), (Game() / "baseq3/maps/m0.bsp").make_preferred().string());

        // Cleared while the window is open: the next change of selection must read the setting
        // anew, not a value kept from the start.
        registry::SaveSettingValue("Q3Map2", "");
        select("baseq3/maps/m1.map");
        QVERIFY(!w->cmdBuild->isEnabled() && !w->cmdOpen->isEnabled() && !w->cmdPlay->isEnabled());
    }

    void patternBoxSearchesOnEnterOnly_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // The keypad key has a key code and a modifier of its own, so code that tests for
        // Key_Return alone would fail this row.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void patternBoxSearchesOnEnterOnly()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        MakeGame(2);
        // Keeps the list empty after the start, so the count of 0 after typing proves that typing
        // began no search.
        registry::SaveSettingValue("RefreshOnStartup", "0");
        auto w = Start();
        QWidget* focus = FocusPatternBox(*w);
        // Selects the pattern already in the box, so that the typed text replaces it and isn't
        // added to it.
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, "m1*");
        QCOMPARE(w->lstMaps->count(), 0); // typing starts nothing
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Entries(w->lstMaps), QStringList{"baseq3/maps/m1.map"});
        QCOMPARE(w->cmbSearch->currentText(), QStringLiteral("m1*"));
        // By default an editable combo box adds the typed text as a new item on Enter, which would
        // make this 3.
        QCOMPARE(w->cmbSearch->count(), 2); // the key did not insert an item

        // Picking an item from the drop-down list searches too.
        w->cmbSearch->setCurrentIndex(1);
        // setCurrentIndex() doesn't emit activated(), which Qt reserves for a choice made by the
        // user, so the test sends the signal itself. Index 1 is the "*.bsp" item, hence the single
        // m0.bsp.
        emit w->cmbSearch->activated(1);
        QCOMPARE(Entries(w->lstMaps), QStringList{"baseq3/maps/m0.bsp"});
    }

    // The last two rows are beginnings of the items "*.bsp" and "*.map". The default completer of
    // an editable combo box ignores case and would extend them to the full item, which would list
    // maps; taken as typed they match nothing.
    void patternBoxTakesTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("every file") << "*" << QStringList{"baseq3/maps/m0.bsp", "baseq3/maps/m0.map", "baseq3/maps/m1.map"};
        QTest::newRow("upper-case ending") << "*.B" << QStringList{};
        QTest::newRow("start of an item") << "*.m" << QStringList{};
    }

    void patternBoxTakesTheTextAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, entries);
        MakeGame(2);
        registry::SaveSettingValue("RefreshOnStartup", "0");
        auto w = Start();
        QWidget* focus = FocusPatternBox(*w);
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, typed);
        // Checked before Enter and again after it, since completion could change the text at
        // either moment.
        QCOMPARE(w->cmbSearch->currentText(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w->cmbSearch->currentText(), typed);
        QStringList found = Entries(w->lstMaps);
        // The order in which a search finds files isn't part of this test, so the result is sorted
        // before it is compared.
        found.sort();
        QCOMPARE(found, entries);
        // The drop-down list keeps its two items.
        QCOMPARE(w->cmbSearch->count(), 2);
        QCOMPARE(w->cmbSearch->itemText(0), QStringLiteral("*.map"));
        QCOMPARE(w->cmbSearch->itemText(1), QStringLiteral("*.bsp"));
    }

    void listTooltipShowsTheEntryUnderThePointer()
    {
        MakeGame(1);
        auto w = Start();
        w->PopulateList();
        // The rectangle is in the viewport's coordinates, so the mouse moves below are sent to the
        // viewport and not to the list.
        QRect first = w->lstMaps->visualItemRect(w->lstMaps->item(0));
        QTest::mouseMove(w->lstMaps->viewport(), first.center());
        QTRY_COMPARE(QDir::fromNativeSeparators(w->lstMaps->toolTip()), QStringLiteral("baseq3/maps/m0.map"));
        // Two pixels above the bottom edge; with a single entry that point lies below it, over
        // empty space, where the tooltip must be cleared.
        QTest::mouseMove(w->lstMaps->viewport(), QPoint(first.center().x(), w->lstMaps->viewport()->height() - 2));
        QTRY_COMPARE(w->lstMaps->toolTip(), QString());
    }

    void stopEndsTheSearchAndKeepsEntries()
    {
        // Enough files that the search is still running when the timer's click arrives; with a
        // handful it could end first.
        MakeGame(400);
        auto w = Start();
        // Tells three outcomes apart: -1 if the timer never fired, 0 if it fired outside a search,
        // 1 if it fired during one.
        int seenDuringSearch = -1;
        // Queued before PopulateList() is called, so it fires when the search first handles
        // events. The lambda refers to locals, which is fine as PopulateList() is still on the
        // stack then.
        QTimer::singleShot(0, w.get(), [&] {
            seenDuringSearch = w->IsSearching() ? 1 : 0;
            QVERIFY(!w->lstMaps->isEnabled());
            // While a search runs, this same button stops it.
            w->cmdRefresh->click();
        });
        w->PopulateList();
        QCOMPARE(seenDuringSearch, 1);
        // Fewer than the 400 matching files means that the search really ended early and did not
        // merely finish before the check.
        QVERIFY(w->lstMaps->count() < 400);
        QCOMPARE(w->cmdRefresh->text(), QStringLiteral("&Refresh"));
        QVERIFY(w->lstMaps->isEnabled());
    }

    // Starts a second search from inside the first. The inner one has the last word: entries of
    // the outer "*.map" search must neither stay in the list nor be added after the inner search
    // ends.
    void newSearchDuringASearchDoesNotInterleave()
    {
        MakeGame(300);
        auto w = Start();
        QTimer::singleShot(0, w.get(), [&] {
            w->cmbSearch->setEditText(QStringLiteral("*.bsp"));
            w->PopulateList();
        });
        w->PopulateList();
        // The single .bsp entry proves it, as any leftover of the outer search would show up as a
        // .map entry.
        QCOMPARE(Entries(w->lstMaps), QStringList{"baseq3/maps/m0.bsp"});
        QCOMPARE(w->cmdRefresh->text(), QStringLiteral("&Refresh"));
    }

    void closeDuringSearchWaitsForIt()
    {
        MakeGame(400);
        auto w = Start();
        bool refused = false;
        QTimer::singleShot(0, w.get(), [&] {
            // close() must not take the window away while PopulateList() is still running on it.
            // The request stops the search, and the window stays visible until the search has
            // unwound.
            w->close();
            refused = w->isVisible();
        });
        w->PopulateList();
        QVERIFY(refused);
        QVERIFY(w->lstMaps->count() < 400);
        // Nobody calls close() a second time: the window remembers the refused request and closes
        // by itself soon after the search.
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 2000);
    }

    // Fills the Directory Options dialog that is about to open and presses
    // Save, or Cancel when `gameExe` is empty.
private:
    using DirectoryAnswer = std::unique_ptr<testsupport::ModalAnswer<QDialog>>;
    // Call it before the step that opens the dialog, and keep the result until the dialog has been
    // answered; a discarded one would be destroyed at once, hence nodiscard. The pointer lets a
    // test replace its answer for a second dialog.
    [[nodiscard]] static DirectoryAnswer AnswerDirectoryOptions(const std::string& gameExe, const std::string& bspc = {})
    {
        // The strings are captured by value because the function returns, and its arguments are
        // gone, long before the dialog opens.
        return std::make_unique<testsupport::ModalAnswer<QDialog>>(
            [gameExe, bspc](QDialog* dialog) {
                if (gameExe.empty()) {
                    dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
                    return;
                }
                dialog->findChild<QLineEdit*>(QStringLiteral("txtQ3Dir"))->setText(QString::fromStdString(gameExe));
                dialog->findChild<QLineEdit*>(QStringLiteral("txtQ3Map2"))->setText(QString::fromStdString(gameExe));
                // With the default argument this clears the BSPC path, which
                // directoryOptionsRefillsOnlyForANewGameFolder() uses to switch that stage off.
                dialog->findChild<QLineEdit*>(QStringLiteral("txtBSPC"))->setText(QString::fromStdString(bspc));
                dialog->findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
            },
            testsupport::ModalOptions().Named(QStringLiteral("frmDirOptions")));
    }

private slots:
    void firstStartOpensDirectoryOptions()
    {
        MakeGame(2);
        // Undoes the folder that MakeGame() stored: an empty game folder is what makes the
        // first-start check open the dialog.
        registry::SaveSettingValue("GameDir", "");
        // Prepared before Start(), since the dialog opens while Start() is still waiting for the
        // check.
        DirectoryAnswer answer = AnswerDirectoryOptions({});
        auto cancelled = Start();
        QTRY_VERIFY(answer->Answered() == 1 && !QApplication::activeModalWidget());
        QCOMPARE(cancelled->lstMaps->count(), 0);
        QVERIFY(!cancelled->cmdBuild->isEnabled() && !cancelled->cmdOpen->isEnabled());
        // Cancel leaves the setting empty, so the second start below meets the same situation and
        // opens the dialog again.
        QCOMPARE(Stored("GameDir"), std::string(""));
        cancelled.reset();

        const std::string exe = (Game() / "quake3").string();
        Touch(exe);
        // A new object brings its own count, so the check below again expects 1 and not 2.
        answer = AnswerDirectoryOptions(exe, exe);
        auto saved = Start();
        QTRY_COMPARE(answer->Answered(), 1);
        QTRY_COMPARE(saved->lstMaps->count(), 2);
        // Only the executable was entered; the game folder is the folder that holds it, here the
        // parent of "quake3".
        QCOMPARE(Stored("GameDir"), Game().string());
        QVERIFY(saved->Frame5->isEnabled());
    }

    void directoryOptionsRefillsOnlyForANewGameFolder()
    {
        MakeGame(2);
        const std::string exe = (Game() / "quake3").string();
        Touch(exe);
        registry::SaveSettingValue("BSPCExe", exe);
        registry::SaveSettingValue("BSPC", "2");
        auto w = Start();
        QTRY_COMPARE(w->lstMaps->count(), 2);
        QVERIFY(w->cmdBSPC->isEnabled());

        // No search could find this entry, so it survives only as long as the list isn't filled
        // again.
        w->lstMaps->addItem(QStringLiteral("marker")); // shows whether the list was refilled
        DirectoryAnswer answer = AnswerDirectoryOptions(exe); // same folder, BSPC cleared
        w->cmdDirectoryOptions->click();
        // The two maps and the marker: saving the same game folder must not start a search, though
        // the cleared BSPC path takes effect at once.
        QCOMPARE(w->lstMaps->count(), 3);
        QVERIFY(!w->Frame5->isEnabled());
        QVERIFY(!w->cmdBSPC->isEnabled());

        QTemporaryDir other;
        const std::string otherExe = other.path().toStdString() + "/q3";
        Touch(otherExe);
        Touch(fs::path(other.path().toStdString()) / "mod/maps/only.map");
        answer = AnswerDirectoryOptions(otherExe);
        w->cmdDirectoryOptions->click();
        // An exact comparison, so the marker and the maps of the first folder must be gone as
        // well.
        QCOMPARE(Entries(w->lstMaps), QStringList{"mod/maps/only.map"});
    }

    // An installed game keeps its executable apart from its data (Debian's
    // /usr/games/openarena, the data in /usr/lib/...): its folder holds no
    // mod, and the empty list says why; with the game folder set in
    // Directory Options the mod's maps are listed.
    void gameWhoseDataLiesApartFromItsExecutable()
    {
        const std::string exe = (Game() / "games/openarena").string();
        // The executable and the data lie in sibling folders, "games" and "lib/openarena", so no
        // maps folder is found by looking below the executable's folder.
        Touch(exe);
        Touch(Game() / "lib/openarena/baseoa/pak0.pk3");
        Touch(Game() / "lib/openarena/testmod/maps/box.map");
        registry::SaveSettingValue("GameExe", exe);
        registry::SaveSettingValue("GameDir", (Game() / "games").string());
        registry::SaveSettingValue("Q3Map2", exe);
        registry::SaveSettingValue("RefreshOnStartup", "1");
        auto w = Start();
        QCOMPARE(w->lstMaps->count(), 0);
        QLabel* hint = w->findChild<QLabel*>(QStringLiteral("lblListHint"));
        QVERIFY(hint && hint->isVisible());
        // The "<mod>" in the message is literal text standing for any mod's name. Joining it as a
        // path gives the hint the system's separators.
        QCOMPARE(hint->text(), QString::fromStdString("No maps folder under " + (Game() / "games" / "<mod>").string() +
                                                      ": the game folder holds no mod with maps. Set the Game "
                                                      "folder in Directory Options to the folder that holds the "
                                                      "game's data and mods."));
        // The whole hint has to fit inside the list's visible area, or part of the explanation
        // would be cut off.
        QVERIFY(w->lstMaps->viewport()->geometry().contains(hint->geometry()));

        const QString data = QString::fromStdString((Game() / "lib/openarena").string());
        const testsupport::ModalAnswer<QDialog> answer(
            [&](QDialog* dialog) {
                auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("txtGameDir"));
                // Typed key by key, as a user would, so that handlers reacting to edits run as
                // they do in real use. Only the game folder is changed; the executable's field is
                // left alone.
                box->setFocus();
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, data);
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
            },
            testsupport::ModalOptions().Named(QStringLiteral("frmDirOptions")));
        QTest::mouseClick(w->cmdDirectoryOptions, Qt::LeftButton);
        QTRY_COMPARE(Entries(w->lstMaps), QStringList{"testmod/maps/box.map"});
        QVERIFY(!hint->isVisible());
        QCOMPARE(Stored("GameDir"), QDir::toNativeSeparators(data).toStdString());
        // Setting the game folder by hand must not disturb the stored executable, which stays in
        // its own folder.
        QCOMPARE(Stored("GameExe"), fs::path(exe).make_preferred().string());

        // Maps folders with nothing the pattern takes say so.
        fs::remove(Game() / "lib/openarena/testmod/maps/box.map");
        w->cmdRefresh->click();
        // A different message from the first: maps folders exist now, but the only map has been
        // deleted, so the pattern is named as the reason and not the folder.
        QTRY_VERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("No map in the maps folders under %1 matches the search pattern.")
                                   .arg(QDir::toNativeSeparators(data)));
    }

    void buttonsCarryTitledTooltips()
    {
        auto w = Start();
        // Listed in the order of ButtonTooltip()'s index: 0 is Build and 3 is Refresh, as the
        // later checks by number assume.
        const char* titles[] = {"Build", "Play", "View", "Refresh"};
        for (size_t i = 0; i < 4; ++i) {
            const CTooltip* tip = w->ButtonTooltip(i);
            QVERIFY(tip);
            QCOMPARE(tip->Title(), QString::fromLatin1(titles[i]));
        }
        // QCOMPARE needs both sides to have the same type, hence the cast from the button's class
        // to QWidget.
        QCOMPARE(w->ButtonTooltip(0)->HwndParentControl(), static_cast<QWidget*>(w->cmdBuild));
        QVERIFY(w->ButtonTooltip(1)->MultiLine());
        QVERIFY(!w->ButtonTooltip(3)->MultiLine());
        // The tip has to mention "Stop", since the same button ends a running search.
        QVERIFY(w->ButtonTooltip(3)->Text().contains(QStringLiteral("\"Stop\"")));
    }

    void titledTooltipShowsOverAnInactiveWindow()
    {
        auto w = Start();
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        // Makes sure that the other window really has the activation; otherwise the test would
        // pass without covering the inactive case.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!w->isActiveWindow());
        const CTooltip* refresh = w->ButtonTooltip(3);
        // Hidden beforehand, so its appearance further down can only come from the pointer.
        QVERIFY(!refresh->TipWindow()->isVisible());
        // The pointer comes to rest over the Refresh button.
        QTest::mouseMove(w->cmdRefresh, w->cmdRefresh->rect().center());
        QTRY_VERIFY(refresh->TipWindow()->isVisible());
    }

    // The icon, the tooltips and the first-start check (here the map search)
    // wait for the window's first paint, so that it shows at once; a window
    // that is not painted (started minimised) gets them all the same.
    void whatWaitsForTheFirstPaintComesWithoutOne()
    {
        MakeGame(3);
        // Built directly and not through Start(), because updates have to be switched off before
        // the window is first shown.
        frmMain w(AppFolder());
        w.setUpdatesEnabled(false);
        const EventCount paints(&w, QEvent::Paint);
        w.show();
        QTRY_COMPARE(w.lstMaps->count(), 3);
        // Confirms the premise: the list was filled although the window had not received a single
        // paint event.
        QCOMPARE(paints.count, 0);
        QVERIFY(w.windowIcon().availableSizes().contains(QSize(256, 256)));
        QVERIFY(w.ButtonTooltip(3));
    }

    void windowHasTheProgramIcon()
    {
        auto w = Start();
        const QIcon icon = w->windowIcon();
        QVERIFY(!icon.isNull());
        // A non-null icon might hold just one size; each of these has to be there.
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    void exitDeletesThisRunsBatchFilesWhenAsked_data()
    {
        QTest::addColumn<bool>("cleanup");
        QTest::newRow("box checked") << true;
        QTest::newRow("box clear") << false;
    }

    // Only files registered with MadeBatches() are candidates for deletion. "other.bat" lies in
    // the same folder but is never added, so it must survive in both rows.
    void exitDeletesThisRunsBatchFilesWhenAsked()
    {
        QFETCH(bool, cleanup);
        registry::SaveSettingValue("CleanupBat", cleanup ? "1" : "0");
        auto w = Start();
        const std::string a = AppFolder() + "a.bat", b = AppFolder() + "b.bat", other = AppFolder() + "other.bat";
        for (const std::string& f : {a, b, other})
            Touch(f);
        w->MadeBatches().Add(a);
        w->MadeBatches().Add(b);
        // The repeated entry and the file that doesn't exist check that neither one keeps the
        // remaining files from being deleted.
        w->MadeBatches().Add(a);
        w->MadeBatches().Add(AppFolder() + "already-gone.bat");
        w->cmdExit->click();
        // Exit closes the window but the object lives on in this test, so the files are checked
        // right after the click and not after destruction.
        QVERIFY(!w->isVisible());
        QCOMPARE(fs::exists(a), !cleanup);
        QCOMPARE(fs::exists(b), !cleanup);
        QVERIFY(fs::exists(other));
    }

    void webSiteComesFromTheSetting()
    {
        QStringList opened;
        // Records the addresses in place of opening a browser.
        ui::SetWebSiteOpener([&opened](const QString& a) { opened << a; });
        auto w = Start();
        QTest::mouseClick(w->Image1, Qt::LeftButton);
        // Without a stored WebSite a click does nothing. The same window then opens the address
        // stored afterwards, so the setting is read at each click.
        QVERIFY(opened.isEmpty());
        registry::SaveSettingValue("WebSite", "https://example.org/orvane");
        QTest::mouseClick(w->Image1, Qt::LeftButton);
        QCOMPARE(opened, QStringList{"https://example.org/orvane"});
        // The lambda refers to the local list, so it is replaced before that list goes out of
        // scope.
        ui::SetWebSiteOpener({});
    }

    void controlsHaveTheirCaptionsAndPlaces()
    {
        auto w = Start();
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvane"));
        QCOMPARE(w->size(), QSize(461, 348));
        // Positions are in twips, 1440 to the inch, which at 96 pixels per inch makes 15 to the
        // pixel. The list's {120, 240, 5595, 1215} is thus 8, 16, 373 and 81 pixels.
        struct Expect {
            QWidget* widget;
            QRect twips;
        } expects[] = {
            {w->lstMaps, {120, 240, 5595, 1215}},   {w->cmdRefresh, {5820, 1380, 855, 315}},
            {w->Frame5, {5700, 2580, 1155, 1635}},  {w->cmdExit, {6000, 4920, 855, 255}},
            {w->cmdLIGHT, {120, 1020, 915, 255}},   {w->Image1, {5520, 4320, 1320, 480}},
            {w->cmbProfile, {660, 1770, 1800, 315}}, {w->chkRebuildOnSave, {4290, 1830, 1425, 195}},
            {w->chkOnlyWhatChanged, {2880, 1560, 2835, 195}},
        };
        for (const auto& e : expects) {
            // geometry() is relative to the parent widget, so the expected place of a control
            // inside a frame is counted from that frame. One pixel of difference is allowed on
            // each value.
            QRect px = e.widget->geometry();
            QVERIFY(qAbs(px.x() - e.twips.x() / 15) <= 1 && qAbs(px.y() - e.twips.y() / 15) <= 1);
            QVERIFY(qAbs(px.width() - e.twips.width() / 15) <= 1 && qAbs(px.height() - e.twips.height() / 15) <= 1);
        }
        QCOMPARE(w->cmdOpen->text(), QStringLiteral("&View .Bat"));
        QCOMPARE(w->cmdExit->text(), QStringLiteral("E&xit"));
        QCOMPARE(w->chkCleanupBat->text(), QStringLiteral("Delete .bat's on exit"));
        QCOMPARE(w->optBSPC[2]->text(), QStringLiteral("Custom"));
        // The object name carries the index in parentheses; this ties the name "optLIGHT(1)" to
        // the array's element 1.
        QCOMPARE(w->findChild<QRadioButton*>(QStringLiteral("optLIGHT(1)")), w->optLIGHT[1]);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Nothing"));
        QVERIFY(w->Label1->font().bold());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include has to follow
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
