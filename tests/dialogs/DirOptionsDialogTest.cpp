/*
 * Drives the Directory Options dialog the way a user does, and checks what it shows, what it
 * refuses and what ends up in the settings store. Most tests seed the store or start with it
 * empty, open a dialog on it, act through keys, clicks or the stubbed file choosers, then read the
 * store back. The settings folder is emptied before each test, while the folder of sample files
 * lives for the whole run and is shared by the tests. Message boxes and modal loops block their
 * caller, so an answer is arranged before the call that opens them. The last two tests leave the
 * dialog aside and exercise the open-file helpers directly.
 */
#include "ModalWatch.h"
#include "Registry.h"
#include "TestSettings.h"
#include "TextFile.h"
#include "frmDirOptions.h"
#include "mdlFolder.h"
#include "modOpenFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QAbstractItemView>

#include <csignal>
#include <cerrno>

namespace {

using testsupport::ClickAndAnswer;
using testsupport::ModalAnswer;
using testsupport::ShownMessage;

// The default tells a value that was never written from one written as empty: after a save with no
// BSPC path, BSPCExe reads as an empty string, while a refused save leaves it at "<unset>".
QString Stored(const char* name)
{
    return QString::fromStdString(registry::GetSettingValue(name, "<unset>"));
}

} // namespace

