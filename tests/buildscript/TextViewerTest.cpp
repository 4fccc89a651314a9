/*
 * Drives the text viewer window and the editor opener with real files and a running Qt event loop.
 * The viewer tests write a file, open it, in most cases change it on disk, and poll the text box
 * until the new text shows, since the viewer notices changes by itself. Off Windows, PATH is
 * narrowed to a scratch folder so that the opener meets a fake editor, a broken one or none. The
 * last test swaps the opener, a setting that outlives the call and so has to be put back.
 */
#include "OpenInTextEditor.h"
#include "TextViewerWindow.h"

#ifdef _WIN32
#include "ScratchFolder.h"
#else
#include "TestSupport.h"
#endif

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <fstream>

using namespace testsupport;

class TextViewerTest : public QObject {
    Q_OBJECT

private:
    // Searches the top-level windows because OpenInTextEditor returns only a start result, not the
    // window. Hidden windows are passed over, so a closed viewer that still awaits deletion
    // doesn't count.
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
        ScratchFolder folder;
        const std::string file = (folder / "arena1.log").string();
        // The last line has no line break, so the text appended below has to join it: "second"
        // becomes "second half", not a new line.
        WriteFile(file, "first line\r\nsecond");
        // QPointer turns null when the window is deleted, which the last check relies on; a plain
        // pointer would dangle.
        QPointer<TextViewerWindow> viewer = viewer::ShowTextViewer(QString::fromStdString(file));
        QCOMPARE(viewer->objectName(), QStringLiteral("frmTextViewer"));
        QVERIFY(viewer->TextBox()->isReadOnly());
        QVERIFY(!viewer->isModal());
        // Compared without waiting: a small file has to be loaded by the time ShowTextViewer
        // returns.
        QCOMPARE(viewer->TextBox()->toPlainText(), QStringLiteral("first line\nsecond"));

        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before polling starts.
        std::ofstream(file, std::ios::binary | std::ios::app) << " half\r\nthird\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(viewer->TextBox()->toPlainText(), QStringLiteral("first line\nsecond half\nthird\n"),
                                  5000);

        // The text shrinks from 32 bytes to 10, so what was shown has to be dropped, not added to.
        WriteFile(file, "rewritten\n");
        QTRY_COMPARE_WITH_TIMEOUT(viewer->TextBox()->toPlainText(), QStringLiteral("rewritten\n"), 5000);
        viewer->close();
        QTRY_VERIFY_WITH_TIMEOUT(viewer.isNull(), 5000);
    }

    // A log far larger than the view keeps, with one line of megabytes:
    // the newest lines are shown, none longer than the bound, the title says
    // that only the last ones are, and new lines still follow.
    void showsTheNewestLinesOfAHugeLogAndFollowsIt()
    {
        ScratchFolder folder;
        const std::string file = (folder / "huge.log").string();
        {
            // The inner block closes the stream, so the whole log is written out before the viewer
            // opens it.
            std::ofstream out(file, std::ios::binary);
            out << std::string(std::size_t(5) << 20, 'x') << "\r\n";
            for (int i = 0; i < 250000; ++i)
                out << "line " << i << "\r\n";
        }
        QPointer<TextViewerWindow> viewer = viewer::ShowTextViewer(QString::fromStdString(file));
        QTRY_VERIFY_WITH_TIMEOUT(viewer->TextBox()->toPlainText().endsWith(QStringLiteral("line 249999\n")), 60000);
        const QTextDocument* shown = viewer->TextBox()->document();
        // One block more than the line limit, because text ending in a line break leaves an empty
        // last block: "a\n" makes two.
        QVERIFY(shown->blockCount() <= int(TextViewerWindow::kMaxLines) + 1);
        // length() counts the block's separator too, so a line of n characters gives n + 1.
        for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() <= int(TextViewerWindow::kLineBytes) + 4);
        QVERIFY2(viewer->windowTitle().contains(QStringLiteral("the last")), qPrintable(viewer->windowTitle()));

        std::ofstream(file, std::ios::binary | std::ios::app) << "one more\r\n";
        // Checking the old last line together with the new one shows that the append neither lost
        // nor repeated a line.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->TextBox()->toPlainText().endsWith(QStringLiteral("line 249999\none more\n")),
                                 10000);
        viewer->close();
    }

    void showsAFileRewrittenInPlace()
    {
        ScratchFolder folder;
        const std::string file = (folder / "box.log").string();
        WriteFile(file, "old build\r\n");
        QPointer<TextViewerWindow> viewer = viewer::ShowTextViewer(QString::fromStdString(file));
        QCOMPARE(viewer->TextBox()->toPlainText(), QStringLiteral("old build\n"));
        // Same file, new text longer than the old one.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "a new build, longer\r\n";
        // The file grows from 11 bytes to 21. A viewer going by size alone would take the last 10
        // as an append and keep "old build".
        QTRY_COMPARE_WITH_TIMEOUT(viewer->TextBox()->toPlainText(), QStringLiteral("a new build, longer\n"), 5000);
        viewer->close();
    }

    void showsAFileThatAppearsLater()
    {
        ScratchFolder folder;
        const std::string file = (folder / "later.log").string();
        QPointer<TextViewerWindow> viewer = viewer::ShowTextViewer(QString::fromStdString(file));
        QCOMPARE(viewer->TextBox()->toPlainText(), QString());
        WriteFile(file, "now here\n");
        QTRY_COMPARE_WITH_TIMEOUT(viewer->TextBox()->toPlainText(), QStringLiteral("now here\n"), 5000);
        viewer->close();
    }

