// The virtual card on its own: its answers, vpcd's wire format, its command line, and the program
// against a reader played by the test. Needs no pcscd, so it runs everywhere.

#include "CardProcess.h"

#include "CardOptions.h"
#include "ContactlessCard.h"
#include "VpcdFrames.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

Bytes bytes(const QByteArray& data) {
    return Bytes(data.begin(), data.end());
}

// QByteArray copies the bytes here, so the result may outlive data.
QByteArray qbytes(const Bytes& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// The reader's side of vpcd's port, played by the test: a listening socket on the loopback
// address, one card connection at a time, messages framed as vpcd frames them.
class FakeReader {
public:
    // Port 0 lets the system pick a free port, so the test does not collide with a running vpcd. A
    // constructor cannot report failure; isListening() tells whether it worked.
    FakeReader() { m_server.listen(QHostAddress::LocalHost, 0); }

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // Takes the next card connection, at once if one is already queued, and makes it the one that
    // the other methods work on. False when none comes in time.
    [[nodiscard]] bool accept(int timeoutMs) {
        if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(timeoutMs))
            return false;
        // Deletes the socket of the previous connection, if there was one, so a test that taps
        // several times should be done with it before it calls accept() again.
        m_card.reset(m_server.nextPendingConnection());
        m_received.clear();
        return m_card != nullptr;
    }

    // Frames the payload, so 04 goes out as 00 01 04. QTcpSocket buffers writes, so
    // waitForBytesWritten is what pushes the bytes out. False without a card, on a short write or
    // when nothing could be sent within 5 s.
    bool send(const QByteArray& payload) {
        const QByteArray framed = qbytes(Vpcd::frame(bytes(payload)));
        return m_card && m_card->write(framed) == framed.size() && m_card->waitForBytesWritten(5000);
    }

    // Sends one byte at a time, so that the card has to put the message back together.
    bool sendInPieces(const QByteArray& payload) {
        const QByteArray framed = qbytes(Vpcd::frame(bytes(payload)));
        for (const char byte : framed) {
            // Waiting after each byte keeps Qt from gathering the whole frame into one write.
            if (!m_card || m_card->write(&byte, 1) != 1 || !m_card->waitForBytesWritten(5000))
                return false;
        }
        return true;
    }

    // The card's next answer; empty when none came (a card never answers with nothing).
    [[nodiscard]] QByteArray receive(int timeoutMs = 5000) {
        // One deadline covers the whole message, however many pieces it arrives in.
        const QDeadlineTimer deadline(timeoutMs);
        // Looks at what has already arrived before it waits. A single read may bring two answers;
        // the second stays in m_frames and the next call returns it without any new data coming
        // in.
        while (m_card) {
            m_frames.append(bytes(m_card->readAll()));
            if (const auto message = m_frames.next())
                return qbytes(*message);
            // waitForReadyRead also fails when the card closes the connection, so a lost card ends
            // the loop before the deadline.
            if (deadline.hasExpired() ||
                !m_card->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                break;
        }
        return {};
    }

    // True once the card has closed its end: it left the reader.
    [[nodiscard]] bool waitForCardToLeave(int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        // The state leaves ConnectedState once Qt notices that the other end has closed, which
        // happens inside waitForReadyRead below. With no card at all the loop is skipped and the
        // result is true.
        while (m_card && m_card->state() == QAbstractSocket::ConnectedState) {
            m_received += m_card->readAll();
            if (deadline.hasExpired())
                return false;
            // The remaining time can reach 0 after the check above, so at least 1 ms is waited.
            // The result is not needed: the loop's own tests of state and deadline decide.
            m_card->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        return true;
    }

    // abort() drops the connection at once, without the flush of pending data that an orderly
    // disconnect does. The server goes on listening.
    void hangUp() {
        if (m_card)
            m_card->abort();
    }

    void stopListening() { m_server.close(); }

private:
    QTcpServer m_server;
    // The socket is a child of m_server, so this member must stay declared after it. Members are
    // destroyed in reverse order: the socket goes first and takes itself off the server's list of
    // children. The other way round it would be deleted twice.
    std::unique_ptr<QTcpSocket> m_card;
    // Keeps incomplete messages, and complete ones not yet asked for, between calls of receive().
    Vpcd::FrameReader m_frames;
    QByteArray m_received;
};

// A port on which nothing listens, at least for now.
quint16 unusedPort() {
    // The system picks the port, and the probe frees it again when it goes out of scope on return.
    // The number is not reserved, so another process could still take it before the test uses it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QStringList cardArguments(const QString& uid, quint16 port, const QStringList& more = {}) {
    return QStringList{QStringLiteral("--uid"), uid, QStringLiteral("--port"), QString::number(port)} + more;
}

} // namespace

// The tests up to commandLine call the card's classes and the option parser directly, one input
// per row. Those from usageErrorExitsWithTwo on start the real program and look at its output, its
// exit code and, through a socket, its talk with the reader.
class TestVirtualCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void atrIsTheContactlessStorageCardPattern_data() {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<QByteArray>("atr");
        // The UID's length alone selects the ATR. The two rows differ in one byte, 01 against 03,
        // and in the check byte that follows from it: 6A xor 01 xor 03 is 68.
        QTest::newRow("4-byte UID: 1K storage badge")
            << hex("04A1B2C3") << hex("3B8F8001804F0CA000000306030001000000006A");
        QTest::newRow("7-byte UID: ultra-light badge")
            << hex("04112233445566") << hex("3B8F8001804F0CA0000003060300030000000068");
    }

    void atrIsTheContactlessStorageCardPattern() {
        QFETCH(QByteArray, uid);
        QFETCH(QByteArray, atr);
        const ContactlessCard card(bytes(uid));
        QCOMPARE(qbytes(card.atr()), atr);
        // The check byte makes the XOR of everything after TS zero.
        std::uint8_t check = 0;
        // Starts at 1 to leave out TS, the leading 3B. In the first row the bytes from 8F up to
        // the last but one XOR to 6A, and the final 6A brings that to 0. The loop runs over the
        // expected bytes, which the comparison above has shown to equal the card's.
        for (qsizetype i = 1; i < atr.size(); ++i)
            check ^= static_cast<std::uint8_t>(atr[i]);
        QCOMPARE(check, std::uint8_t{0});
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("answer");
        // The rows give plain string literals: QTest stores a const char* as a QString, which fits
        // this column.
        QTest::addColumn<QString>("note");
        // The card's state after the message. Each row starts with a new card, so false in the
        // APDU rows also shows that a card answers APDUs without having been powered on.
        QTest::addColumn<bool>("powered");

        const QByteArray uid = hex("04A1B2C3");
        // A message of exactly one byte is a control code. Power on, power off and reset must stay
        // without an answer: an unexpected one would be taken for the answer to the next APDU.
        QTest::newRow("power on: no answer")
            << uid << hex("01") << false << QByteArray() << "powered on" << true;
        QTest::newRow("power off: no answer")
            << uid << hex("00") << false << QByteArray() << "powered off" << false;
        QTest::newRow("reset: no answer, powered")
            << uid << hex("02") << false << QByteArray() << "reset" << true;
        QTest::newRow("ATR request: the ATR, unnoted")
            << uid << hex("04") << true << hex("3B8F8001804F0CA000000306030001000000006A") << "" << false;
        // A code the card does not know gets no answer either, only a note, with the code in it.
        QTest::newRow("unknown control code: ignored")
            << uid << hex("07") << false << QByteArray() << "ignored control code 7" << false;
        QTest::newRow("empty message: ignored")
            << uid << QByteArray() << false << QByteArray() << "ignored an empty message" << false;
        // Three forms of Le give the same answer: 00 for whatever length there is, no Le at all,
        // and the exact length 04.
        QTest::newRow("get UID, Le 00")
            << uid << hex("FFCA000000") << true << hex("04A1B2C39000") << "uid read" << false;
        QTest::newRow("get UID, no Le")
            << uid << hex("FFCA0000") << true << hex("04A1B2C39000") << "uid read" << false;
        QTest::newRow("get UID, Le matching the UID")
            << uid << hex("FFCA000004") << true << hex("04A1B2C39000") << "uid read" << false;
        // Le 02 is less than the four bytes of the UID. The card does not cut the UID short; it
        // answers 6C with the right length in the second byte, here 04.
        QTest::newRow("get UID, Le too short: 6C with the length")
            << uid << hex("FFCA000002") << true << hex("6C04") << "asked for the UID with Le 2" << false;
        QTest::newRow("get UID of a 7-byte badge") << hex("04112233445566") << hex("FFCA000000") << true
                                                   << hex("041122334455669000") << "uid read" << false;
        QTest::newRow("historical bytes: not on a type A storage card")
            << uid << hex("FFCA010000") << true << hex("6A81") << "refused FFCA010000 with 6A81" << false;
        QTest::newRow("get data with P2 set")
            << uid << hex("FFCA000100") << true << hex("6A81") << "refused FFCA000100 with 6A81" << false;
        // The sixth byte changes the meaning of the fifth: 01 is now the length of a body, and 00
        // is that body. Get UID takes none, so the card refuses.
        QTest::newRow("get data with a body")
            << uid << hex("FFCA00000100") << true << hex("6A81") << "refused FFCA00000100 with 6A81" << false;
        QTest::newRow("reader command it lacks: read binary")
            << uid << hex("FFB0000010") << true << hex("6D00") << "refused FFB0000010 with 6D00" << false;
        QTest::newRow("card command: select an application")
            << uid << hex("00A4040007A0000000031010") << true << hex("6D00")
            << "refused 00A4040007A0000000031010 with 6D00" << false;
        // Too short for the four-byte header of an APDU, yet longer than a control code, so it is
        // answered with an error and not ignored.
        QTest::newRow("two bytes: no APDU")
            << uid << hex("FFCA") << true << hex("6D00") << "refused FFCA with 6D00" << false;
    }

    void answers() {
        QFETCH(QByteArray, uid);
        QFETCH(QByteArray, message);
        QFETCH(bool, answered);
        QFETCH(QByteArray, answer);
        QFETCH(QString, note);
        QFETCH(bool, powered);

        ContactlessCard card(bytes(uid));
        const ContactlessCard::Reply reply = card.respond(bytes(message));
        // A failed QCOMPARE returns from the test, so the optional is dereferenced below only when
        // it holds an answer.
        QCOMPARE(reply.answer.has_value(), answered);
        if (answered)
            QCOMPARE(qbytes(*reply.answer), answer);
        QCOMPARE(QString::fromStdString(reply.note), note);
        QCOMPARE(card.powered(), powered);
    }

    void frames_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("messages");
        // Bytes the reader still holds after the last chunk, as pending() counts them.
        QTest::addColumn<qsizetype>("left");

        QTest::newRow("one message in one chunk") << QList{hex("000104")} << QList{hex("04")} << qsizetype{0};
        // Splits into 0001 with the payload 01, then 0005 with the payload FFCA000000. Both must
        // come out of a single append, in this order.
        QTest::newRow("two messages in one chunk")
            << QList{hex("0001010005FFCA000000")} << QList{hex("01"), hex("FFCA000000")} << qsizetype{0};
        QTest::newRow("split inside the length")
            << QList{hex("00"), hex("0104")} << QList{hex("04")} << qsizetype{0};
        QTest::newRow("split inside the payload")
            << QList{hex("0005FFCA"), hex("000000")} << QList{hex("FFCA000000")} << qsizetype{0};
        // The last 00 is the first half of the next length: one byte stays pending and no second
        // message appears.
        QTest::newRow("a message and the start of the next")
            << QList{hex("00010400")} << QList{hex("04")} << qsizetype{1};
        // Length 0 is a complete message with no payload. One empty entry is expected, which
        // differs from next() having nothing to give.
        QTest::newRow("an empty message") << QList{hex("0000")} << QList{QByteArray()} << qsizetype{0};
    }

    void frames() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(qsizetype, left);

        Vpcd::FrameReader reader;
        QList<QByteArray> seen;
        for (const QByteArray& chunk : chunks) {
            reader.append(bytes(chunk));
            // Drained after each chunk, since a chunk can complete several messages or none.
            while (const auto message = reader.next())
                seen.append(qbytes(*message));
        }
        QCOMPARE(seen, messages);
        QCOMPARE(static_cast<qsizetype>(reader.pending()), left);
    }

    void framesCarryABigEndianLength() {
        // 300 is 0x012C. Both length bytes are non-zero and differ, so a swapped order would show
        // as 2C 01. The frame is 302 bytes: two of length and 300 of payload.
        const Bytes apdu(300, 0xAB);
        const Bytes framed = Vpcd::frame(apdu);
        QCOMPARE(framed.size(), std::size_t{302});
        QCOMPARE(framed[0], std::uint8_t{0x01});
        QCOMPARE(framed[1], std::uint8_t{0x2C});
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("holdMs"); // -1: until stopped
        QTest::addColumn<int>("taps");

        const QString none;
        // Pins the defaults: port 35963, no hold, one tap. The UID is given in lower case to show
        // that both cases are read.
        QTest::newRow("UID only: defaults")
            << QStringList{QStringLiteral("--uid"), QStringLiteral("04a1b2c3")} << none << hex("04A1B2C3")
            << 35963 << -1 << 1;
        // Covers colons between the bytes, and both ways to give a value: after an equals sign and
        // as the next argument.
        QTest::newRow("7-byte UID with colons, second reader")
            << QStringList{QStringLiteral("--uid=04:11:22:33:44:55:66"), QStringLiteral("--port"),
                           QStringLiteral("35964")}
            << none << hex("04112233445566") << 35964 << -1 << 1;
        // The gap has no column of its own, so this row shows only that the option is accepted.
        QTest::newRow("taps with a hold")
            << QStringList{QStringLiteral("--uid"),       QStringLiteral("DEADBEEF"),
                           QStringLiteral("--taps"),      QStringLiteral("3"),
                           QStringLiteral("--hold-ms"),   QStringLiteral("800"),
                           QStringLiteral("--gap-ms=100")}
            << none << hex("DEADBEEF") << 35963 << 800 << 3;
        // In this row and those below, the last four columns are fillers: commandLine() returns
        // after checking the message and does not compare them.
        QTest::newRow("no UID") << QStringList{QStringLiteral("--port"), QStringLiteral("1")}
                                << QStringLiteral("--uid is required") << QByteArray() << 0 << 0 << 0;
        QTest::newRow("5-byte UID") << QStringList{QStringLiteral("--uid"), QStringLiteral("0102030405")}
                                    << QStringLiteral("--uid takes 4 or 7 bytes") << QByteArray() << 0 << 0
                                    << 0;
        // Seven digits make three and a half bytes. They must be refused, not padded or cut to a
        // whole number.
        QTest::newRow("odd number of digits")
            << QStringList{QStringLiteral("--uid"), QStringLiteral("04A1B2C")}
            << QStringLiteral("--uid takes 4 or 7 bytes") << QByteArray() << 0 << 0 << 0;
        QTest::newRow("not hex") << QStringList{QStringLiteral("--uid"), QStringLiteral("04A1B2CG")}
                                 << QStringLiteral("--uid takes 4 or 7 bytes") << QByteArray() << 0 << 0 << 0;
        // Cut down to 16 bits, 70000 would become 4464, a valid port, so the range has to be
        // checked before the value is narrowed.
        QTest::newRow("port out of range")
            << QStringList{QStringLiteral("--uid"), QStringLiteral("04A1B2C3"), QStringLiteral("--port"),
                           QStringLiteral("70000")}
            << QStringLiteral("--port takes a whole number from 1 to 65535") << QByteArray() << 0 << 0 << 0;
        // The -5 is taken as the value of --hold-ms and refused as such, not reported as an
        // unknown argument.
        QTest::newRow("negative hold")
            << QStringList{QStringLiteral("--uid"), QStringLiteral("04A1B2C3"), QStringLiteral("--hold-ms"),
                           QStringLiteral("-5")}
            << QStringLiteral("--hold-ms takes a whole number") << QByteArray() << 0 << 0 << 0;
        // Without a hold the card stays until it is stopped, so a second tap would never get its
        // turn.
        QTest::newRow("several taps without a hold")
            << QStringList{QStringLiteral("--uid"), QStringLiteral("04A1B2C3"), QStringLiteral("--taps"),
                           QStringLiteral("2")}
            << QStringLiteral("--taps above 1 needs --hold-ms") << QByteArray() << 0 << 0 << 0;
        QTest::newRow("value missing")
            << QStringList{QStringLiteral("--uid")} << QStringLiteral("--uid needs a value") << QByteArray()
            << 0 << 0 << 0;
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--uid"), QStringLiteral("04A1B2C3"), QStringLiteral("--atr")}
            << QStringLiteral("unknown argument --atr") << QByteArray() << 0 << 0 << 0;
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(QByteArray, uid);
        QFETCH(int, port);
        QFETCH(int, holdMs);
        QFETCH(int, taps);

        // The views point into these strings, so storage must outlive them. They are made only
        // after the last push_back, because a growing vector moves its strings and would leave
        // earlier views dangling.
        std::vector<std::string> storage;
        for (const QString& argument : arguments)
            storage.push_back(argument.toStdString());
        const std::vector<std::string_view> views(storage.begin(), storage.end());
        const CommandLine parsed = parseCardOptions(views);
        if (!error.isEmpty()) {
            // get_if gives null when the arguments were accepted, so the QVERIFY below catches a
            // bad command line that got through.
            const auto* usage = std::get_if<UsageError>(&parsed);
            QVERIFY(usage);
            // Only the start is compared, which leaves the message free to go on after it.
            QVERIFY2(QString::fromStdString(usage->message).startsWith(error), usage->message.c_str());
            return;
        }
        const auto* options = std::get_if<CardOptions>(&parsed);
        QVERIFY(options);
        QCOMPARE(qbytes(options->uid), uid);
        QCOMPARE(static_cast<int>(options->port), port);
        // A missing hold is compared as -1, the value the rows use for a card that stays until
        // stopped.
        QCOMPARE(options->hold ? static_cast<int>(options->hold->count()) : -1, holdMs);
        QCOMPARE(options->taps, taps);
    }

    // The program itself, with the test as the reader.

    void usageErrorExitsWithTwo() {
        // Exit code 2 stands for a bad command line; the tests below expect 1 when the reader is
        // missing or goes away.
        CardProcess card({QStringLiteral("--uid"), QStringLiteral("123")});
        QVERIFY(card.waitForExit(5000));
        QCOMPARE(card.exitCode(), 2);
        QVERIFY2(card.errors().contains("--uid takes 4 or 7 bytes"), card.errors().constData());
    }

    void speaksVpcd() {
        FakeReader reader;
        QVERIFY(reader.isListening());
        CardProcess card(cardArguments(QStringLiteral("04A1B2C3"), reader.port()));
        QVERIFY2(reader.accept(10000), card.transcript().constData());
        // The connection alone gives only this line; "inserted" is awaited after the reader has
        // sent its first message.
        QVERIFY(card.waitForLine(QStringLiteral("connected 127.0.0.1:%1").arg(reader.port()), 5000));

        QVERIFY(reader.send(hex("04")));
        QCOMPARE(reader.receive(), hex("3B8F8001804F0CA000000306030001000000006A"));
        QVERIFY(card.waitForLine(QStringLiteral("inserted"), 5000));
        // Power on has no answer, so none is awaited. If the card did send one, the next receive()
        // would return it in place of the UID and the comparison would fail.
        QVERIFY(reader.send(hex("01")));
        QVERIFY(reader.send(hex("FFCA000000")));
        QCOMPARE(reader.receive(), hex("04A1B2C39000"));
        // The command arrives byte by byte, so the program must keep a partial length and a
        // partial payload between reads.
        QVERIFY(reader.sendInPieces(hex("FFB0000010")));
        QCOMPARE(reader.receive(), hex("6D00"));
        QVERIFY(card.waitForLine(QStringLiteral("refused FFB0000010 with 6D00"), 5000));

        // Until told otherwise the badge stays; SIGTERM lifts it off and is a clean end.
        QVERIFY(card.isRunning());
        QVERIFY2(card.remove(), card.transcript().constData());
        QVERIFY(reader.waitForCardToLeave(5000));
        // The whole output is compared, so an extra, missing or misplaced line fails. The ATR
        // request leaves no line of its own. The parentheses keep the macro from splitting the
        // braced list at its commas.
        QCOMPARE(
            card.lines(),
            (QStringList{QStringLiteral("connected 127.0.0.1:%1").arg(reader.port()),
                         QStringLiteral("inserted"), QStringLiteral("powered on"), QStringLiteral("uid read"),
                         QStringLiteral("refused FFB0000010 with 6D00"), QStringLiteral("removed")}));
    }

    // The hold counts from the reader's first word to the card, not from the connection.
    void leavesAfterItsHold() {
        FakeReader reader;
        CardProcess card(cardArguments(QStringLiteral("04A1B2C3"), reader.port(),
                                       {QStringLiteral("--hold-ms"), QStringLiteral("100")}));
        QVERIFY2(reader.accept(10000), card.transcript().constData());
        QVERIFY(card.waitForLine(QStringLiteral("connected 127.0.0.1:%1").arg(reader.port()), 5000));
        // The program has already reported its connection, so a count of 0 means that connecting
        // does not count as insertion. The request sent next is what starts the 100 ms hold.
        QCOMPARE(card.lineCount(QStringLiteral("inserted")), 0);
        QVERIFY(reader.send(hex("04")));
        QVERIFY(!reader.receive().isEmpty());
        QVERIFY(reader.waitForCardToLeave(10000));
        QVERIFY(card.waitForExit(10000));
        QVERIFY2(card.exitedCleanly(), card.transcript().constData());
        QCOMPARE(card.lines().last(), QStringLiteral("removed"));
    }

    void tapsRepeatedly() {
        FakeReader reader;
        CardProcess card(
            cardArguments(QStringLiteral("04A1B2C3"), reader.port(),
                          {QStringLiteral("--taps"), QStringLiteral("3"), QStringLiteral("--hold-ms"),
                           QStringLiteral("20"), QStringLiteral("--gap-ms"), QStringLiteral("20")}));
        // Each tap is a connection of its own, so every round accepts anew, and waits for the old
        // connection to close before the next accept() replaces it.
        for (int tap = 1; tap <= 3; ++tap) {
            QVERIFY2(reader.accept(10000), qPrintable(QStringLiteral("tap %1 never came").arg(tap)));
            QVERIFY(reader.send(hex("04")));
            QVERIFY(!reader.receive().isEmpty());
            QVERIFY(reader.send(hex("FFCA000000")));
            QCOMPARE(reader.receive(), hex("04A1B2C39000"));
            QVERIFY(reader.waitForCardToLeave(10000));
        }
        QVERIFY(card.waitForExit(10000));
        QVERIFY2(card.exitedCleanly(), card.transcript().constData());
        // Counted after the exit, so the output is complete: three of each line means no tap was
        // lost, doubled or left without its removal.
        QCOMPARE(card.lineCount(QStringLiteral("inserted")), 3);
        QCOMPARE(card.lineCount(QStringLiteral("uid read")), 3);
        QCOMPARE(card.lineCount(QStringLiteral("removed")), 3);
    }

    // pcscd stopping closes the reader's end: the badge did not leave as asked.
    void readerGoingAwayIsAFailure() {
        FakeReader reader;
        CardProcess card(cardArguments(QStringLiteral("04A1B2C3"), reader.port()));
        QVERIFY(reader.accept(10000));
        QVERIFY(reader.send(hex("04")));
        QVERIFY(!reader.receive().isEmpty());
        // Hangs up only after an answered request, so the card loses a reader it was already on; a
        // card that finds no reader at all is tested further down.
        reader.hangUp();
        QVERIFY(card.waitForExit(10000));
        QCOMPARE(card.exitCode(), 1);
        QVERIFY2(card.errors().contains("closed the connection"), card.errors().constData());
    }

    // A card started before pcscd has its reader up keeps trying, and gets there.
    void waitsForTheReader() {
        const quint16 port = unusedPort();
        CardProcess card(cardArguments(QStringLiteral("04A1B2C3"), port));
        // The reader must open only after the program has found the port closed. Without this wait
        // the first attempt might succeed and the retry would go untested.
        QVERIFY2(card.waitForLine(QStringLiteral("waiting"), 10000), card.transcript().constData());
        QTcpServer late;
        QVERIFY(late.listen(QHostAddress::LocalHost, port));
        QVERIFY2(late.waitForNewConnection(10000), card.transcript().constData());
        QVERIFY(card.waitForLine(QStringLiteral("connected 127.0.0.1:%1").arg(port), 5000));
        // The late reader accepts the connection but sends nothing, so the card is stopped before
        // it was ever inserted. That too must be a clean end.
        QVERIFY2(card.remove(), card.transcript().constData());
    }

    void noReaderIsAFailureAfterTheWait() {
        // --wait-ms limits how long the program keeps trying; 200 ms keeps the test short. The
        // error must name the command that starts the reader.
        CardProcess card(cardArguments(QStringLiteral("04A1B2C3"), unusedPort(),
                                       {QStringLiteral("--wait-ms"), QStringLiteral("200")}));
        QVERIFY(card.waitForExit(10000));
        QCOMPARE(card.exitCode(), 1);
        QVERIFY2(card.errors().contains("scripts/pcscd.sh start"), card.errors().constData());
    }

    void stopWhileWaitingIsClean() {
        // A wait of 60 s is far longer than the test takes, so the program ends because it was
        // stopped and not because it gave up, which would be exit code 1.
        CardProcess card(cardArguments(QStringLiteral("04A1B2C3"), unusedPort(),
                                       {QStringLiteral("--wait-ms"), QStringLiteral("60000")}));
        QVERIFY2(card.waitForLine(QStringLiteral("waiting"), 10000), card.transcript().constData());
        QVERIFY2(card.remove(), card.transcript().constData());
    }
};

QTEST_GUILESS_MAIN(TestVirtualCard)
#include "tst_virtual_card.moc"
