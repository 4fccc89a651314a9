#include "ModalWatch.h"
#include "Registry.h"
#include "TestSettings.h"
#include "TextFile.h"
#include "frmDirOptions.h"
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

namespace {

using testsupport::ClickAndAnswer;
using testsupport::ModalAnswer;
using testsupport::ShownMessage;

QString Stored(const char* name)
{
    return QString::fromStdString(registry::GetSettingValue(name, "<unset>"));
}

} // namespace

class DirOptionsDialogTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;
    testsupport::TestSettings m_settings;
    QTemporaryDir m_files;
    QString m_startFolder;

    QString F(const QString& relative) const { return m_files.path() + QLatin1Char('/') + relative; }
    // The same as the dialog keeps it, with the system's separators.
    QString N(const QString& relative) const { return QDir::toNativeSeparators(F(relative)); }
    QString Expand(QString text) const { return text.replace(QStringLiteral("$F"), m_files.path()); }

    static QLineEdit* Edit(QWidget& dialog, const char* name)
    {
        return dialog.findChild<QLineEdit*>(QLatin1String(name));
    }
    static QPushButton* Button(QWidget& dialog, const char* name)
    {
        return dialog.findChild<QPushButton*>(QLatin1String(name));
    }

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
        for (const char* file : {"games/arena/arena", "games/readme", "tools/q3map2", "tools/bspc"}) {
            QFile out(F(QLatin1String(file)));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("#!/bin/sh\n");
        }
        m_startFolder = QDir::currentPath();
    }

    void init()
    {
        QDir(m_config.path()).removeRecursively();
        m_settings.Use("Orvane", m_config.path());
        QDir::setCurrent(m_startFolder);
    }

    void cleanup()
    {
        SetOpenFileChooser({});
        QDir::setCurrent(m_startFolder);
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

    void failedCheckKeepsDialogOpenAndStoresNothing_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("q3map2");
        QTest::addColumn<QString>("bspc");
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("focus");

        QTest::newRow("all empty") << "" << "" << "" << "" << "The Game executable must be set"
                                   << "Required\"" << "txtQ3Dir";
        QTest::newRow("game is a folder") << "$F/games/" << "$F/tools/q3map2" << "" << ""
                                          << "The Game executable specified isn't valid" << "Invalid filename"
                                          << "txtQ3Dir";
        QTest::newRow("game without folder") << "arena" << "$F/tools/q3map2" << "" << "$F/games/arena"
                                             << "The Game executable path must include its folder"
                                             << "Invalid path" << "txtQ3Dir";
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
        const ModalAnswer<frmDirOptions> answer([&](frmDirOptions*) {
            offset = dialog.geometry().center() - owner.geometry().center();
            Edit(dialog, "txtQ3Dir")->setText(F("games/arena/arena"));
            Edit(dialog, "txtQ3Map2")->setText(F("tools/q3map2"));
            seen = ClickAndAnswer(Button(dialog, "cmdSave"));
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!seen.shown);
        QVERIFY(qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3);
        QCOMPARE(Stored("GameExe"), N("games/arena/arena"));
        QCOMPARE(Stored("GameDir"), N("games/arena"));
        QCOMPARE(Stored("Q3Map2"), N("tools/q3map2"));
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
        Edit(dialog, "txtQ3Dir")->setText(F("tools/bspc"));
        Edit(dialog, "txtBSPC")->setText(F("tools/bspc"));
        Edit(dialog, "txtGame")->setText(QStringLiteral("jkii"));
        if (how == 0)
            Button(dialog, "cmdCancel")->click();
        else if (how == 1)
            QTest::keyClick(Edit(dialog, "txtGame"), Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Stored("GameExe"), F("games/arena/arena"));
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
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            edit->setText(QStringLiteral("before"));
        QLineEdit* target = dialog.findChild<QLineEdit*>(box);
        target->setCursorPosition(0);
        auto* browse = dialog.findChild<QPushButton*>(button);
        browse->setFocus();

        QList<OpenFileRequest> requests;
        QString answer;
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
        QCOMPARE(target->cursorPosition(), int(answer.size()));
        QCOMPARE(QDir::currentPath(), F("tools"));
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            if (edit != target)
                QCOMPARE(edit->text(), QStringLiteral("before"));
        }
    }

    void openFileRequestDefaultsAndFilters()
    {
        OpenFileRequest r = MakeOpenFileRequest(nullptr, QString(), QString(), QString());
        QCOMPARE(r.title, QStringLiteral("Select a file"));
        QCOMPARE(r.descriptions, QStringList{QStringLiteral("All Files (*.*)")});
        QCOMPARE(r.nameFilters, QStringList{QStringLiteral("All Files (*.*) (*)")});
        QCOMPARE(r.initialFolder, QDir::currentPath());

        const QChar nul(u'\0');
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
        auto answer = [&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                shownFilter = combo->currentText();
            if (choose) {
                testsupport::ChooseInFileDialog(dialog, F("games/arena/arena"));
            } else {
                dialog->reject();
            }
        };

        {
            const ModalAnswer<QFileDialog> cancel(answer);
            QCOMPARE(ShowOpenFileDialog(nullptr, QStringLiteral("Select the Game Executable"), filter, F("tools")),
                     QString());
        }
        QCOMPARE(title, QStringLiteral("Select the Game Executable"));
        QCOMPARE(shownFilter, QStringLiteral("Game Executable (*.exe)"));
        QCOMPARE(folder, F("tools"));

        choose = true;
        const ModalAnswer<QFileDialog> choice(answer);
        QCOMPARE(ShowOpenFileDialog(nullptr, QString(), filter, F("games/arena")), N("games/arena/arena"));
        QCOMPARE(title, QStringLiteral("Select a file"));
    }
};

QTEST_MAIN(DirOptionsDialogTest)
#include "DirOptionsDialogTest.moc"
