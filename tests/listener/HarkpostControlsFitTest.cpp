// With the programs' style every control of Harkpost's window draws inside
// its fixed place.

#include "frmMain.h"
#include "ControlsFit.h"
#include "General.h"
#include "ProgramStyle.h"
#include "QtNotificationChannel.h"
#include "Registry.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

// One real window is shown with fresh settings and an empty program folder, and two helpers return
// what they find as lines of text, so a single failure lists every finding at once.
class HarkpostControlsFitTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;
    QTemporaryDir m_app;

private slots:
    void everyControlDrawsInsideItsPlace()
    {
        // Set before the window is built, so that its settings come from the temporary folder and
        // not from the user's own.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        registry::SetSettingsProduct("Harkpost");
        ui::InstallProgramStyle();
        QApplication::setFont(ui::ProgramFont());
        // Declared before the window, so it is destroyed after it.
        net::QtNotificationChannel channel;
        frmMain window(m_app.path().toStdString() + "/");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList faults =
            testsupport::ControlFitFaults(&window) + testsupport::AccessibilityFaults(&window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(HarkpostControlsFitTest)
#include "HarkpostControlsFitTest.moc"
