/*
 * Drives the real logging options dialog through typed keys and mouse clicks, then compares its
 * controls and the stored settings with what is expected. Settings and folders live in temporary
 * directories, and the settings are wiped before each test, so a test that needs stored values
 * writes them before it builds the dialog. Modal windows block the code that opens them, so their
 * answers are arranged in advance by helpers. Folder browsing is tested first through a
 * replaceable chooser and at the end through the actual file dialog.
 */
#include "CTooltip.h"
#include "ModalWatch.h"
#include "Registry.h"
#include "TextFile.h"
#include "frmLoggingOptions.h"
#include "mdlFolder.h"

#include <QApplication>
#include <QCheckBox>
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

namespace {

using testsupport::ClickAndAnswer;
using testsupport::ModalAnswer;
using testsupport::ShownMessage;

// Replaces the text of a box by typing, the way a user does: focus, select
// all, type.
void Type(QLineEdit* box, const QString& text)
{
    // Focus arrives only in an active window, so callers wait for activation before they type. A
    // failed comparison here returns from this helper alone; the calling test runs on with the
    // failure recorded.
    box->setFocus();
    QWidget* focused = QApplication::focusWidget();
    QCOMPARE(focused, static_cast<QWidget*>(box));
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    // Typing nothing would leave the old text selected but still there, so an empty text needs the
    // Delete key.
    if (text.isEmpty())
        QTest::keyClick(focused, Qt::Key_Delete);
    else
        QTest::keyClicks(focused, text);
    QCOMPARE(box->text(), text);
}

// The fallback text tells a setting that was never written from one stored as empty.
QString Stored(const char* name)
{
    return QString::fromStdString(registry::GetSettingValue(name, "<unset>"));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. The names initTestCase, init and cleanup are reserved: the first runs
// once at the start, the other two around each test and each row.
class LoggingOptionsDialogTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;
    QTemporaryDir m_files;

    // A trailing slash in the argument is kept, which matters where tests compare folders with and
    // without it.
    QString F(const QString& relative) const { return m_files.path() + QLatin1Char('/') + relative; }
    std::string AppFolder() const { return F(QStringLiteral("app/")).toStdString(); }

    // Looks a control up by type and object name, so renaming a control in the dialog breaks the
    // tests here. A missing one aborts the run through qFatal, because QVERIFY contains a bare
    // return and cannot be used in a function that returns a value.
    template <typename T>
    static T* Control(QWidget& dialog, const char* name)
    {
        T* control = dialog.findChild<T*>(QLatin1String(name));
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
    static QLineEdit* Edit(QWidget& dialog, const char* name) { return Control<QLineEdit>(dialog, name); }
    static QPushButton* Button(QWidget& dialog, const char* name) { return Control<QPushButton>(dialog, name); }

    // Each value differs from the dialog's default, for example port 468 against 7525, so a test
    // can tell stored values from defaults. SetLog is left out on purpose of the check in
    // closingWithoutSaveStoresNothing, which expects it to stay unset.
    void StoreAll()
    {
        registry::SaveSettingValue("LogFilename", "build_%f");
        registry::SaveSettingValue("Port", "468");
        registry::SaveSettingValue("LogDir", F(QStringLiteral("logs/")).toStdString());
        registry::SaveSettingValue("AutoIncrement", "0");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_files.isValid());
        // Has to come before the first settings access, so that the tests work in the temporary
        // directory and not in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        registry::SetSettingsProduct("Orvane");
        for (const char* folder : {"app/logs", "logs", "other logs"})
            QVERIFY(QDir().mkpath(F(QLatin1String(folder))));
        // Gives the tests a path that exists but is not a folder.
        QFile file(F(QStringLiteral("logs/notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Removes the directory itself along with its contents, so saving a setting afterwards must
    // work without it being there.
    void init() { QDir(m_config.path()).removeRecursively(); }

    // The choosers set by the tests refer to local variables of the test, so they must be dropped
    // once it ends. This runs after a failed test too.
    void cleanup() { SetFolderChooser({}); }

    void firstOpeningShowsDefaultsAndTheLayout()
    {
        frmLoggingOptions dialog(nullptr, AppFolder());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Logging Options"));
        QVERIFY(dialog.windowFlags() & Qt::Tool);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        // At 15 twips to the pixel, 3675 / 15 = 245 and 2355 / 15 = 157.
        QCOMPARE(dialog.size(), QSize(245, 157)); // 3675 x 2355 twips
        QCOMPARE(Edit(dialog, "txtPort")->text(), QStringLiteral("7525"));
        QCOMPARE(Edit(dialog, "txtLogFilename")->text(), QStringLiteral("%f"));
        // With no folder stored, the box starts with the program's own folder, separator included.
        QCOMPARE(Edit(dialog, "txtBSPC")->text(), QString::fromStdString(AppFolder()));
        auto* autoIncrement = Control<QCheckBox>(dialog, "chkAutoIncrement");
        QVERIFY(autoIncrement->isChecked());
        QCOMPARE(autoIncrement->text(), QStringLiteral("Auto Increment"));
        // The caption stands left of the box.
        QCOMPARE(autoIncrement->layoutDirection(), Qt::RightToLeft);
        QVERIFY(Edit(dialog, "txtLogFilename")->alignment() & Qt::AlignRight);

        const struct {
            const char* name;
            const char* caption;
        } labels[] = {{"Label1", "Port:"},
                      {"Label2", "Log Filename:"},
                      {"Label3", ".log"},
                      {"Label4", "(Note: %f is replaced with the map filename)"},
                      {"Label5", "Log Directory:"}};
        for (const auto& label : labels)
            QCOMPARE(Control<QLabel>(dialog, label.name)->text(), QString::fromUtf8(label.caption));
        QCOMPARE(Button(dialog, "cmdBSPC")->text(), QStringLiteral(".."));
        QCOMPARE(Button(dialog, "cmdSave")->text(), QStringLiteral("&Save"));
        QCOMPARE(Button(dialog, "cmdCancel")->text(), QStringLiteral("&Cancel"));

        // The port box stands on the frame, visible above it.
        QLineEdit* port = Edit(dialog, "txtPort");
        QCOMPARE(port->geometry(), QRect(44, 15, 81, 19));
        // childAt returns the topmost visible child, so a frame stacked over the box would be
        // found in its place. The point is in the coordinates of the box's parent, so this works
        // only while the box is a direct child of the dialog.
        QCOMPARE(dialog.childAt(port->geometry().center()), static_cast<QWidget*>(port));
        QCOMPARE(Edit(dialog, "txtBSPC")->parentWidget()->objectName(), QStringLiteral("Frame1"));
        // Unlike the port box, this one is a child of the frame, so its position counts from the
        // frame's corner.
        QCOMPARE(Edit(dialog, "txtBSPC")->geometry(), QRect(8, 104, 201, 19));

        // Every box without a caption has a name for screen readers.
        for (const char* name : {"txtPort", "txtLogFilename", "txtBSPC", "cmdBSPC"})
            QVERIFY2(!dialog.findChild<QWidget*>(QLatin1String(name))->accessibleName().isEmpty(), name);

        const CTooltip* tip = dialog.AutoIncrementTooltip();
        QVERIFY(tip);
        QCOMPARE(tip->HwndParentControl(), static_cast<QWidget*>(autoIncrement));
        QCOMPARE(tip->Title(), QStringLiteral("Auto Increment"));
        QVERIFY(tip->MultiLine());
        QCOMPARE(tip->Text(), QStringLiteral("Uses ports above the set one to\r\nlisten for logging if the set one\r\n"
                                             "is in use.\r\n\r\neg. if 468 is taken it uses 469"));
    }

    void openingShowsTheStoredValues()
    {
        // Must come before the dialog is built. The dialog is never shown here, so its boxes have
        // to be filled during construction.
        StoreAll();
        frmLoggingOptions dialog(nullptr, AppFolder());
        QCOMPARE(Edit(dialog, "txtPort")->text(), QStringLiteral("468"));
        QCOMPARE(Edit(dialog, "txtLogFilename")->text(), QStringLiteral("build_%f"));
        QCOMPARE(Edit(dialog, "txtBSPC")->text(), F(QStringLiteral("logs/")));
        QVERIFY(!Control<QCheckBox>(dialog, "chkAutoIncrement")->isChecked());
    }

    // $F stands for the temporary folder and is replaced in the test. The focus column names the
    // box that must have the focus after the message is closed, so the user can correct it at
    // once.
    void failedCheckKeepsTheDialogOpenAndStoresNothing_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("focus");
        const QString numeric = QStringLiteral("The Port number must be numeric!");
        const QString folder = QStringLiteral("Log Directory is not a valid directory!");
        QTest::newRow("port abc") << "abc" << "%f" << "$F/logs" << numeric << "Must be numerical" << "txtPort";
        QTest::newRow("port 0") << "0" << "%f" << "$F/logs" << numeric << "Must be numerical" << "txtPort";
        QTest::newRow("port too big") << "65536" << "%f" << "$F/logs" << numeric << "Must be numerical" << "txtPort";
        QTest::newRow("no file name") << "7525" << "" << "$F/logs" << "You must set a filename to use!"
                                      << "Must have filename" << "txtLogFilename";
        QTest::newRow("no folder") << "7525" << "%f" << "" << folder << "Needs valid directory!" << "txtBSPC";
        QTest::newRow("missing folder") << "7525" << "%f" << "$F/missing" << folder << "Needs valid directory!"
                                        << "txtBSPC";
        QTest::newRow("folder is a file") << "7525" << "%f" << "$F/logs/notes.txt" << folder
                                          << "Needs valid directory!" << "txtBSPC";
    }

    void failedCheckKeepsTheDialogOpenAndStoresNothing()
    {
        QFETCH(QString, port);
        QFETCH(QString, filename);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QString, focus);

        frmLoggingOptions dialog(nullptr, AppFolder());
        dialog.show();
        // Without an active window no widget has the focus, and Type would fail on its first
        // comparison.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Type(Edit(dialog, "txtPort"), port);
        Type(Edit(dialog, "txtLogFilename"), filename);
        // An empty folder has no placeholder to replace and reaches the box as empty text.
        Type(Edit(dialog, "txtBSPC"), folder.replace(QStringLiteral("$F"), m_files.path()));

        // The message box is modal and would hold up a plain click until it was closed, so the
        // click goes through a helper that also reports what was shown.
        const ShownMessage seen = ClickAndAnswer(Button(dialog, "cmdSave"));
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, message);
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(dialog.isVisible());
        // Guards the next line, which reads the name through this pointer.
        QVERIFY(dialog.focusWidget());
        QCOMPARE(dialog.focusWidget()->objectName(), focus);
        // One bad box must block all five settings, including those whose own values were fine.
        for (const char* name : {"LogFilename", "Port", "AutoIncrement", "LogDir", "SetLog"})
            QCOMPARE(Stored(name), QStringLiteral("<unset>"));
    }

    // The relative row exists as app/logs and passes the check there, yet it is stored as "logs/",
    // still relative to the program folder.
    void saveStoresTheValuesWithTheFolderSeparatorAndSetLog_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("stored");
        QTest::newRow("without separator") << "$F/other logs" << "$F/other logs/";
        QTest::newRow("with separator") << "$F/other logs/" << "$F/other logs/";
        QTest::newRow("under the program folder") << "logs" << "logs/";
    }

    void saveStoresTheValuesWithTheFolderSeparatorAndSetLog()
    {
        QFETCH(QString, folder);
        QFETCH(QString, stored);
        folder.replace(QStringLiteral("$F"), m_files.path());
        stored.replace(QStringLiteral("$F"), m_files.path());

        // The owner gets a known position so the test can see that the dialog opens centred over
        // it. Window systems may shift a window slightly, hence the tolerance of 3 pixels below.
        QWidget owner;
        owner.setGeometry(100, 80, 460, 350);
        owner.show();
        frmLoggingOptions dialog(&owner, AppFolder());
        // Filled in while the dialog is open and checked after exec returns, so both variables
        // must live outside the callback.
        ShownMessage seen;
        QPoint offset;
        // exec does not return until the dialog closes, so the steps that type and save must be
        // set up before it is called.
        const ModalAnswer<frmLoggingOptions> answer([&](frmLoggingOptions*) {
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            offset = dialog.geometry().center() - owner.geometry().center();
            Type(Edit(dialog, "txtPort"), QStringLiteral("0468"));
            Type(Edit(dialog, "txtLogFilename"), QStringLiteral("build_%f"));
            Type(Edit(dialog, "txtBSPC"), folder);
            // Nothing is stored yet, so the box starts checked, and one click turns it off. That
            // is why "0" is expected below.
            QTest::mouseClick(Control<QCheckBox>(dialog, "chkAutoIncrement"), Qt::LeftButton);
            seen = ClickAndAnswer(Button(dialog, "cmdSave"));
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!seen.shown);
        QVERIFY(qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3);
        QCOMPARE(Stored("LogFilename"), QStringLiteral("build_%f"));
        QCOMPARE(Stored("Port"), QStringLiteral("0468"));
        QCOMPARE(Stored("AutoIncrement"), QStringLiteral("0"));
        QCOMPARE(Stored("LogDir"), stored);
        QCOMPARE(Stored("SetLog"), QStringLiteral("True"));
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
        // Known values are stored first, so an unwanted write would show as a change.
        StoreAll();
        frmLoggingOptions dialog(nullptr, AppFolder());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Type(Edit(dialog, "txtPort"), QStringLiteral("9000"));
        Type(Edit(dialog, "txtBSPC"), F(QStringLiteral("other logs")));
        // The stored "0" leaves the box unchecked, so this click checks it and makes it differ
        // from the store like the two boxes above.
        QTest::mouseClick(Control<QCheckBox>(dialog, "chkAutoIncrement"), Qt::LeftButton);
        // The three ways out must end alike: window hidden, result Rejected, settings untouched.
        // The Esc key goes to whichever widget has the focus and has to reach the dialog from
        // there.
        if (how == 0)
            QTest::mouseClick(Button(dialog, "cmdCancel"), Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Stored("Port"), QStringLiteral("468"));
        QCOMPARE(Stored("LogDir"), F(QStringLiteral("logs/")));
        QCOMPARE(Stored("AutoIncrement"), QStringLiteral("0"));
        QCOMPARE(Stored("SetLog"), QStringLiteral("<unset>"));
    }

    void browseReplacesTheFolderOnlyWhenOneIsChosen()
    {
        StoreAll();
        frmLoggingOptions dialog(nullptr, AppFolder());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* box = Edit(dialog, "txtBSPC");
        QPushButton* browse = Button(dialog, "cmdBSPC");
        QList<FolderRequest> requests;
        // The chooser reads this by reference, so assigning to it sets the outcome of the next
        // browse. Left empty, it stands for a cancelled choice.
        QString answer;
        SetFolderChooser([&](const FolderRequest& request) {
            requests << request;
            return answer;
        });

        // Set by hand because a mouse click does not focus a button on every platform. The check
        // after the cancelled choice needs to know where the focus was.
        browse->setFocus();
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].owner, static_cast<QWidget*>(&dialog));
        QCOMPARE(requests[0].title, QStringLiteral("Select Log Directory"));
        QCOMPARE(requests[0].initialFolder, F(QStringLiteral("logs/")));
        QCOMPARE(box->text(), F(QStringLiteral("logs/")));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(browse));

