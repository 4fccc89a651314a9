// A choice that can't be stored is told once per run, with the settings
// file and the system's reason.
#include "ChoiceStoreReport.h"

#include "ModalWatch.h"

#include <QMessageBox>
#include <QtTest>

#include <cerrno>
#include <cstring>

// Feeds hand-made store results to the report function and checks what its message box shows, so
// no settings are really written. One test function runs in order: a success that must stay
// silent, a first failure whose box is recorded and answered with OK, then a second failure that
// must open nothing. The steps share the report's told-once state, so their order matters.
class ChoiceStoreReportTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, so a report made by an earlier one can't
    // silence the next.
    void init() { ui::ForgetChoiceNotStoredReport(); }

    void toldOncePerRun()
    {
        registry::SetSettingsProduct("Harkpost");
        QWidget owner;
        owner.show();
#ifdef _WIN32
        // The settings are a registry key, which the message names.
        const std::string where = "HKEY_CURRENT_USER\\Software\\Kestrova\\Harkpost";
        const QString told = QStringLiteral("The registry key can't be written:\r\n"
                                            "HKEY_CURRENT_USER\\Software\\Kestrova\\Harkpost");
#else
        const std::string where = "/cfg/Kestrova/Harkpost.conf";
        const QString told = QStringLiteral("The settings file can't be written:\r\n/cfg/Kestrova/Harkpost.conf");
#endif
        const registry::StoreResult stored{true, 0, {}, where};
        const registry::StoreResult denied{false, EROFS, std::strerror(EROFS), where};
        // A success must not use up the single report, or the failure below would show no box.
        QVERIFY(!ui::ReportChoiceNotStored(&owner, stored, QStringLiteral("Lost.")));
        QVERIFY(!ui::ChoiceNotStoredReported());

        QList<testsupport::ShownMessage> boxes;
        {
            // Made before the call because its timer answers the box while the box's event loop
            // runs; leaving the scope without a box fails the test.
            const testsupport::ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes));
            QVERIFY(ui::ReportChoiceNotStored(&owner, denied, QStringLiteral("Your choice applies until Harkpost ends.")));
        }
        QCOMPARE(boxes.size(), 1);
        const testsupport::ShownMessage seen = boxes[0];
        QCOMPARE(seen.title, QStringLiteral("Choice not stored"));
        QCOMPARE(seen.text, QStringLiteral("Your choice applies until Harkpost ends.\r\n\r\n%1\r\n#%2: %3\r\n\r\n"
                                           "This is reported once while Harkpost runs.")
                                .arg(told)
                                .arg(EROFS)
                                .arg(QString::fromLocal8Bit(std::strerror(EROFS))));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(ui::ChoiceNotStoredReported());

        // Later failures of the same run show nothing.
        QVERIFY(!ui::ReportChoiceNotStored(&owner, denied, QStringLiteral("Lost.")));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(ChoiceStoreReportTest)
#include "ChoiceStoreReportTest.moc"
