#include "OpenInTextEditor.h"
#include "TextViewerWindow.h"

#include "TestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

using namespace testsupport;

class TextViewerTest : public QObject {
    Q_OBJECT

private:
    static TextViewerWindow* FindViewer(const QString& path)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* viewer = qobject_cast<TextViewerWindow*>(w);
            if (viewer && viewer->Path() == path && viewer->isVisible())
                return viewer;
        }
        return nullptr;
    }

private slots:
    void followsAGrowingFileAndShowsRewrites()
    {
        TempFolder folder;
        const std::string file = (folder / "arena1.log").string();
        WriteFile(file, "first line\r\nsecond");
        QPointer<TextViewerWindow> viewer = viewer::ShowTextViewer(QString::fromStdString(file));
        QCOMPARE(viewer->objectName(), QStringLiteral("frmTextViewer"));
        QVERIFY(viewer->TextBox()->isReadOnly());
        QVERIFY(!viewer->isModal());
        QCOMPARE(viewer->TextBox()->toPlainText(), QStringLiteral("first line\nsecond"));

        std::ofstream(file, std::ios::app) << " half\r\nthird\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(viewer->TextBox()->toPlainText(), QStringLiteral("first line\nsecond half\nthird\n"),
                                  5000);

        WriteFile(file, "rewritten\n");
        QTRY_COMPARE_WITH_TIMEOUT(viewer->TextBox()->toPlainText(), QStringLiteral("rewritten\n"), 5000);
        viewer->close();
        QTRY_VERIFY_WITH_TIMEOUT(viewer.isNull(), 5000);
    }

    void showsAFileThatAppearsLater()
    {
        TempFolder folder;
        const std::string file = (folder / "later.log").string();
        QPointer<TextViewerWindow> viewer = viewer::ShowTextViewer(QString::fromStdString(file));
        QCOMPARE(viewer->TextBox()->toPlainText(), QString());
        WriteFile(file, "now here\n");
        QTRY_COMPARE_WITH_TIMEOUT(viewer->TextBox()->toPlainText(), QStringLiteral("now here\n"), 5000);
        viewer->close();
    }

    void startsTheFirstEditorFoundOnPath()
    {
        TempFolder folder;
        const std::string args = (folder / "args").string();
        WriteFile(folder / "bin" / "mousepad", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + "'\n");
        MakeExecutable(folder / "bin" / "mousepad");
        ScopedEnv path("PATH", (folder / "bin").string());
        const std::string file = (folder / "my map.bat").string();
        WriteFile(file, "Pause\r\n");
        platform::StartResult opened = viewer::OpenInTextEditor(QString::fromStdString(file));
        QVERIFY2(opened.ok, opened.errorText.c_str());
        QVERIFY(WaitUntil([&] { return ReadFile(args) == file + "\n"; }));
        QVERIFY(FindViewer(QString::fromStdString(file)) == nullptr);
    }

    void reportsAnEditorThatCantBeStarted()
    {
        TempFolder folder;
        WriteFile(folder / "bin" / "gedit", "not a program\n");
        MakeExecutable(folder / "bin" / "gedit");
        ScopedEnv path("PATH", (folder / "bin").string());
        platform::StartResult opened = viewer::OpenInTextEditor(QString::fromStdString((folder / "a.bat").string()));
        QVERIFY(!opened.ok);
        QCOMPARE(opened.errorNumber, ENOEXEC);
        QVERIFY(!opened.errorText.empty());
    }

    void fallsBackToTheViewerWithoutAnEditor()
    {
        TempFolder folder;
        ScopedEnv path("PATH", folder.Path().string());
        const QString file = QString::fromStdString((folder / "box.bat").string());
        WriteFile(file.toStdString(), "echo hi\r\n");
        QWidget owner;
        platform::StartResult opened = viewer::OpenInTextEditor(file, &owner);
        QVERIFY(opened.ok);
        TextViewerWindow* viewer = FindViewer(file);
        QVERIFY(viewer != nullptr);
        QCOMPARE(viewer->parentWidget(), &owner);
        QCOMPARE(viewer->TextBox()->toPlainText(), QStringLiteral("echo hi\n"));
    }

    void openerCanBeReplacedAndRestored()
    {
        QStringList seen;
        viewer::SetTextEditorOpener([&seen](const QString& path, QWidget*) {
            seen << path;
            return platform::StartResult{true, 0, {}};
        });
        QVERIFY(viewer::OpenInTextEditor(QStringLiteral("/x/a.bat")).ok);
        viewer::SetTextEditorOpener({});
        QCOMPARE(seen, QStringList{QStringLiteral("/x/a.bat")});
    }
};

QTEST_MAIN(TextViewerTest)
#include "TextViewerTest.moc"
