// The modal-window helper every widget test answers its windows with: it
// answers the window itself, and a window that never comes or is left open
// fails the test instead of hanging it. The failing cases are run one by one
// by ctest, which looks for their failure messages (see CMakeLists.txt).

#include "ModalWatch.h"

#include <QMessageBox>
#include <QtTest>

using testsupport::ModalAnswer;

class ModalWatchTest : public QObject {
    Q_OBJECT

private slots:
    void answersTheWindowItself()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Sure?"), QStringLiteral("Really?"),
                        QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        const ModalAnswer<QMessageBox> answer(testsupport::PressButton(QMessageBox::Yes));
        QCOMPARE(box.exec(), int(QMessageBox::Yes));
        QCOMPARE(answer.Answered(), 1);
    }

    void answersSeveralInTurn()
    {
        const ModalAnswer<QMessageBox> answer(testsupport::PressButton(QMessageBox::Ok), testsupport::ModalOptions().Count(2));
        for (int i = 0; i < 2; ++i) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Note"), QString::number(i));
            QCOMPARE(box.exec(), int(QMessageBox::Ok));
        }
        QCOMPARE(answer.Answered(), 2);
    }

    void windowsNotRequiredMayNotCome()
    {
        const ModalAnswer<QMessageBox> answer(testsupport::PressButton(QMessageBox::Ok),
                                              testsupport::ModalOptions().Optional().ShowLimit(100));
        QTest::qWait(300);
        QCOMPARE(answer.Answered(), 0);
    }

    // Run on their own by ctest: each must fail with its message, and end.
    void aWindowThatNeverShowsFails()
    {
        const ModalAnswer<QMessageBox> answer(testsupport::PressButton(QMessageBox::Ok), testsupport::ModalOptions().ShowLimit(300));
        QTest::qWait(1000);
    }

    void aWindowLeftOpenIsClosedAndFails()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Note"), QStringLiteral("stays"));
        const ModalAnswer<QMessageBox> answer([](QMessageBox*) {}, testsupport::ModalOptions().CloseLimit(300));
        box.exec();
        QVERIFY(!box.isVisible());
    }
};

QTEST_MAIN(ModalWatchTest)
#include "ModalWatchTest.moc"
