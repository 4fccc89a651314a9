// A long session of builds in one Orvane: 200 builds with logging through
// the main window, each run by the batch runner in the stand-in terminal
// and served by one connection of the stand-in compiler (BSP alone, to keep
// each build short), with its "Build progress" window opened by the build
// and closed by its Close button. Afterwards the process holds as many
// file descriptors and about as much heap as before them.

#include "OrvaneScene.h"

#include "BuildSessions.h"
#include "ProcessResources.h"
#include "QtNotificationChannel.h"
#include "frmBuildProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

using faults::OrvaneScene;

class BuildResourcesTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;

    // One build as the user runs it; false when it doesn't come to its end.
    static bool BuildOnce(frmMain& w, const QString& stopped)
    {
        QSignalSpy ended(&w.Builds(), &progress::BuildSessions::LatestEnded);
        QTest::mouseClick(w.cmdBuild, Qt::LeftButton);
        frmBuildProgress* window = w.Builds().Window();
        if (!window || !(ended.wait(20000) || !ended.isEmpty()))
            return false;
        if (!QTest::qWaitFor([&] { return w.lblStatus->toolTip().endsWith(stopped); }, 5000))
            return false;
        QTest::mouseClick(window->cmdClose, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !w.Builds().Window(); }, 5000);
    }

    // Lets closed windows and sockets go and the build's programs end. The
    // shared thread pool that reads each map beside the window keeps as many
    // idle threads (each with an event descriptor and some heap) as builds
    // happened to overlap, for half a minute; they are let go here, so the
    // figures compare what the builds left, not how busy the machine was.
    // False when a task of the pool didn't end.
    static bool Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(40);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return QThreadPool::globalInstance()->waitForDone(20000);
    }

private slots:
    void twoHundredBuildsLeaveNothingBehind()
    {
        OrvaneScene scene;
        auto w = scene.StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const QString stopped = QStringLiteral("Stopped listening on %1").arg(scene.Port());

        // Caches of the toolkit, the fonts and the allocator fill during the
        // first builds.
        constexpr int kWarmUp = 20;
        constexpr int kBuilds = 200;
        for (int i = 0; i < kWarmUp; ++i)
            QVERIFY2(BuildOnce(*w, stopped), qPrintable(QStringLiteral("warm-up build %1").arg(i + 1)));
        QVERIFY2(Settle(), "a task of the shared thread pool went on after the warm-up builds");
        const int fdsBefore = faults::OpenFileDescriptors();
        const std::optional<std::size_t> heapBefore = faults::LiveHeapBytes();
        QVERIFY2(heapBefore, "the heap in use could not be read");
        const long rssBefore = faults::ResidentKiB();

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kBuilds; ++i)
            QVERIFY2(BuildOnce(*w, stopped), qPrintable(QStringLiteral("build %1").arg(i + 1)));
        const double seconds = static_cast<double>(clock.elapsed()) / 1000;
        QVERIFY2(Settle(), "a task of the shared thread pool went on after the builds");
        const int fdsAfter = faults::OpenFileDescriptors();
        const std::optional<std::size_t> heapAfter = faults::LiveHeapBytes();
        QVERIFY2(heapAfter, "the heap in use could not be read");
        const long rssAfter = faults::ResidentKiB();

        const double heapGrowthKiB = (static_cast<double>(*heapAfter) - static_cast<double>(*heapBefore)) / 1024;
        qInfo("%d builds in %.1f s; file descriptors %d -> %d; heap in use %.1f -> %.1f MiB (%+.1f KiB); "
              "resident %ld -> %ld KiB",
              kBuilds, seconds, fdsBefore, fdsAfter, static_cast<double>(*heapBefore) / (1 << 20),
              static_cast<double>(*heapAfter) / (1 << 20), heapGrowthKiB, rssBefore, rssAfter);
        QCOMPARE(fdsAfter, fdsBefore);
        // Without the allocators' caches (see main) the heap in use comes
        // back to within about a KiB; 200 builds that each kept a single
        // small object (a socket, a window's control, a string) would add
        // more than 16 KiB.
        QVERIFY2(heapGrowthKiB < 16, "the heap grew with the builds");
        QVERIFY(std::filesystem::exists(scene.Log()));
    }
};

int main(int argc, char** argv)
{
    // Blocks freed into the allocator's per-thread cache, the bookkeeping of
    // each further arena the allocator opens when threads contend, and the
    // slabs that GLib's slice allocator keeps for the toolkit's event loops
    // all count as in use; each blurs the heap's figure by KiB to tens of
    // KiB, more the more threads came and went. The test runs without
    // them, in a fresh start of itself if need be.
    constexpr const char* kTunables = "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const char* slices = std::getenv("G_SLICE");
    if (!tunables || std::strcmp(tunables, kTunables) != 0 || !slices || std::strcmp(slices, "always-malloc") != 0) {
        ::setenv("GLIBC_TUNABLES", kTunables, 1);
        ::setenv("G_SLICE", "always-malloc", 1);
        ::execv("/proc/self/exe", argv);
    }
    QApplication app(argc, argv);
    BuildResourcesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BuildResourcesTest.moc"
