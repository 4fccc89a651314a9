/*
 * Checks the icons looked up by program name: a known name must give real artwork at seven sizes
 * and reach a window unchanged, two names must give different pictures, and an unknown name a null
 * icon.
 */
#include "ProgramIcon.h"

#include <QImage>
#include <QTest>
#include <QWidget>

class ProgramIconTest : public QObject {
    Q_OBJECT

private slots:
    void eachProgramHasItsIconInEverySize_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("orvane") << "orvane";
        QTest::newRow("harkpost") << "harkpost";
    }

    void eachProgramHasItsIconInEverySize()
    {
        QFETCH(QString, program);
        const QIcon icon = ui::ProgramIcon(program);
        QVERIFY(!icon.isNull());
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            // QIcon can scale a larger picture down, so a pixmap of the right size alone wouldn't
            // prove that this size is supplied.
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
            const QImage image = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn on a rounded square: transparent corner, opaque middle.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        }

        QWidget window;
        ui::SetProgramIcon(&window, program);
        // QIcon has no equality operator, so the size lists stand in for comparing the icons.
        QCOMPARE(window.windowIcon().availableSizes(), icon.availableSizes());
    }

    void theTwoProgramsLookDifferent()
    {
        const QImage orvane = ui::ProgramIcon(QStringLiteral("orvane")).pixmap(QSize(32, 32)).toImage();
        const QImage harkpost = ui::ProgramIcon(QStringLiteral("harkpost")).pixmap(QSize(32, 32)).toImage();
        QVERIFY(orvane != harkpost);
    }

    void unknownProgramHasNoIcon()
    {
        QVERIFY(ui::ProgramIcon(QStringLiteral("other")).isNull());
    }
};

// Pixmaps and the QWidget need a running application object, which this macro creates.
QTEST_MAIN(ProgramIconTest)
#include "ProgramIconTest.moc"