// QTest runs initTestCase once, then init and cleanup around each test function and around each
// row of a test that has a _data partner.
class DirOptionsDialogTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;
    testsupport::TestSettings m_settings;
    // Kept until the test object goes, so files written by one test are still there in the next. A
    // test that relies on a file being absent has to remove it first.
    QTemporaryDir m_files;
    // The current folder of the process before the first test. Choosing a file in the dialog
    // changes the current folder, so init and cleanup both go back to this one.
    QString m_startFolder;

    QString F(const QString& relative) const { return m_files.path() + QLatin1Char('/') + relative; }
    // The same as the dialog keeps it, with the system's separators.
    QString N(const QString& relative) const { return QDir::toNativeSeparators(F(relative)); }
    // Lets data rows name files under the temporary folder: "$F/tools/none" becomes that folder's
    // path followed by "/tools/none", and text without the mark, such as "arena", passes
    // unchanged. The parameter is a copy because replace edits the string in place.
    QString Expand(QString text) const { return text.replace(QStringLiteral("$F"), m_files.path()); }

    // Finds the box by object name at any depth. An unknown name gives null, which callers use
    // without a check, so a renamed control has to be renamed here too.
    static QLineEdit* Edit(QWidget& dialog, const char* name)
    {
        return dialog.findChild<QLineEdit*>(QLatin1String(name));
    }
    static QPushButton* Button(QWidget& dialog, const char* name)
    {
        return dialog.findChild<QPushButton*>(QLatin1String(name));
    }

    // Writes past the dialog, straight to the store. GameDir and BaseGame are left unwritten on
    // purpose of the tests that check them: they expect "<unset>" after a refusal, or the values
    // the dialog works out for itself.
    void StoreAll(const QString& game, const QString& q3map2, const QString& bspc, const QString& compGame)
    {
        registry::SaveSettingValue("GameExe", game.toStdString());
        registry::SaveSettingValue("Q3Map2", q3map2.toStdString());
        registry::SaveSettingValue("BSPCExe", bspc.toStdString());
        registry::SaveSettingValue("CompGame", compGame.toStdString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_files.isValid());
        QVERIFY(QDir().mkpath(F("games/arena")));
        QVERIFY(QDir().mkpath(F("tools")));
        // The dialog's checks need existing files. "games/readme" serves as a path that exists but
        // isn't a folder, and "tools/none" must stay absent for the missing BSPC row.
        for (const char* file : {"games/arena/arena", "games/readme", "tools/q3map2", "tools/bspc"}) {
            QFile out(F(QLatin1String(file)));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("#!/bin/sh\n");
        }
        m_startFolder = QDir::currentPath();
    }

    void init()
    {
        // Settings left by the previous test go before the store is pointed at the folder again;
        // otherwise the "<unset>" checks would see old values.
        QDir(m_config.path()).removeRecursively();
        m_settings.Use("Orvane", m_config.path());
        QDir::setCurrent(m_startFolder);
    }

    void cleanup()
    {
        // The choosers installed by the browse tests hold references to locals of those tests.
        // QTest calls cleanup even after a failed check, so they are dropped here and not at the
        // end of each test.
        SetOpenFileChooser({});
        SetFolderChooser({});
        QDir::setCurrent(m_startFolder);
    }

    static QComboBox* Combo(QWidget& dialog, const char* name)
    {
        return dialog.findChild<QComboBox*>(QLatin1String(name));
    }

    // Types into a box as a user does: everything in it selected, then the keys.
    static void Retype(QWidget* box, const QString& text)
    {
        // Keys make a line edit send textEdited, which setText doesn't, so code that reacts only
        // to the user's typing runs too. An editable combo box hands the keys on to its own line
        // edit.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        // Typing an empty string would send no key at all and leave the selected text in place, so
        // clearing a box takes the Delete key.
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        else
            QTest::keyClicks(box, text);
    }

    // A file with `text`, executable.
    void WriteScript(const QString& relative, const QByteArray& text)
    {
        QFile out(F(relative));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        // Closed before anything can start the script: Linux refuses to execute a file that is
        // still open for writing.
        out.close();
        QVERIFY(out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Keeps the order of the list, so comparisons against the result check the order as well as
    // the content.
    static QStringList Items(QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    // A game folder apart from the executable, as installed games have it:
    // the base game's packages and a mod of loose files.
    void MakeDataFolder()
    {
        // "mymod" gets only a loose map and no .pk3, so it must not be offered as a base game. The
        // packages are empty files, so finding them can't depend on their content.
        for (const char* folder : {"data/baseoa", "data/missionpack", "data/mymod/maps"})
            QVERIFY(QDir().mkpath(F(QLatin1String(folder))));
        for (const char* file : {"data/baseoa/pak0.pk3", "data/missionpack/pak0.pk3", "data/mymod/maps/box.map"}) {
            QFile out(F(QLatin1String(file)));
            QVERIFY(out.open(QIODevice::WriteOnly));
        }
    }

    void loadFillsBoxesWithCaretAtEnd()
    {
        StoreAll(F("games/arena/arena"), F("tools/q3map2"), F("tools/bspc"), QStringLiteral("wolf"));
        frmDirOptions dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Directory Options"));
#ifdef _WIN32
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("Q3Map2.exe location:"));
#else
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("Q3Map2 location:"));
#endif
        QCOMPARE(Edit(dialog, "txtQ3Dir")->text(), F("games/arena/arena"));
        QCOMPARE(Edit(dialog, "txtQ3Map2")->text(), F("tools/q3map2"));
        QCOMPARE(Edit(dialog, "txtBSPC")->text(), F("tools/bspc"));
        QCOMPARE(Edit(dialog, "txtGame")->text(), QStringLiteral("wolf"));
        for (const char* name : {"txtQ3Dir", "txtQ3Map2", "txtBSPC"})
            QCOMPARE(Edit(dialog, name)->cursorPosition(), int(Edit(dialog, name)->text().size()));
    }

    // Each row adds its values in the order of the columns declared here. The cwd column is a
    // folder to make current first, and an empty one keeps the start folder.
    void failedCheckKeepsDialogOpenAndStoresNothing_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("q3map2");
        QTest::addColumn<QString>("bspc");
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("focus");

        // Both executables are missing here, yet only the game is reported: its check comes first.
        QTest::newRow("all empty") << "" << "" << "" << "" << "The Game executable must be set"
                                   << "Required\"" << "txtQ3Dir";
        QTest::newRow("game is a folder") << "$F/games/" << "$F/tools/q3map2" << "" << ""
                                          << "The Game executable specified isn't valid" << "Invalid filename"
                                          << "txtQ3Dir";
        // The current folder holds a file called "arena", so the bare name does lead to an
        // existing file. The refusal is therefore about the missing folder part and not about a
        // missing file.
        QTest::newRow("game without folder") << "arena" << "$F/tools/q3map2" << "" << "$F/games/arena"
                                             << "The Game executable path must include its folder"
                                             << "Invalid path" << "txtQ3Dir";
        // The game is valid in this row and the next, so the check gets past it and reaches the
        // later boxes.
        QTest::newRow("q3map2 empty") << "$F/games/arena/arena" << "" << "" << ""
                                      << "The Q3Map2 file must be set" << "Required" << "txtQ3Map2";
        QTest::newRow("bspc missing") << "$F/games/arena/arena" << "$F/tools/q3map2" << "$F/tools/none" << ""
                                      << "The BSPC file specified doesn't exist" << "Non-existant file"
                                      << "txtBSPC";
    }

    void failedCheckKeepsDialogOpenAndStoresNothing()
    {
        QFETCH(QString, game);
        QFETCH(QString, q3map2);
        QFETCH(QString, bspc);
        QFETCH(QString, cwd);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QString, focus);
        if (!cwd.isEmpty())
            QVERIFY(QDir::setCurrent(Expand(cwd)));

        frmDirOptions dialog(nullptr);
        dialog.show();
        Edit(dialog, "txtQ3Dir")->setText(Expand(game));
        Edit(dialog, "txtQ3Map2")->setText(Expand(q3map2));
        Edit(dialog, "txtBSPC")->setText(Expand(bspc));
        Edit(dialog, "txtGame")->setText(QStringLiteral("wolf"));
        // Starts the focus away from all the boxes, so finding it on the faulty one afterwards
        // proves that the dialog moved it there.
        Button(dialog, "cmdSave")->setFocus();

        const ShownMessage seen = ClickAndAnswer(Button(dialog, "cmdSave"));
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, message);
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.focusWidget());
        QCOMPARE(dialog.focusWidget()->objectName(), focus);
        // Nothing may be written until every check has passed. In the "bspc missing" row the game
        // and Q3Map2 are both valid, and a save that wrote each value as it went would leave
        // GameExe behind.
        for (const char* name : {"GameExe", "GameDir", "Q3Map2", "BSPCExe", "CompGame"})
            QCOMPARE(Stored(name), QStringLiteral("<unset>"));
    }

    void saveStoresFiveValues()
    {
        QWidget owner;
        owner.setGeometry(100, 80, 460, 350);
        owner.show();
        frmDirOptions dialog(&owner);
        ShownMessage seen;
        QPoint offset;
        // exec doesn't return until the dialog closes, so the typing and the click on Save are set
        // up beforehand and run inside its event loop. The position is measured there too, while
        // the dialog is on the screen.
        const ModalAnswer<frmDirOptions> answer([&](frmDirOptions*) {
            offset = dialog.geometry().center() - owner.geometry().center();
            Edit(dialog, "txtQ3Dir")->setText(F("games/arena/arena"));
            Edit(dialog, "txtQ3Map2")->setText(F("tools/q3map2"));
            seen = ClickAndAnswer(Button(dialog, "cmdSave"));
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!seen.shown);
        // The dialog opens centred on its owner, give or take three pixels. With the owner at 100,
        // 80 and 460 by 350 in size, its centre is 329, 254, so the dialog's centre may lie from
        // 326 to 332 across and from 251 to 257 down.
        QVERIFY(qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3);
        QCOMPARE(Stored("GameExe"), N("games/arena/arena"));
        // Nobody typed a game folder: it comes from the executable's path.
        QCOMPARE(Stored("GameDir"), N("games/arena"));
        QCOMPARE(Stored("Q3Map2"), N("tools/q3map2"));
        // An empty BSPC path and an empty compiler game are allowed, and are written as empty
        // values, not skipped.
        QCOMPARE(Stored("BSPCExe"), QString());
        QCOMPARE(Stored("CompGame"), QString());
    }

    void closingWithoutSaveStoresNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel button") << 0;
        QTest::newRow("Esc key") << 1;
        QTest::newRow("close box") << 2;
    }

    void closingWithoutSaveStoresNothing()
    {
        QFETCH(int, how);
        StoreAll(F("games/arena/arena"), F("tools/q3map2"), QString(), QStringLiteral("wolf"));
        frmDirOptions dialog(nullptr);
        dialog.show();
        // The edited values differ from the stored ones, so a write on the way out would show
        // below.
        Edit(dialog, "txtQ3Dir")->setText(F("tools/bspc"));
        Edit(dialog, "txtBSPC")->setText(F("tools/bspc"));
        Edit(dialog, "txtGame")->setText(QStringLiteral("jkii"));
        // Esc is sent to a box and not to the dialog: the line edit leaves the key unused and it
        // travels up to the dialog, which rejects. Closing the window of a visible QDialog rejects
        // it as well.
        if (how == 0)
            Button(dialog, "cmdCancel")->click();
        else if (how == 1)
            QTest::keyClick(Edit(dialog, "txtGame"), Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Stored("GameExe"), F("games/arena/arena"));
        // StoreAll never writes GameDir, so this shows that closing adds no value worked out by
        // the dialog either.
        QCOMPARE(Stored("GameDir"), QStringLiteral("<unset>"));
        QCOMPARE(Stored("BSPCExe"), QString());
        QCOMPARE(Stored("CompGame"), QStringLiteral("wolf"));
    }

    void browseFillsItsOwnRow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::newRow("game") << "cmdGetDirQ3" << "txtQ3Dir" << "Select the Game Executable"
                              << "Game Executable (*.exe)";
        QTest::newRow("q3map2") << "cmdGetQ3MapDir" << "txtQ3Map2" << "Select the Q3Map2 Executable"
                                << "Q3Map2 Executable (*.exe)";
        QTest::newRow("bspc") << "cmdBSPC" << "txtBSPC" << "Select the BSPC Executable"
                              << "BSPC Executable (*.exe)";
    }

    void browseFillsItsOwnRow()
    {
        QFETCH(QString, button);
        QFETCH(QString, box);
        QFETCH(QString, title);
        QFETCH(QString, description);

        frmDirOptions dialog(nullptr);
        dialog.show();
        // The same marker goes into every line edit, including those inside editable combo boxes,
        // so a choice that lands in the wrong row is caught at the end.
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            edit->setText(QStringLiteral("before"));
        QLineEdit* target = dialog.findChild<QLineEdit*>(box);
        // The caret at 0 and the focus on the button are both places a successful choice must
        // leave, so the later checks on them can't pass by accident.
        target->setCursorPosition(0);
        auto* browse = dialog.findChild<QPushButton*>(button);
        browse->setFocus();

        QList<OpenFileRequest> requests;
        QString answer;
        // The chooser reads answer by reference at each click. It is empty for the first click,
        // which stands for Cancel, and holds a path for the second.
        SetOpenFileChooser([&](const OpenFileRequest& request) {
            requests << request;
            return answer;
        });

        // Cancelling the Open dialog changes nothing.
        browse->click();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].owner, static_cast<QWidget*>(&dialog));
        QCOMPARE(requests[0].title, title);
        QCOMPARE(requests[0].descriptions, QStringList{description});
