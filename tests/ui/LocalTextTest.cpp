// Texts of the option files as the windows show them: bytes that are no
// UTF-8 are shown as the Windows-1252 characters they stand for.
#include "Controls.h"

#include <QtTest>

class LocalTextTest : public QObject {
    Q_OBJECT

private slots:
    void shownText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("-threads 2") << QStringLiteral("-threads 2");
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC") << QString::fromUtf8("café €");
        QTest::newRow("8-bit letter") << QByteArray("caf\xE9") << QString::fromUtf8("café");
        QTest::newRow("8-bit euro and quotes") << QByteArray("\x80 \x93x\x94") << QString::fromUtf8("€ “x”");
        // Windows-1252 has no character for 0x81, so the byte is expected as U+0081 rather than
        // dropped or replaced.
        QTest::newRow("byte unused in 1252") << QByteArray("a\x81") << QStringLiteral("a") + QChar(0x81);
        // The choice falls per sequence, not per text: the lone E9 becomes é, while C3 A9 still
        // decodes as UTF-8.
        QTest::newRow("8-bit beside UTF-8") << QByteArray("\xE9 caf\xC3\xA9") << QString::fromUtf8("é café");
        QTest::newRow("cut sequence at the end") << QByteArray("x\xE2\x82") << QString::fromUtf8("xâ‚");
        // C0 AF would be a two-byte form of "/", which UTF-8 forbids, so each byte is shown alone.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << QString::fromUtf8("À¯");
        // These bytes would decode to the surrogate U+D800, invalid in UTF-8; the last one, 80, is
        // the euro sign U+20AC.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << (QString(QChar(0xED)) + QChar(0xA0) + QChar(0x20AC));
    }

    void shownText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(ui::FromLocalShown(bytes.toStdString()), shown);
    }
};

QTEST_APPLESS_MAIN(LocalTextTest)
#include "LocalTextTest.moc"