#ifndef _WIN32
    // Editors found on PATH; on Windows the editor is Notepad.
    void startsTheFirstEditorFoundOnPath()
    {
        ScratchFolder folder;
        const std::string args = (folder / "args").string();
        // The fake editor writes each argument on a line of its own, so the check below proves
        // that the path came as one argument despite its space.
        WriteFile(folder / "bin" / "mousepad", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + "'\n");
        MakeExecutable(folder / "bin" / "mousepad");
        ScopedEnv path("PATH", (folder / "bin").string());
        const std::string file = (folder / "my map.bat").string();
        WriteFile(file, "Pause\r\n");
        platform::StartResult opened = viewer::OpenInTextEditor(QString::fromStdString(file));
        QVERIFY2(opened.ok, opened.errorText.c_str());
        // The editor is a separate process, so its output may come after OpenInTextEditor has
        // returned.
        QVERIFY(WaitUntil([&] { return ReadFile(args) == file + "\n"; }));
        QVERIFY(FindViewer(QString::fromStdString(file)) == nullptr);
    }

    void reportsAnEditorThatCantBeStarted()
    {
        ScratchFolder folder;
        WriteFile(folder / "bin" / "gedit", "not a program\n");
        MakeExecutable(folder / "bin" / "gedit");
        ScopedEnv path("PATH", (folder / "bin").string());
        platform::StartResult opened = viewer::OpenInTextEditor(QString::fromStdString((folder / "a.bat").string()));
        QVERIFY(!opened.ok);
        // The system refuses an executable file that has neither a known binary format nor a #!
        // line. A start through execvp would hand the text to sh instead and hide this error.
        QCOMPARE(opened.errorNumber, ENOEXEC);
        QVERIFY(!opened.errorText.empty());
    }

    void fallsBackToTheViewerWithoutAnEditor()
    {
        ScratchFolder folder;
        ScopedEnv path("PATH", folder.Path().string());
        const QString file = QString::fromStdString((folder / "box.bat").string());
        WriteFile(file.toStdString(), "echo hi\r\n");
        // As the viewer's parent, it deletes the viewer when it goes out of scope, so the test
        // doesn't close it.
        QWidget owner;
        platform::StartResult opened = viewer::OpenInTextEditor(file, &owner);
        QVERIFY(opened.ok);
        TextViewerWindow* viewer = FindViewer(file);
        QVERIFY(viewer != nullptr);
        QCOMPARE(viewer->parentWidget(), &owner);
        QCOMPARE(viewer->TextBox()->toPlainText(), QStringLiteral("echo hi\n"));
    }

#endif

    void openerCanBeReplacedAndRestored()
    {
        QStringList seen;
        // The lambda holds seen by reference, so it must not stay installed after this function
        // ends.
        viewer::SetTextEditorOpener([&seen](const QString& path, QWidget*) {
            seen << path;
            return platform::StartResult{true, 0, {}};
        });
        QVERIFY(viewer::OpenInTextEditor(QStringLiteral("/x/a.bat")).ok);
        viewer::SetTextEditorOpener({});
        QCOMPARE(seen, QStringList{QStringLiteral("/x/a.bat")});
    }
};

// The windows need the QApplication that QTEST_MAIN makes. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TextViewerTest)
#include "TextViewerTest.moc"