#ifdef _WIN32
        QCOMPARE(requests[0].nameFilters, QStringList{description + QStringLiteral(" (*.exe)")});
#else
        // Linux executables have no ".exe": the filter matches every file.
        QCOMPARE(requests[0].nameFilters, QStringList{description + QStringLiteral(" (*)")});
#endif
        // The folder comes with a separator at its end, which the request doesn't carry, so the
        // last character is cut before comparing.
        QString programFolder = QString::fromStdString(platform::ExecutableFolder());
        programFolder.chop(1);
        QCOMPARE(requests[0].initialFolder, programFolder);
        QCOMPARE(target->text(), QStringLiteral("before"));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(browse));
        QCOMPARE(QDir::currentPath(), m_startFolder);

        answer = F("tools/bspc");
        browse->click();
        QCOMPARE(target->text(), N("tools/bspc"));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(target));
        // Turning separators into the system's swaps one character for another, so the length of
        // the answer is also the length of the text shown.
        QCOMPARE(target->cursorPosition(), int(answer.size()));
        // A choice makes the file's folder the current one, whereas Cancel above left it alone.
        QCOMPARE(QDir::currentPath(), F("tools"));
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            if (edit != target)
                QCOMPARE(edit->text(), QStringLiteral("before"));
        }
    }

    // A set-up stored before the game folder had a box: the box shows the
    // executable's folder and the base game baseq3, and Save stores them,
    // so the builds go on as they did.
    void storedSetupWithoutGameFolderKeepsTheExecutablesFolder()
    {
        StoreAll(F("games/arena/arena"), F("tools/q3map2"), QString(), QString());
        frmDirOptions dialog(nullptr);
        dialog.show();
        QCOMPARE(Edit(dialog, "txtGameDir")->text(), N("games/arena"));
        QCOMPARE(Combo(dialog, "cmbBaseGame")->currentText(), QStringLiteral("baseq3"));
        QTest::mouseClick(Button(dialog, "cmdSave"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Stored("GameDir"), N("games/arena"));
        QCOMPARE(Stored("BaseGame"), QStringLiteral("baseq3"));
        QCOMPARE(Stored("CompGame"), QString());
    }

    // The game folder follows the executable while it is the executable's
    // folder; once another is typed it stays. Its folders that hold
    // packages are offered as the base game.
    void gameFolderApartFromTheExecutable()
    {
        MakeDataFolder();
        frmDirOptions dialog(nullptr);
        dialog.show();
        Retype(Edit(dialog, "txtQ3Dir"), F("games/arena/arena"));
        QCOMPARE(Edit(dialog, "txtGameDir")->text(), N("games/arena"));
        Retype(Edit(dialog, "txtGameDir"), F("data"));
        QComboBox* base = Combo(dialog, "cmbBaseGame");
        // "baseq3" heads the list although the data folder has none; the folders with packages
        // follow in name order and "mymod" is left out. The macro keeps trying for a while, so the
        // list may be filled some time after the last key.
        QTRY_COMPARE(Items(base), (QStringList{QStringLiteral("baseq3"), QStringLiteral("baseoa"),
                                              QStringLiteral("missionpack")}));
        // The executable chosen again leaves the game folder as typed.
        Retype(Edit(dialog, "txtQ3Dir"), F("tools/bspc"));
        QCOMPARE(Edit(dialog, "txtGameDir")->text(), F("data"));
        Retype(Edit(dialog, "txtQ3Dir"), F("games/arena/arena"));

        // The base game picked from its list with a click.
        base->showPopup();
        QAbstractItemView* list = base->view();
        QTRY_VERIFY(list->isVisible());
        // Row 1 is "baseoa" in the list checked above, with "baseq3" at row 0.
        const QModelIndex baseoa = list->model()->index(1, 0);
        // Item views take mouse events on their viewport, and visualRect gives coordinates in that
        // viewport, so the click has to go there and not to the view itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(baseoa).center());
        QTRY_COMPARE(base->currentText(), QStringLiteral("baseoa"));

        Retype(Edit(dialog, "txtQ3Map2"), F("tools/q3map2"));
        QTest::mouseClick(Button(dialog, "cmdSave"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Stored("GameExe"), N("games/arena/arena"));
        QCOMPARE(Stored("GameDir"), N("data"));
        QCOMPARE(Stored("BaseGame"), QStringLiteral("baseoa"));

        // Opened again, it shows what was stored.
        frmDirOptions again(nullptr);
        // This dialog is never shown: the stored values are in its boxes as soon as it is
        // constructed.
        QCOMPARE(Edit(again, "txtGameDir")->text(), N("data"));
        QCOMPARE(Combo(again, "cmbBaseGame")->currentText(), QStringLiteral("baseoa"));
    }

    // One row for each refusal: a path that isn't there, a path that is a file, and an existing
    // game folder that lacks the named base game.
    void gameFolderAndBaseGameAreChecked_data()
    {
        QTest::addColumn<QString>("gameDir");
        QTest::addColumn<QString>("baseGame");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("missing game folder") << "$F/nowhere" << "baseq3" << "The Game folder specified doesn't exist"
                                             << "txtGameDir";
        QTest::newRow("a file") << "$F/games/readme" << "baseq3" << "The Game folder specified isn't a folder"
                                << "txtGameDir";
        QTest::newRow("missing base game") << "$F/data" << "baseq4"
                                           << "The Base game folder specified doesn't exist in the Game folder"
                                           << "cmbBaseGame";
    }

    void gameFolderAndBaseGameAreChecked()
    {
        QFETCH(QString, gameDir);
        QFETCH(QString, baseGame);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        MakeDataFolder();
        // Valid executables let the save get as far as the game folder and base game checks.
        StoreAll(F("games/arena/arena"), F("tools/q3map2"), QString(), QString());
        frmDirOptions dialog(nullptr);
        dialog.show();
        Retype(Edit(dialog, "txtGameDir"), Expand(gameDir));
        Retype(Combo(dialog, "cmbBaseGame"), baseGame);
        const ShownMessage seen = ClickAndAnswer(Button(dialog, "cmdSave"));
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, message);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.findChild<QWidget*>(focus)));
        QCOMPARE(Stored("GameDir"), QStringLiteral("<unset>"));
        QCOMPARE(Stored("BaseGame"), QStringLiteral("<unset>"));
    }

    void browseForTheGameFolder()
    {
        MakeDataFolder();
        StoreAll(F("games/arena/arena"), F("tools/q3map2"), QString(), QString());
        frmDirOptions dialog(nullptr);
        dialog.show();
        QList<FolderRequest> requests;
        QString answer;
        SetFolderChooser([&](const FolderRequest& request) {
            requests << request;
            return answer;
        });
        auto* browse = Button(dialog, "cmdGetGameDir");
        QCOMPARE(browse->accessibleName(), QStringLiteral("Browse for the game folder"));
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].title, QStringLiteral("Select the Game Folder"));
        // Browsing starts from the folder in the box, here the one derived from the stored
        // executable. The empty answer then counts as Cancel and leaves the box as it was.
        QCOMPARE(requests[0].initialFolder, N("games/arena"));
        QCOMPARE(Edit(dialog, "txtGameDir")->text(), N("games/arena"));

        answer = F("data");
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(Edit(dialog, "txtGameDir")->text(), F("data"));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(Edit(dialog, "txtGameDir")));
        // Compared at once, without retrying: after a browsed choice the base games are already
        // listed when the click returns.
        QCOMPARE(Items(Combo(dialog, "cmbBaseGame")),
                 (QStringList{QStringLiteral("baseq3"), QStringLiteral("baseoa"), QStringLiteral("missionpack")}));
    }