        answer = F(QStringLiteral("other logs/"));
        // Moves the cursor away from the end, so that finding it there afterwards proves the
        // browse put it there.
        box->setCursorPosition(0);
        QTest::mouseClick(browse, Qt::LeftButton);
        // The chosen folder loses its trailing slash in the box; the separator is added again only
        // when the settings are saved.
        QCOMPARE(box->text(), F(QStringLiteral("other logs")));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(box));
        QCOMPARE(box->cursorPosition(), int(box->text().size()));
        QCOMPARE(Stored("LogDir"), F(QStringLiteral("logs/"))); // only Save stores

        // A relative folder opens the browser under the program's folder.
        Type(box, QStringLiteral("logs"));
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(requests.last().initialFolder, QString::fromStdString(AppFolder()) + QStringLiteral("logs"));
    }

    void browseForFolderDefaultsAndAnswers()
    {
        QWidget main;
        // The object name is what lets BrowseForFolder find this widget as the owner when it is
        // given none.
        main.setObjectName(QStringLiteral("frmMain"));
        QWidget other;
        QList<FolderRequest> requests;
        QString answer;
        SetFolderChooser([&](const FolderRequest& request) {
            requests << request;
            return answer;
        });

        QCOMPARE(BrowseForFolder(nullptr, QString()), QString());
        QCOMPARE(requests.last().owner, &main);
        QCOMPARE(requests.last().title, QStringLiteral("Select Local Directory."));
        QCOMPARE(requests.last().initialFolder, QString());
        // A start folder that does not exist is passed on as empty, and the browse still goes
        // ahead.
        BrowseForFolder(&other, QStringLiteral("Pick"), F(QStringLiteral("missing")));
        QCOMPARE(requests.last().owner, &other);
        QCOMPARE(requests.last().title, QStringLiteral("Pick"));
        QCOMPARE(requests.last().initialFolder, QString());

        // A trailing slash is cut off, except for the root, where nothing would remain. A file, a
        // missing folder and a relative path all count as no choice and give an empty text.
        const struct {
            QString chosen;
            QString returned;
        } cases[] = {
            {F(QStringLiteral("logs")), F(QStringLiteral("logs"))},
            {F(QStringLiteral("logs/")), F(QStringLiteral("logs"))},
            {QStringLiteral("/"), QStringLiteral("/")},
            {F(QStringLiteral("logs/notes.txt")), QString()},
            {F(QStringLiteral("missing")), QString()},
            {QStringLiteral("logs"), QString()},
        };
        for (const auto& c : cases) {
            answer = c.chosen;
            QCOMPARE(BrowseForFolder(&other, QString()), c.returned);
        }
    }

    // No chooser is set here, so BrowseForFolder opens a real QFileDialog. The callback rejects it
    // on the first pass and picks a folder on the second.
    void folderDialogReturnsTheChosenFolder()
    {
        QString title;
        bool choose = false;
        auto answer = [&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            if (choose) {
                testsupport::ChooseInFileDialog(dialog, F(QStringLiteral("other logs")));
            } else {
                dialog->reject();
            }
        };
        {
            // The inner block ends this answer before the next one is created, so only one of them
            // is waiting when a dialog opens.
            const ModalAnswer<QFileDialog> cancel(answer);
            QCOMPARE(BrowseForFolder(nullptr, QStringLiteral("Select Log Directory"), m_files.path()), QString());
        }
        QCOMPARE(title, QStringLiteral("Select Log Directory"));

        // The callback holds this flag by reference, so the same callback now chooses a folder
        // where it cancelled before.
        choose = true;
        const ModalAnswer<QFileDialog> choice(answer);
        QCOMPARE(BrowseForFolder(nullptr, QString(), m_files.path()), F(QStringLiteral("other logs")));
        QCOMPARE(title, QStringLiteral("Select Local Directory."));
    }
};

// Supplies main with a QApplication, which widgets need. The moc include below is required because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(LoggingOptionsDialogTest)
#include "LoggingOptionsDialogTest.moc"
