// The virtual card through the real PC/SC stack: pcscd with vpcd's readers sees it arrive, reads
// its ATR and UID as any PC/SC client would, and sees it leave.

#include "CardProcess.h"
#include "PcscSession.h"

#include <QTest>

namespace {

constexpr int insertionTimeoutMs = 15000; // usually 0.2–0.5 s; generous for a loaded machine
// Also bounds the wait at the start of a test for a card left over from the one before.
constexpr int removalTimeoutMs = 15000;

// fromHex skips characters that are not hex digits, so a typo in a literal gives other bytes
// rather than an error.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

QStringList cardArguments(const QString& uid, quint16 port, const QStringList& more = {}) {
    return QStringList{QStringLiteral("--uid"), uid, QStringLiteral("--port"), QString::number(port)} + more;
}

} // namespace

// The tests share one PC/SC session and the same two readers. Each test that puts a card on
// therefore waits first until its reader is empty, and ends only once the reader has reported the
// card gone.
class TestPcscCard : public QObject {
    Q_OBJECT

    std::unique_ptr<PcscSession> m_pcsc;

    // Gives the full name of the reader behind a card port, or an empty string when none shows up
    // within 10 s. A port other than firstReaderPort counts as the second reader's.
    [[nodiscard]] QString readerFor(quint16 port) {
        const QString slot = port == firstReaderPort ? QStringLiteral("00 00") : QStringLiteral("00 01");
        return m_pcsc->waitForVirtualReader(slot, 10000).value_or(QString());
    }

private Q_SLOTS:
    void initTestCase() {
        if (const auto missing = privatePcscdMissing())
            QSKIP(qPrintable(*missing));
        // Opened only past the skip, so a machine without the private pcscd skips the tests
        // instead of failing them.
        m_pcsc = std::make_unique<PcscSession>();
        QVERIFY2(m_pcsc->isValid(),
                 qPrintable(QStringLiteral("no PC/SC service although KIVU_PCSCD_RUNNING=1: ") +
                            pcscError(m_pcsc->error())));
    }

    void listsBothVirtualReaders() {
        QVERIFY2(!readerFor(firstReaderPort).isEmpty(),
                 qPrintable(m_pcsc->readers().join(QStringLiteral(", "))));
        QVERIFY2(!readerFor(secondReaderPort).isEmpty(),
                 qPrintable(m_pcsc->readers().join(QStringLiteral(", "))));
        // readerFor asks by slot number only, so the full name is pinned here.
        QCOMPARE(readerFor(firstReaderPort), QStringLiteral("ACS ACR122U PICC Interface 00 00"));
    }

    void readsTheUidOfACardOnTheReader_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QByteArray>("atr");