#ifndef _WIN32
    // The two cases below stand shell scripts in for Q3Map2.
    // The compiler's games come from the chosen Q3Map2's own help (here
    // the text the real one prints), read once per executable; a name it
    // doesn't know is told in the dialog, and stored all the same.
    void gamesOfTheChosenQ3Map2()
    {
        // The script adds a line to this file each time it starts, which lets the test count the
        // runs.
        const QString runs = F("help-runs.txt");
        QFile::remove(runs);
        // Only the exact arguments "-help -game" get the recorded text; other calls fail with 1
        // but are counted all the same. The single quotes keep paths with spaces whole.
        WriteScript(QStringLiteral("tools/q3map2-real"),
                    "#!/bin/sh\necho run >> '" + runs.toUtf8() + "'\n[ \"$1 $2\" = \"-help -game\" ] || exit 1\ncat '" +
                        QByteArray(ORVANE_DIALOGS_DATA) + "/q3map2-help-game.txt'\n");
        WriteScript(QStringLiteral("tools/q3map2-quiet"), "#!/bin/sh\necho 'no list here'\n");
        WriteScript(QStringLiteral("tools/q3map2-one"), "#!/bin/sh\nprintf 'Available games:\\n  onlyone\\n'\n");
        StoreAll(F("games/arena/arena"), F("tools/q3map2-real"), QString(), QStringLiteral("oa"));

        frmDirOptions dialog(nullptr);
        dialog.show();
        QComboBox* game = Combo(dialog, "cmbGame");
        QCOMPARE(game->accessibleName(), QStringLiteral("Game of the compiler"));
        // The help comes from a separate process, so the list fills after the dialog is up and has
        // to be waited for.
        QTRY_VERIFY(Items(game).contains(QStringLiteral("etut")));
        QCOMPARE(Items(game).first(), QStringLiteral("quake3"));
        QCOMPARE(game->currentText(), QStringLiteral("oa"));
        auto* warning = dialog.findChild<QLabel*>(QStringLiteral("lblGameWarning"));
        QTRY_VERIFY(warning->isVisible());
        QCOMPARE(warning->text(), QStringLiteral("Game \"oa\" is unknown to this Q3Map2, which then builds for quake3"));

        // The warning follows the typed name at once, with no waiting: "et" is in the list and
        // hides it, "oa" isn't and brings it back.
        Retype(game, QStringLiteral("et"));
        QVERIFY(!warning->isVisible());
        Retype(game, QStringLiteral("oa"));
        QVERIFY(warning->isVisible());
        QTest::mouseClick(Button(dialog, "cmdSave"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Stored("CompGame"), QStringLiteral("oa"));

        // Once per executable: another opening asks it no more.
        frmDirOptions again(nullptr);
        QTRY_VERIFY(Items(Combo(again, "cmbGame")).contains(QStringLiteral("etut")));
        QFile counted(runs);
        QVERIFY(counted.open(QIODevice::ReadOnly));
        // Two dialogs have listed the games by now, and a second run would have made this
        // "run\nrun\n".
        QCOMPARE(counted.readAll(), QByteArray("run\n"));

        // Another Q3Map2 chosen: its own games; one that lists none: the
        // known ones.
        again.show();
        again.activateWindow();
        // Focus moves between boxes properly only in the active window. The Tab after each path
        // ends the editing of that box, and the new program's games are expected after it.
        QVERIFY(QTest::qWaitForWindowActive(&again));
        Retype(Edit(again, "txtQ3Map2"), F("tools/q3map2-one"));
        QTest::keyClick(Edit(again, "txtQ3Map2"), Qt::Key_Tab);
        QTRY_COMPARE(Items(Combo(again, "cmbGame")), QStringList{QStringLiteral("onlyone")});
        Retype(Edit(again, "txtQ3Map2"), F("tools/q3map2-quiet"));
        QTest::keyClick(Edit(again, "txtQ3Map2"), Qt::Key_Tab);
        // The quiet script prints no list, so the 19 built-in names appear in place of the single
        // one from before.
        QTRY_COMPARE(Items(Combo(again, "cmbGame")).size(), 19);
        QCOMPARE(Items(Combo(again, "cmbGame")).first(), QStringLiteral("quake3"));
    }

    // A Q3Map2 that never answers holds nothing up: the dialog goes on,
    // the known games come after the bound, and the program is ended.
    void q3map2ThatNeverAnswersIsEnded()
    {
        const QString pidFile = F("hung.pid");
        QFile::remove(pidFile);
        // exec puts sleep in the place of the shell under the same process id, so the number
        // written is that of the program left running. Without it, ending that id would stop the
        // shell alone and leave sleep behind.
        WriteScript(QStringLiteral("tools/q3map2-hung"),
                    "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 120\n");
        StoreAll(F("games/arena/arena"), F("tools/q3map2-hung"), QString(), QString());
        frmDirOptions dialog(nullptr);
        dialog.show();
        QComboBox* game = Combo(dialog, "cmbGame");
        // The dialog answers the keys while the program runs.
        Retype(game, QStringLiteral("wolf"));
        QCOMPARE(game->currentText(), QStringLiteral("wolf"));
        QTRY_VERIFY(QFile::exists(pidFile));
        // The wait of 20 seconds is far below the script's 120, so the names can't have come
        // because the script finished by itself.
        QTRY_VERIFY_WITH_TIMEOUT(Items(game).contains(QStringLiteral("sof2")), 20000);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const long hung = pid.readAll().trimmed().toLong();
        // kill treats 0 and negative numbers as process groups, so an unreadable id must not reach
        // the call below.
        QVERIFY(hung > 0);
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it is
        // gone; an ended child that nobody has waited for still counts as existing, so this also
        // shows that it was collected.
        QTRY_VERIFY(::kill(static_cast<pid_t>(hung), 0) != 0 && errno == ESRCH);
    }

#endif

    void openFileRequestDefaultsAndFilters()
    {
        // With title, filter and folder all empty, each falls back to a default, the folder to the
        // current one.
        OpenFileRequest r = MakeOpenFileRequest(nullptr, QString(), QString(), QString());
        QCOMPARE(r.title, QStringLiteral("Select a file"));
        QCOMPARE(r.descriptions, QStringList{QStringLiteral("All Files (*.*)")});
        QCOMPARE(r.nameFilters, QStringList{QStringLiteral("All Files (*.*) (*)")});
        QCOMPARE(r.initialFolder, QDir::currentPath());

        const QChar nul(u'\0');
        // The filter is a run of description and pattern pairs, each part closed by a NUL. "Maps"
        // with "*.map;*.bsp" turns into "Maps (*.map *.bsp)", the semicolon becoming a space, and
        // "*.*" turns into "*", which also matches names without a dot.
        const QString filter = QStringLiteral("Maps") + nul + QStringLiteral("*.map;*.bsp") + nul
            + QStringLiteral("Everything") + nul + QStringLiteral("*.*") + nul;
        r = MakeOpenFileRequest(nullptr, QStringLiteral("Pick"), filter, QStringLiteral("/tmp"));
        QCOMPARE(r.title, QStringLiteral("Pick"));
        QCOMPARE(r.initialFolder, QStringLiteral("/tmp"));
        QCOMPARE(r.descriptions, (QStringList{QStringLiteral("Maps"), QStringLiteral("Everything")}));
        QCOMPARE(r.nameFilters,
                 (QStringList{QStringLiteral("Maps (*.map *.bsp)"), QStringLiteral("Everything (*)")}));
    }

    void fileDialogShowsDescriptionsAndReturnsChoice()
    {
        const QChar nul(u'\0');
        const QString filter = QStringLiteral("Game Executable (*.exe)") + nul + QStringLiteral("*") + nul;
        QString title;
        QString shownFilter;
        QString folder;
        bool choose = false;
        // One answer serves both openings: it notes what the dialog shows, then cancels or picks
        // the file depending on choose, which it reads by reference.
        auto answer = [&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            // This is the object name that Qt's own file dialog gives its filter list. If it isn't
            // found, shownFilter stays empty and the comparison below fails.
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                shownFilter = combo->currentText();
            if (choose) {
                testsupport::ChooseInFileDialog(dialog, F("games/arena/arena"));
            } else {
                dialog->reject();
            }
        };

        {
            // The block ends this answer's life before the second one is made, so only one is
            // waiting when the dialog opens again.
            const ModalAnswer<QFileDialog> cancel(answer);
            QCOMPARE(ShowOpenFileDialog(nullptr, QStringLiteral("Select the Game Executable"), filter, F("tools")),
                     QString());
        }
        QCOMPARE(title, QStringLiteral("Select the Game Executable"));
        // The list shows the description alone, without the pattern "*" that really applies.
        QCOMPARE(shownFilter, QStringLiteral("Game Executable (*.exe)"));
        QCOMPARE(folder, F("tools"));

        choose = true;
        const ModalAnswer<QFileDialog> choice(answer);
        QCOMPARE(ShowOpenFileDialog(nullptr, QString(), filter, F("games/arena")), N("games/arena/arena"));
        QCOMPARE(title, QStringLiteral("Select a file"));
    }
};

// Supplies a main with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(DirOptionsDialogTest)
#include "DirOptionsDialogTest.moc"
