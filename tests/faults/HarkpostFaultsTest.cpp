// Faults met by Harkpost while it runs, through its window: a client that
// sends nothing, one that sends 100 MB without ever completing a message,
// and a settings folder that can't be written (the user is told once, and
// nothing chosen is lost).

#include "frmMain.h"

#include "ChoiceStoreReport.h"
#include "CSocket.h"
#include "DeniedPath.h"
#include "Flood.h"
#include "HarkpostClient.h"
#include "ModalWatch.h"
#include "ProcessResources.h"
#include "ProgressWait.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <poll.h>
#include <sys/resource.h>

using harkposttest::Framed;
using harkposttest::kHeader;
using testsupport::DeniedPath;
using testsupport::ModalAnswer;
using testsupport::ModalOptions;
using testsupport::ReadFile;
using testsupport::ShownMessage;

namespace {

const std::string kStart = "[Harkpost] Start of session with 127.0.0.1\r\n";
const std::string kClosed = "[Harkpost] Session closed\r\n\r\n";

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string OneMessage(const std::string& text)
{
    return Framed({kHeader, "<message level=\"1\">" + text + "\n</message>"});
}

// What a user can choose in the window (each made as MakeChoice makes it).
const char* const kChoices[] = {"Display", "Log", "Listen on Start", "port", "log file"};

} // namespace

class HarkpostFaultsTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<QTemporaryDir> m_dir;

    std::filesystem::path Root() const { return m_dir->path().toStdString(); }
    std::string AppFolder() const { return (Root() / "app").string() + "/"; }
    std::string Log() const { return ReadFile(AppFolder() + "listen.log"); }
    QString Listening(long port) const { return QStringLiteral("Listenning on port %1").arg(port); }

    std::unique_ptr<frmMain> StartListening(long port)
    {
        registry::SaveSettingValue("Port", std::to_string(port));
        registry::SaveSettingValue("ListenOnStart", "1");
        auto w = std::make_unique<frmMain>(AppFolder());
        w->show();
        w->activateWindow();
        return w;
    }

    static bool Session(long port, const std::string& stream)
    {
        harkposttest::Client client(port, stream);
        return testsupport::WaitWhileProgressing([&] { return client.Done(); }, client.Read()) && client.Connected();
    }

    std::filesystem::path SettingsFile() const { return Root() / "config/Kestrova/Harkpost.conf"; }

    std::unique_ptr<frmMain> Start() const
    {
        auto w = std::make_unique<frmMain>(AppFolder());
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
        return w;
    }

    // The choices a user makes in the window, by name (see kChoices).
    struct Choices {
        long port;
        std::string logFile;
    };

    static void MakeChoice(frmMain& w, const QString& choice, const Choices& made)
    {
        if (choice == QLatin1String("Display")) {
            QTest::mouseClick(w.chkDisplay, Qt::LeftButton);
            QVERIFY(!w.chkDisplay->isChecked());
        } else if (choice == QLatin1String("Log")) {
            QTest::mouseClick(w.chkLog, Qt::LeftButton);
            QTest::mouseClick(w.chkLog, Qt::LeftButton);
            QVERIFY(w.chkLog->isChecked());
        } else if (choice == QLatin1String("Listen on Start")) {
            QTest::mouseClick(w.chkListenOnStart, Qt::LeftButton);
            QVERIFY(w.chkListenOnStart->isChecked());
        } else if (choice == QLatin1String("port")) {
            TypeInto(w.txtPort, QString::number(made.port));
        } else if (choice == QLatin1String("log file")) {
            TypeInto(w.txtLogFile, QString::fromStdString(made.logFile));
        } else {
            QFAIL(qPrintable(QStringLiteral("no such choice: ") + choice));
        }
    }

    // Makes the window active again once a message over it has closed, as
    // the window manager does; the offscreen platform has none. The window
    // gives the focus back to the control that had it.
    static bool Reactivate(QWidget* window)
    {
        if (QApplication::activeWindow() == window)
            return true;
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    // Replaces a box's text by typing into it, each key to the focused
    // widget (a message that comes between keys takes the focus for a
    // while).
    static void TypeInto(QLineEdit* box, const QString& text)
    {
        QVERIFY(Reactivate(box->window()));
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        for (const QChar c : text) {
            QVERIFY(Reactivate(box->window()));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        }
        QCOMPARE(box->text(), text);
    }

    // Clicks the file dialog's Cancel button.
    static void ClickCancel(QFileDialog* dialog)
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(buttons);
        QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        std::filesystem::create_directories(Root() / "app");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((Root() / "config").string()));
        registry::SetSettingsProduct("Harkpost");
        ui::ForgetChoiceNotStoredReport();
    }

    void cleanup()
    {
        QTRY_VERIFY(!QApplication::activeModalWidget());
        m_dir.reset();
    }

    // A client that connects and sends nothing holds the session but costs
    // nothing while it waits, and the window works on; when it goes, the
    // next compiler run is served.
    void clientThatSendsNothing()
    {
        const long port = loopback::UnusedPort();
        auto w = StartListening(port);
        QCOMPARE(w->lblStatus->text(), Listening(port));
        const int silent = loopback::Connect(port);
        QVERIFY(silent >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected with 127.0.0.1"));
        const double cpu = CpuSeconds();
        QTest::qWait(1000);
        const double used = CpuSeconds() - cpu;
        qInfo("processor time while the client waited 1 s: %.3f s", used);
        QVERIFY2(used < 0.5, "the window spins while the client sends nothing");
        QTest::mouseClick(w->cmdClear, Qt::LeftButton);
        QVERIFY(w->txtListen->toPlainText().isEmpty());
        QVERIFY(w->lblStatus->text().startsWith(QStringLiteral("Connected")));

        ::close(silent);
        QTRY_COMPARE(Log(), kStart + kClosed);
        QCOMPARE(w->lblStatus->text(), Listening(port));
        QVERIFY(Session(port, OneMessage("next")));
        QCOMPARE(Log(), kStart + kClosed + kStart + "next\r\n" + kClosed);
    }

    // 100 MB without a complete message: what waits for the message's end is
    // capped, so memory stays bounded; the cut is said once in the log, and
    // the message after it is logged.
    void hundredMegabytesWithoutAMessage()
    {
        const long port = loopback::UnusedPort();
        auto w = StartListening(port);
        QCOMPARE(w->lblStatus->text(), Listening(port));
        const int client = loopback::Connect(port);
        QVERIFY(client >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected with 127.0.0.1"));
        QVERIFY(loopback::SendAll(client, Framed({kHeader, "<message level=\"1\">"})));
        QTest::qWait(100);

        const double grownMiB =
            faults::HeapGrowthWhileFlooding(client, "</message>" + Framed({"<message level=\"1\">after\n</message>"}),
                                            [&] { return Log().find("after\r\n") != std::string::npos; });
        QVERIFY2(grownMiB >= 0, "the flood was not sent, or the next message never arrived");
        // At most 16 MiB wait for a message's end, in a buffer that never
        // holds more than twice that.
        qInfo("heap in use grew by at most %.1f MiB while 100 MiB arrived", grownMiB);
        QVERIFY2(grownMiB < 48, "the waiting feedback is not capped");

        ::close(client);
        QTRY_VERIFY(Log().ends_with(kClosed));
        QCOMPARE(Log(), kStart +
                            "[Harkpost] More than 16 MiB arrived without a complete message; the oldest part of it "
                            "was dropped\r\nafter\r\n" +
                            kClosed);
        QCOMPARE(w->lblStatus->text(), Listening(port));
    }

    // A settings folder that can't be written, with Port and Listen on
    // Start stored before (the rest is filled in at start-up, which fails
    // without a word): the first choice of the run that can't be stored is
    // told once, naming the settings file and the system's reason; every
    // later choice acts in the window without a further message, a session
    // follows them, and the next start shows what was stored before.
    void aChoiceThatCantBeStoredIsToldOnce_data()
    {
        QTest::addColumn<QString>("first");
        for (const char* choice : kChoices)
            QTest::newRow(choice) << QString::fromLatin1(choice);
    }

    void aChoiceThatCantBeStoredIsToldOnce()
    {
        QFETCH(QString, first);
        const long stored = loopback::UnusedPort();
        registry::SaveSettingValue("Port", std::to_string(stored));
        registry::SaveSettingValue("ListenOnStart", "0");
        const std::filesystem::path file = SettingsFile();
        const std::string before = ReadFile(file);
        QVERIFY(!before.empty());
        DeniedPath denied(file.parent_path(), DeniedPath::Deny::Write);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());
        qInfo("settings folder made read-only by: %s", denied.Way().c_str());

        QList<ShownMessage> boxes;
        const ModalAnswer<QMessageBox> answerer(testsupport::RecordAndPress(&boxes), ModalOptions().Optional());
        auto w = Start();
        QVERIFY(boxes.isEmpty());
        QCOMPARE(w->txtPort->text(), QString::number(stored));

        const Choices made{loopback::UnusedPort(), AppFolder() + "typed.log"};
        MakeChoice(*w, first, made);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Choice not stored"));
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Your choice applies until Harkpost ends, but it could not be stored.\r\n\r\n"
                                "The settings file can't be written:\r\n%1\r\n#%2: %3\r\n\r\n"
                                "This is reported once while Harkpost runs.")
                     .arg(QString::fromStdString(file.string()))
                     .arg(denied.WriteError())
                     .arg(QString::fromLocal8Bit(std::strerror(denied.WriteError()))));
        for (const char* choice : kChoices)
            if (first != QLatin1String(choice))
                MakeChoice(*w, QString::fromLatin1(choice), made);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes.size(), 1);

        // The window goes by what was chosen: the typed port, Display off,
        // Log on, the typed log file.
        QTest::mouseClick(w->cmdListen, Qt::LeftButton);
        QCOMPARE(w->lblStatus->text(), Listening(made.port));
        QVERIFY(Session(made.port, OneMessage("kept")));
        QCOMPARE(ReadFile(made.logFile), kStart + "kept\r\n" + kClosed);
        QVERIFY(!std::filesystem::exists(AppFolder() + "listen.log"));
        QVERIFY(w->txtListen->toPlainText().isEmpty());
        QCOMPARE(ReadFile(file), before);
        QCOMPARE(boxes.size(), 1);

        w.reset();
        denied.Release();
        w = Start();
        QCOMPARE(w->txtPort->text(), QString::number(stored));
        QVERIFY(!w->chkListenOnStart->isChecked());
        QVERIFY(w->chkDisplay->isChecked());
        QVERIFY(w->chkLog->isChecked());
        QCOMPARE(w->txtLogFile->text(), QString::fromStdString(AppFolder() + "listen.log"));
        QCOMPARE(boxes.size(), 1);
    }

    // The Save dialog of the log file while the settings can't be written:
    // Save can't store the choice, so the dialog stays open with the name
    // entered, told why (the first time in the words shown once per run,
    // then as Save's own error); Cancel leaves the log file as it was. Once
    // the folder takes writes, the same choice is stored and used.
    void theSaveDialogStaysOpenWhenItsChoiceCantBeStored()
    {
        const std::filesystem::path file = SettingsFile();
        registry::SaveSettingValue("Port", std::to_string(loopback::UnusedPort()));
        DeniedPath denied(file.parent_path(), DeniedPath::Deny::Write);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());

        QList<ShownMessage> boxes;
        const ModalAnswer<QMessageBox> answerer(testsupport::RecordAndPress(&boxes), ModalOptions().Optional());
        auto w = Start();
        const QString before = w->txtLogFile->text();
        QString keptName;
        bool keptOpen = false;
        {
            const ModalAnswer<QFileDialog> answer([&](QFileDialog* shown) {
                QPointer<QFileDialog> dialog = shown;
                // Whatever fails below, the dialog goes, so the test can't hang in it.
                const auto closeIt = qScopeGuard([dialog] {
                    if (dialog && dialog->isVisible())
                        dialog->reject();
                });
                testsupport::ChooseInFileDialog(dialog, QStringLiteral("chosen"));
                QCOMPARE(boxes.size(), 1);
                QVERIFY(dialog && dialog->isVisible());
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                keptName = name->text();
                testsupport::ChooseInFileDialog(dialog, keptName);
                QCOMPARE(boxes.size(), 2);
                keptOpen = dialog && dialog->isVisible();
                QVERIFY(keptOpen);
                ClickCancel(dialog);
            });
            QTest::mouseClick(w->cmdSaveFile, Qt::LeftButton);
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(keptName, QStringLiteral("chosen"));
        QVERIFY(keptOpen);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral("Choice not stored"));
        const QString where = QStringLiteral("\r\n%1\r\n#%2: %3\r\n")
                                  .arg(QString::fromStdString(file.string()))
                                  .arg(denied.WriteError())
                                  .arg(QString::fromLocal8Bit(std::strerror(denied.WriteError())));
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral(
                     "The chosen log file could not be stored; the dialog stays open with it.\r\n\r\n"
                     "The settings file can't be written:") + where),
                 qPrintable(boxes[0].text));
        QCOMPARE(boxes[1].title, QStringLiteral("cmdSaveFile error"));
        QCOMPARE(boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(boxes[1].text,
                 QStringLiteral("Error in cmdSaveFile:\r\n#%1: %2: %3\r\n"
                                "The chosen log file could not be stored; the dialog stays open with it.")
                     .arg(denied.WriteError())
                     .arg(QString::fromLocal8Bit(std::strerror(denied.WriteError())),
                          QString::fromStdString(file.string())));
        QCOMPARE(w->txtLogFile->text(), before);

        // A choice of the window after it is not told again.
        QTest::mouseClick(w->chkDisplay, Qt::LeftButton);
        QVERIFY(!w->chkDisplay->isChecked());
        QCOMPARE(boxes.size(), 2);

        denied.Release();
        {
            const ModalAnswer<QFileDialog> answer(
                [](QFileDialog* dialog) { testsupport::ChooseInFileDialog(dialog, QStringLiteral("chosen")); });
            QTest::mouseClick(w->cmdSaveFile, Qt::LeftButton);
        }
        const std::string chosen = AppFolder() + "chosen.log";
        QCOMPARE(w->txtLogFile->text(), QString::fromStdString(chosen));
        QCOMPARE(registry::GetSettingValue("LogFile", "<missing>"), chosen);
        QCOMPARE(boxes.size(), 2);
    }

    // Writable settings: the same choices, and the log file chosen in the
    // Save dialog, are stored without a word, from a first start on.
    void writableSettingsShowNoMessage()
    {
        QList<ShownMessage> boxes;
        const ModalAnswer<QMessageBox> answerer(testsupport::RecordAndPress(&boxes), ModalOptions().Optional());
        auto w = Start();
        const Choices made{loopback::UnusedPort(), AppFolder() + "typed.log"};
        for (const char* choice : kChoices)
            MakeChoice(*w, QString::fromLatin1(choice), made);
        if (QTest::currentTestFailed())
            return;
        {
            const ModalAnswer<QFileDialog> answer(
                [](QFileDialog* dialog) { testsupport::ChooseInFileDialog(dialog, QStringLiteral("chosen")); });
            QTest::mouseClick(w->cmdSaveFile, Qt::LeftButton);
        }
        QCOMPARE(w->txtLogFile->text(), QString::fromStdString(AppFolder() + "chosen.log"));
        QCoreApplication::processEvents();
        QVERIFY(boxes.isEmpty());
        QCOMPARE(registry::GetSettingValue("Port", "<missing>"), std::to_string(made.port));
        QCOMPARE(registry::GetSettingValue("Display", "<missing>"), std::string("0"));
        QCOMPARE(registry::GetSettingValue("Log", "<missing>"), std::string("1"));
        QCOMPARE(registry::GetSettingValue("ListenOnStart", "<missing>"), std::string("1"));
        QCOMPARE(registry::GetSettingValue("LogFile", "<missing>"), AppFolder() + "chosen.log");
    }
};

QTEST_MAIN(HarkpostFaultsTest)
#include "HarkpostFaultsTest.moc"