        // The ATR follows the UID's length, not its value or the reader: both 4-byte rows expect
        // the same bytes. The 7-byte row has 03 in place of 01, which turns the final check byte
        // from 6A into 68.
        QTest::newRow("4-byte UID, first reader") << QStringLiteral("04A1B2C3") << firstReaderPort
                                                  << hex("3B8F8001804F0CA000000306030001000000006A");
        QTest::newRow("7-byte UID, first reader") << QStringLiteral("04112233445566") << firstReaderPort
                                                  << hex("3B8F8001804F0CA0000003060300030000000068");
        QTest::newRow("4-byte UID, second reader") << QStringLiteral("DEADBEEF") << secondReaderPort
                                                   << hex("3B8F8001804F0CA000000306030001000000006A");
    }

    void readsTheUidOfACardOnTheReader() {
        QFETCH(QString, uid);
        QFETCH(quint16, port);
        QFETCH(QByteArray, atr);

        const QString reader = readerFor(port);
        QVERIFY(!reader.isEmpty());
        // Without this wait, the previous row's card could pass for the new one below.
        QVERIFY2(m_pcsc->waitForCard(reader, false, removalTimeoutMs),
                 "a card from before is still on the reader");

        CardProcess card(cardArguments(uid, port));
        const auto inserted = m_pcsc->waitForCard(reader, true, insertionTimeoutMs);
        QVERIFY2(inserted, card.transcript().constData());
        QCOMPARE(inserted->atr, atr);
        QVERIFY(card.waitForLine(QStringLiteral("inserted"), 5000));

        // Get UID with Le 00. The answer is the UID followed by the status 9000, so 04A1B2C3 comes
        // back as 04A1B2C39000.
        const auto answer = m_pcsc->transmit(reader, hex("FFCA000000"));
        QVERIFY2(answer, qPrintable(pcscError(m_pcsc->error())));
        QCOMPARE(*answer, QByteArray::fromHex(uid.toLatin1()) + hex("9000"));
        QVERIFY(card.waitForLine(QStringLiteral("uid read"), 5000));

        // Two refusals with different status words: 6A81 for P1 = 01, 6D00 for an instruction the
        // card lacks. A failed transmit becomes an empty array, which matches neither.
        QCOMPARE(m_pcsc->transmit(reader, hex("FFCA010000")).value_or(QByteArray()), hex("6A81"));
        QCOMPARE(m_pcsc->transmit(reader, hex("00A4040007A0000000031010")).value_or(QByteArray()),
                 hex("6D00"));

        // The program's end and the reader's view are checked separately; the second check also
        // leaves the reader empty for the next row.
        QVERIFY2(card.remove(), card.transcript().constData());
        QVERIFY2(m_pcsc->waitForCard(reader, false, removalTimeoutMs), "the reader still sees the card");
    }

    void cardWithAHoldLeavesByItself() {
        const QString reader = readerFor(firstReaderPort);
        QVERIFY(m_pcsc->waitForCard(reader, false, removalTimeoutMs));
        CardProcess card(cardArguments(QStringLiteral("04A1B2C3"), firstReaderPort,
                                       {QStringLiteral("--hold-ms"), QStringLiteral("1000")}));
        QVERIFY2(m_pcsc->waitForCard(reader, true, insertionTimeoutMs), card.transcript().constData());
        // Nothing calls remove() here: the program has to end because its 1000 ms hold ran out.
        QVERIFY(card.waitForExit(15000));
        QVERIFY2(card.exitedCleanly(), card.transcript().constData());
        QVERIFY2(m_pcsc->waitForCard(reader, false, removalTimeoutMs), "the reader still sees the card");
    }

    // Each tap is its own arrival, with its own UID read, as a desk reader sees a badge held up
    // several times.
    void repeatedTapsArriveSeparately() {
        const QString reader = readerFor(firstReaderPort);
        QVERIFY(m_pcsc->waitForCard(reader, false, removalTimeoutMs));
        // Holds and gaps well above pcscd's polling (about 0.4 s), so no tap goes unseen.
        CardProcess card(
            cardArguments(QStringLiteral("04A1B2C3"), firstReaderPort,
                          {QStringLiteral("--taps"), QStringLiteral("2"), QStringLiteral("--hold-ms"),
                           QStringLiteral("1500"), QStringLiteral("--gap-ms"), QStringLiteral("1500")}));
        // Each round ends with the reader empty. Otherwise the second round could find the first
        // tap's card and count it twice.
        for (int tap = 1; tap <= 2; ++tap) {
            QVERIFY2(m_pcsc->waitForCard(reader, true, insertionTimeoutMs),
                     qPrintable(QStringLiteral("tap %1 unseen; ").arg(tap) +
                                QString::fromUtf8(card.transcript())));
            QCOMPARE(m_pcsc->transmit(reader, hex("FFCA000000")).value_or(QByteArray()), hex("04A1B2C39000"));
            QVERIFY2(m_pcsc->waitForCard(reader, false, removalTimeoutMs),
                     qPrintable(QStringLiteral("tap %1 did not end").arg(tap)));
        }
        QVERIFY(card.waitForExit(15000));
        QVERIFY2(card.exitedCleanly(), card.transcript().constData());
        // Counted after the program has exited, when no further line can come: one UID read for
        // each of the two taps.
        QCOMPARE(card.lineCount(QStringLiteral("uid read")), 2);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPcscCard)
#include "tst_pcsc_card.moc"
