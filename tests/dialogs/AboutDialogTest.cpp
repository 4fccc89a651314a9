/*
 * Drives the About window through Qt's test runner: its version and folder lines, the ways to
 * close it, and the click on its picture. Settings go to a temporary folder, and the web site
 * opener is replaced by one that records addresses in m_opened, which is emptied before each test.
 * Widgets are found by object name, so renaming one in the dialog breaks the test that looks for
 * it.
 */
#include "General.h"
#include "Registry.h"
#include "TestSettings.h"
#include "frmAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class AboutDialogTest : public QObject {
    Q_OBJECT

private:
    // Declared before m_settings, so the folder is removed only after m_settings is destroyed.
    QTemporaryDir m_config;
    testsupport::TestSettings m_settings;
    QStringList m_opened;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        m_settings.Use("Orvane", m_config.path());
        ui::SetWebSiteOpener([this](const QString& address) { m_opened << address; });
    }

    void init() { m_opened.clear(); }

    void versionLineIsCentred()
    {
        frmAbout about(nullptr);
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        auto* version = about.findChild<QLabel*>(QStringLiteral("lblVersion"));
        QVERIFY(version);
        QCOMPARE(version->text(), QStringLiteral("Version: 1.0 build 25"));
        // The mask drops the vertical bits, which would otherwise spoil the comparison.
        QCOMPARE(version->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(!about.findChild<QLabel*>(QStringLiteral("Label1"))->text().isEmpty());
    }

    void showsTheFolderInUse()
    {
        const QString folder = QStringLiteral("/home/mapper/.local/share/Kestrova/Orvane/");
        frmAbout about(nullptr, folder);
        about.show();
        auto* line = about.findChild<QLabel*>(QStringLiteral("lblFolder"));
        QVERIFY(line && line->isVisible());
        QVERIFY(line->text().startsWith(QStringLiteral("Files in: ")));
        // Only the start of the line's text is checked; the whole path is demanded of the tool tip
        // and the accessible name.
        QCOMPARE(line->toolTip(), folder);
        QCOMPARE(line->accessibleName(), QStringLiteral("Files in: ") + folder);
        QVERIFY(about.rect().contains(line->geometry()));
    }

    void okAndEscClose_data()
    {
        QTest::addColumn<bool>("useEsc");
        QTest::newRow("Ok") << false;
        QTest::newRow("Esc") << true;
    }

    void okAndEscClose()
    {
        QFETCH(bool, useEsc);
        frmAbout about(nullptr);
        about.show();
        auto* ok = about.findChild<QPushButton*>(QStringLiteral("cmdOk"));
        QCOMPARE(ok->text(), QStringLiteral("&Ok"));
        // The key goes to the button, so it has to pass from there to the dialog.
        if (useEsc)
            QTest::keyClick(ok, Qt::Key_Escape);
        else
            ok->click();
        QVERIFY(!about.isVisible());
    }

    void pictureOpensMakerWebSite()
    {
        frmAbout about(nullptr);
        about.show();
        auto* picture = about.findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(picture && !picture->pixmap().isNull());
        QCOMPARE(picture->cursor().shape(), Qt::PointingHandCursor);

        // No address stored: nothing opens.
        QTest::mouseClick(picture, Qt::LeftButton);
        QVERIFY(m_opened.isEmpty());

        // Stored while the window is already open, so the address must be read at the click, not
        // when the dialog is made.
        registry::SaveSettingValue("MakerWebSite", "https://kestrova.example/orvane");
        QTest::mouseClick(picture, Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{QStringLiteral("https://kestrova.example/orvane")});
        QVERIFY(about.isVisible());
    }
};

QTEST_MAIN(AboutDialogTest)
#include "AboutDialogTest.moc"
