// A choice that can't be stored is told once per run, with the settings
// file and the system's reason.
#include "ChoiceStoreReport.h"

#include "ModalWatch.h"

#include <QMessageBox>
#include <QtTest>

#include <cerrno>
#include <cstring>

// Drives the report with made-up store results, so no settings file has to be unwritable for the
// failure to be tested.
class ChoiceStoreReportTest : public QObject {
    Q_OBJECT

private slots:
    // The "already told" mark outlives a single report, so it is cleared to give each test a fresh
    // run.
    void init() { ui::ForgetChoiceNotStoredReport(); }

    void toldOncePerRun()
    {
        registry::SetSettingsProduct("Harkpost");
        QWidget owner;
        owner.show();
        const registry::StoreResult stored{true, 0, {}, "/cfg/Kestrova/Harkpost.conf"};
        const registry::StoreResult denied{false, EROFS, std::strerror(EROFS), "/cfg/Kestrova/Harkpost.conf"};
        // A successful store shows no box and doesn't use up the one report.
        QVERIFY(!ui::ReportChoiceNotStored(&owner, stored, QStringLiteral("Lost.")));
        QVERIFY(!ui::ChoiceNotStoredReported());

        QList<testsupport::ShownMessage> boxes;
        {
            // Must exist before the call, which blocks in the modal box until this presses OK.
            // Leaving the scope fails the test if no box came.
            const testsupport::ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes));
            QVERIFY(ui::ReportChoiceNotStored(&owner, denied, QStringLiteral("Your choice applies until Harkpost ends.")));
        }
        QCOMPARE(boxes.size(), 1);
        const testsupport::ShownMessage seen = boxes[0];
        QCOMPARE(seen.title, QStringLiteral("Choice not stored"));
        // The caller's sentence comes first, then the file path, and then the error number and the
        // system's text filled into %1 and %2.
        QCOMPARE(seen.text, QStringLiteral("Your choice applies until Harkpost ends.\r\n\r\nThe settings file can't "
                                           "be written:\r\n/cfg/Kestrova/Harkpost.conf\r\n#%1: %2\r\n\r\n"
                                           "This is reported once while Harkpost runs.")
                                .arg(EROFS)
                                .arg(QString::fromLocal8Bit(std::strerror(EROFS))));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(ui::ChoiceNotStoredReported());

        // Later failures of the same run show nothing.
        QVERIFY(!ui::ReportChoiceNotStored(&owner, denied, QStringLiteral("Lost.")));
        // The false return alone wouldn't show that no box was left open.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(ChoiceStoreReportTest)
#include "ChoiceStoreReportTest.moc"
