// The windows place their controls at fixed sizes; with the programs' style
// every control draws inside its place: whole check boxes and option
// buttons, nothing on a frame's line, labels clear of the box above them.

#include "frmAbout.h"
#include "frmDirOptions.h"
#include "frmLoggingOptions.h"
#include "frmMain.h"
#include "ControlsFit.h"
#include "General.h"
#include "ProgramStyle.h"
#include "Registry.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>


class ControlsFitTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // With a game folder stored, the first start opens no dialog.
        registry::SetSettingsProduct("Orvane");
        registry::SaveSettingValue("GameDir", m_config.path().toStdString());
        registry::SaveSettingValue("RefreshOnStartup", "0");
        ui::InstallProgramStyle();
        QApplication::setFont(ui::ProgramFont());
    }

    void everyControlDrawsInsideItsPlace_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("main window") << QStringLiteral("frmMain");
        QTest::newRow("Directory Options") << QStringLiteral("frmDirOptions");
        QTest::newRow("About") << QStringLiteral("frmAbout");
        QTest::newRow("Logging Options") << QStringLiteral("frmLoggingOptions");
    }

    void everyControlDrawsInsideItsPlace()
    {
        QFETCH(QString, window);
        std::unique_ptr<QWidget> w;
        if (window == QLatin1String("frmMain"))
            w = std::make_unique<frmMain>(m_config.path().toStdString() + "/");
        else if (window == QLatin1String("frmDirOptions"))
            w = std::make_unique<frmDirOptions>();
        else if (window == QLatin1String("frmLoggingOptions"))
            w = std::make_unique<frmLoggingOptions>(nullptr, m_config.path().toStdString() + "/");
        else
            w = std::make_unique<frmAbout>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QStringList faults =
            testsupport::ControlFitFaults(w.get()) + testsupport::AccessibilityFaults(w.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(ControlsFitTest)
#include "ControlsFitTest.moc"
