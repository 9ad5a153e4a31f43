/*
 * Checks the agent's parsers and small helpers against tables of inputs, then a few of them
 * against real sockets, files and the kernel. Where a test has a partner ending in _data, Qt Test
 * runs the partner first and then the test once for each row, with QFETCH reading the columns by
 * name. The class has no fields, so tests pass nothing to one another. The one process-wide
 * setting a test changes is HOME, which it puts back before its checks can return early.
 */
#include "agent/PropertyList.h"
#include "files/BundleInfo.h"
#include "files/Credentials.h"
#include "reader/CardUid.h"
#include "service/Schedule.h"
#include "service/VersionNumber.h"
#include "signin/HttpRequest.h"
#include "signin/LoopbackPeer.h"
#include "signin/SignInForm.h"

#include <QFile>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <plist/plist.h>

#include <memory>
#include <unistd.h>

// Test columns are stored as Qt meta types, so these declarations let optionals pass through
// addColumn and QFETCH. They have to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(std::optional<uint>)
Q_DECLARE_METATYPE(std::optional<QString>)

// The agent's pure pieces, where a table reaches cases that are awkward to stage through a
// running agent.
class TestAgentUnits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An answer ends in a two-byte status word, and 9000 means success. The UID is whatever comes
    // before it: 04a1b2c39000 gives the four bytes 04A1B2C3.
    void uidFromReaderAnswer_data() {
        QTest::addColumn<QByteArray>("answer"); // hex
        QTest::addColumn<QString>("uid");       // empty: none
        QTest::newRow("4-byte UID") << QByteArray("04a1b2c39000") << QStringLiteral("04A1B2C3");
        QTest::newRow("7-byte UID") << QByteArray("04112233445566"
                                                  "9000")
                                    << QStringLiteral("04112233445566");
        QTest::newRow("command failed") << QByteArray("6300") << QString();
        QTest::newRow("not supported") << QByteArray("6a81") << QString();
        QTest::newRow("success without a UID") << QByteArray("9000") << QString();
        QTest::newRow("too short to hold a status word") << QByteArray("90") << QString();
        // The status decides, not the length: there are four bytes in front of 6300, but they must
        // not be taken for a UID.
        QTest::newRow("data before a failure word") << QByteArray("04a1b2c36300") << QString();
        QTest::newRow("nothing") << QByteArray() << QString();
    }

    void uidFromReaderAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, uid);
        // value_or turns "no UID" into an empty string, which is how the rows write it. The
        // comparison therefore cannot tell a missing UID from an empty one.
        QCOMPARE(CardUid::fromResponse(QByteArray::fromHex(answer)).value_or(QString()), uid);
    }

    void uidTypedByAPerson_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("uid");
        QTest::newRow("already clean") << QStringLiteral("04A1B2C3") << QStringLiteral("04A1B2C3");
        QTest::newRow("lower case with colons")
            << QStringLiteral("04:a1:b2:c3") << QStringLiteral("04A1B2C3");
        QTest::newRow("spaces and dashes") << QStringLiteral("04 a1-b2 c3") << QStringLiteral("04A1B2C3");
        // Three digits make one and a half bytes, so there is no whole number of bytes to return.
        QTest::newRow("odd number of digits") << QStringLiteral("ABC") << QString();
        QTest::newRow("not hex") << QStringLiteral("04G1") << QString();
        QTest::newRow("empty") << QString() << QString();
        // Nothing is left once the separators are dropped, so this ends like the empty text.
        QTest::newRow("separators only") << QStringLiteral(" : - ") << QString();
    }

    void uidTypedByAPerson() {
        QFETCH(QString, text);
        QFETCH(QString, uid);
        QCOMPARE(CardUid::normalised(text).value_or(QString()), uid);
    }

    // A request may arrive in any number of pieces; the parse must not depend on where they split.
    void requestInPieces_data() {
        // The body column is compared only for rows that end in Complete. In the other rows it is
        // just a filler.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("form post") << QByteArray(
                                          "POST /t HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\n\r\na=1&b=2")
                                   << int(HttpRequest::State::Complete) << QByteArray("a=1&b=2");
        QTest::newRow("get without body")
            << QByteArray("GET /t?x=1 HTTP/1.1\r\n\r\n") << int(HttpRequest::State::Complete) << QByteArray();
        // Nine bytes are announced and three arrive, so the parser has to go on waiting rather
        // than hand out a short body.
        QTest::newRow("body shorter than announced")
            << QByteArray("POST /t HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc")
            << int(HttpRequest::State::Incomplete) << QByteArray();
        // With a length of 2 the body stops at "ab", although another request follows in the same
        // bytes.
        QTest::newRow("bytes after the body are not part of it")
            << QByteArray("POST /t HTTP/1.1\r\nContent-Length: 2\r\n\r\nabGET / HTTP/1.1\r\n\r\n")
            << int(HttpRequest::State::Complete) << QByteArray("ab");
        QTest::newRow("negative length") << QByteArray("POST /t HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                         << int(HttpRequest::State::Failed) << QByteArray();
        QTest::newRow("length with a sign") << QByteArray("POST /t HTTP/1.1\r\nContent-Length: +1\r\n\r\na")
                                            << int(HttpRequest::State::Failed) << QByteArray();
        // leftJustified pads the header with 'a' until the head is exactly largestHead bytes long.
        // The blank line that ends the head is added by the rows and does not count towards the
        // limit: this head passes, and one more 'a' makes it fail.
        const QByteArray largestHead =
            QByteArray("GET /t HTTP/1.1\r\nX-Pad: ").leftJustified(HttpRequest::largestHead, 'a');
        QTest::newRow("head of the largest size") << largestHead + "\r\n\r\n"
                                                  << int(HttpRequest::State::Complete) << QByteArray();
        QTest::newRow("head one byte over the largest size")
            << largestHead + "a\r\n\r\n"
            << int(HttpRequest::State::Failed) << QByteArray();
    }

    void requestInPieces() {
        QFETCH(QByteArray, request);
        QFETCH(int, state);
        QFETCH(QByteArray, body);
        // The first size feeds the request whole. The small ones make the cuts fall inside line
        // endings, header names and the body, where a parser that looks at one piece at a time
        // would go wrong.
        for (qsizetype pieceSize : {request.size(), qsizetype(1), qsizetype(3), qsizetype(17)}) {
            HttpRequest parsed;
            // Feeding does not stop once the parser is done, so Complete and Failed must both
            // survive further bytes. mid() shortens the last piece when fewer bytes are left.
            for (qsizetype at = 0; at < request.size(); at += pieceSize)
                parsed.feed(request.mid(at, pieceSize));
            QCOMPARE(int(parsed.state()), state);
            if (parsed.state() == HttpRequest::State::Complete) {
                QCOMPARE(parsed.body(), body);
                // The path comes without its query, so "/t?x=1" also has to give "/t".
                QCOMPARE(parsed.path(), QByteArray("/t"));
            }
        }
    }

    void internetDateTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecsSinceEpoch"); // -1: not accepted
        QTest::newRow("UTC") << QStringLiteral("2030-01-02T03:04:05Z") << qint64(1893553445000);
        // The offset is subtracted to reach UTC: 05:04:05 at +02:00 is 03:04:05Z, the same instant
        // as in the row above.
        QTest::newRow("offset") << QStringLiteral("2030-01-02T05:04:05+02:00") << qint64(1893553445000);
        // Here the date changes as well: 22:04:05 on 1 January at -05:00 is 03:04:05Z on 2
        // January.
        QTest::newRow("negative offset")
            << QStringLiteral("2030-01-01T22:04:05-05:00") << qint64(1893553445000);
        QTest::newRow("milliseconds") << QStringLiteral("2030-01-02T03:04:05.250Z") << qint64(1893553445250);
        // The digits are a decimal fraction, not a count of milliseconds: .5 is 500 ms, not 5.
        QTest::newRow("one fraction digit")
            << QStringLiteral("2030-01-02T03:04:05.5Z") << qint64(1893553445500);
        // The result holds whole milliseconds, so .123456789 adds 123.
        QTest::newRow("nanoseconds") << QStringLiteral("2030-01-02T03:04:05.123456789Z")
                                     << qint64(1893553445123);
        // Without a zone the text does not name one instant, so it is refused rather than read as
        // local time.
        QTest::newRow("no zone") << QStringLiteral("2030-01-02T03:04:05") << qint64(-1);
        QTest::newRow("no seconds") << QStringLiteral("2030-01-02T03:04Z") << qint64(-1);
        QTest::newRow("offset without colon") << QStringLiteral("2030-01-02T03:04:05+0200") << qint64(-1);
        QTest::newRow("date only") << QStringLiteral("2030-01-02") << qint64(-1);
        // The shape is right but February has no 30th, so the date must be checked as well as the
        // pattern.
        QTest::newRow("impossible date") << QStringLiteral("2030-02-30T03:04:05Z") << qint64(-1);
        QTest::newRow("free text") << QStringLiteral("tomorrow at ten") << qint64(-1);
    }

    void internetDateTimes() {
        QFETCH(QString, text);
        QFETCH(qint64, msecsSinceEpoch);
        const auto parsed = Schedule::parseInternetDateTime(text);
        // A refused text is compared as -1. That is also a real time, one millisecond before the
        // epoch, so no row can use that instant as a valid result.
        QCOMPARE(parsed ? parsed->toMSecsSinceEpoch() : qint64(-1), msecsSinceEpoch);
    }

    void versionOrder_data() {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::newRow("patch") << QStringLiteral("1.0.0") << QStringLiteral("1.0.1");
        // As text "1.10" sorts before "1.9", but as numbers 10 comes after 9.
        QTest::newRow("numbers, not text") << QStringLiteral("1.9") << QStringLiteral("1.10");
        QTest::newRow("missing parts are zero") << QStringLiteral("1.2") << QStringLiteral("1.2.0.1");
        QTest::newRow("major wins") << QStringLiteral("1.99.99") << QStringLiteral("2");
    }

    void versionOrder() {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        const auto a = VersionNumber::parse(older);
        const auto b = VersionNumber::parse(newer);
        // Both texts must parse before the optionals are dereferenced below.
        QVERIFY(a && b);
        // Each pair is compared in both directions and for equality, so a mistake in just one of
        // the operators shows up.
        QVERIFY(*a < *b);
        QVERIFY(*b > *a);
        QVERIFY(!(*a == *b));
    }

    void versionsThatAreNotVersions() {
        // Four parts are accepted in the table above, but five are not. The last text is refused
        // although its value would fit a signed 32-bit integer, so the number of digits is limited
        // too. The text doubles as the failure message, since a plain loop has no row names.
        for (const char* text :
             {"", "1.", ".1", "1..2", "v1.2", "1.2-beta", "1.2.3.4.5", "1 .2", "1234567890"})
            QVERIFY2(!VersionNumber::parse(QLatin1String(text)), text);
        // Missing parts count as zero for equality too, not only for ordering.
        QVERIFY(*VersionNumber::parse(QStringLiteral("1.2")) ==
                *VersionNumber::parse(QStringLiteral("1.2.0")));
    }

    // Rows as the kernel prints them on a little-endian machine: 127.0.0.1 is 0100007F.
    void ownerOfALoopbackPeer_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<std::optional<uint>>("owner");
        // The columns that matter are the local address, the remote address, the state, the uid
        // and the inode. Ports are plain hexadecimal: 1F90 is 8080 and A1B2 is 41394.
        const QByteArray header =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   "
            "uid  timeout inode\n";
        // Our own end of the connection (local 127.0.0.1:8080, remote the peer's port A1B2).
        const QByteArray ours =
            "   0: 0100007F:1F90 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000     0 "
            "       0 101 1 0000000000000000 20 4 30 10 -1\n";
        // State 0A is a listening socket. It has the server's port, but its remote side is all
        // zeros.
        const QByteArray listening = "   1: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 "
                                     "00000000     0        0 100 1 0000000000000000 100 0 0 10 0\n";
        // Builds the same connection as seen from the other end: the peer's port is now in the
        // local column and 8080 in the remote one. Only this row carries the uid of the process
        // that connected.
        const auto peer = [](const char* state, const char* port, const char* uid) {
            return QByteArray("   2: 0100007F:") + port + " 0100007F:1F90 " + state +
                   " 00000000:00000000 00:00000000 00000000  " + uid +
                   "        0 102 1 0000000000000000 20 4\n";
        };
        const QByteArray header6 =
            "  sl  local_address                         remote_address                        st "
            "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
        // An IPv6 address is printed as four 32-bit words, each in the machine's byte order, so
        // the final 1 of ::1 appears as 01000000. The uid is fixed at 1001, unlike the 1000 of the
        // IPv4 rows.
        const auto peer6 = [](const char* address) {
            return QByteArray("   0: ") + address + ":A1B2 00000000000000000000000001000000:1F90 01 " +
                   "00000000:00000000 00:00000000 00000000  1001        0 103 1 0000000000000000 20 4\n";
        };
        const QString v4 = QStringLiteral("127.0.0.1");
        QTest::newRow("the peer's row, not our own end")
            << header + ours + listening + peer("01", "A1B2", "1000") << v4 << std::optional<uint>(1000);
        // State 08 is CLOSE_WAIT. The process still holds the socket then, so its owner still
        // counts.
        QTest::newRow("the peer that has closed its end")
            << header + peer("08", "A1B2", "1000") << v4 << std::optional<uint>(1000);
        // Our own row holds the same two ports the other way round and belongs to uid 0. Matching
        // it by mistake would name root as the peer.
        QTest::newRow("only our own end: the peer has gone")
            << header + ours + listening << v4 << std::optional<uint>();
        QTest::newRow("a peer on another port")
            << header + peer("01", "A1B3", "1000") << v4 << std::optional<uint>();
        // State 06 is TIME_WAIT, where the kernel prints uid 0 although no process holds the
        // socket any more.
        QTest::newRow("a row in TIME_WAIT belongs to no one")
            << header + peer("06", "A1B2", "0") << v4 << std::optional<uint>();
        // A closed socket the kernel keeps in FIN_WAIT2 shows as root's, with no inode.
        QTest::newRow("a row no process holds belongs to no one")
            << header + "   3: 0100007F:A1B2 0100007F:1F90 05 00000000:00000000 00:00000000 00000000     0 "
                        "       0 0 1 0000000000000000 20 4\n"
            << v4 << std::optional<uint>();
        // The first row has A1B2 only in its remote column, and the second has the right port at
        // 127.0.0.2. Both the address and the port of the local column must match, which leaves
        // the last row and uid 1000.
        QTest::newRow("the peer's row among many of the same port elsewhere")
            << header + peer("01", "A1B3", "1001").replace("0100007F:1F90", "0100007F:A1B2") +
                   "   4: 0200007F:A1B2 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1002 "
                   "       0 104 1 0000000000000000 20 4\n" +
                   peer("01", "A1B2", "1000")
            << v4 << std::optional<uint>(1000);
        QTest::newRow("IPv6 loopback") << header6 + peer6("00000000000000000000000001000000")
                                       << QStringLiteral("::1") << std::optional<uint>(1001);
        QTest::newRow("IPv4 peer of a dual-stack socket")
            << header6 + peer6("0000000000000000FFFF00000100007F") << v4 << std::optional<uint>(1001);
        // These rows have a bad address, missing columns, a uid that is not a number, and no
        // structure at all. Reading has to go on past them to reach the good row at the end.
        QTest::newRow("damaged rows are passed over")
            << header + "   9: zz:A1B2 0100007F:1F90 01 x x x 5\n   8: 0100007F:A1B2\n" +
                   "   7: 0100007F:A1B2 0100007F:1F90 01 0 0 0 notanumber\ngarbage\n" +
                   peer("01", "A1B2", "1000")
            << v4 << std::optional<uint>(1000);
        QTest::newRow("empty table") << QByteArray() << v4 << std::optional<uint>();
    }

    void ownerOfALoopbackPeer() {
        QFETCH(QByteArray, table);
        QFETCH(QString, peer);
        QFETCH(std::optional<uint>, owner);
        // The kernel prints each address word in its own byte order, so on a big-endian machine
        // the same rows would mean other addresses.
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the rows are written as a little-endian kernel prints them");
        const QHostAddress address(peer);
        // The server's address has to be of the same family as the peer's, so it is chosen from
        // the row's address.
        const QHostAddress server = address.protocol() == QAbstractSocket::IPv6Protocol
                                        ? QHostAddress(QHostAddress::LocalHostIPv6)
                                        : QHostAddress(QHostAddress::LocalHost);
        // The ports here are the A1B2 and 1F90 of the table's rows, the peer first and the server
        // second.
        QCOMPARE(LoopbackPeer::ownerInTable(table, {address, 0xA1B2}, {server, 8080}), owner);
    }

    // Against the kernel's own tables: a connection this process made is this user's.
    void ownerOfARealConnection() {
        QTcpServer server;
        // No port is given, so the system picks a free one, and the client asks the server for it.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Connecting does not block, so client and server can share this thread. The wait gives up
        // after five seconds.
        QVERIFY(server.waitForNewConnection(5000));
        // The server is the parent of this socket and would delete it too. Being declared after
        // the server, the pointer is destroyed first, which takes the socket off the server's list
        // of children.
        const std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QVERIFY(accepted);
        // Seen from the accepted socket, the peer is the client made above. It belongs to this
        // process, so the answer must be the effective user id.
        QCOMPARE(LoopbackPeer::owner({accepted->peerAddress(), accepted->peerPort()},
                                     {accepted->localAddress(), accepted->localPort()}),
                 std::optional<uint>(::geteuid()));
        // The next port up has no connection to this server, so nobody may be named. The cast is
        // needed because the sum is an int, which braces do not narrow to quint16.
        QCOMPARE(
            LoopbackPeer::owner({accepted->peerAddress(), static_cast<quint16>(accepted->peerPort() + 1)},
                                {accepted->localAddress(), accepted->localPort()}),
            std::optional<uint>());
    }

    // The kernel's own answer for one socket, each end of a real connection asked for alone.
    void kernelNamesTheOwnerOfOneSocket_data() {
        // The first column is a key that the test turns into a question for the kernel. The
        // expected kind travels as an int, which needs no meta type of its own.
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("kind");
        using Kind = LoopbackPeer::KernelAnswer::Kind;
        QTest::newRow("the peer's socket") << QStringLiteral("peer") << static_cast<int>(Kind::Owned);
        QTest::newRow("our own end of the connection")
            << QStringLiteral("ours") << static_cast<int>(Kind::Owned);
        QTest::newRow("a port with no socket")
            << QStringLiteral("nobody") << static_cast<int>(Kind::NotFound);
        // The socket exists and this process holds it, yet the answer is Ownerless rather than
        // Owned, so a listener cannot pass for the other end of a connection.
        QTest::newRow("the listener is no peer")
            << QStringLiteral("listener") << static_cast<int>(Kind::Ownerless);
        QTest::newRow("a peer on an IPv6 socket, mapped")
            << QStringLiteral("mapped") << static_cast<int>(Kind::Owned);
    }

    void kernelNamesTheOwnerOfOneSocket() {
        QFETCH(QString, asked);
        QFETCH(int, kind);
        using LoopbackPeer::Endpoint;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const Endpoint listening{QHostAddress(QHostAddress::LocalHost), server.serverPort()};
        // Asks about the listener first, as it is there before any connection is made. Its remote
        // side is the wildcard address with port 0. Unavailable at this point means that no row
        // could be answered, so the test is skipped rather than failed.
        if (LoopbackPeer::askKernel(listening, {QHostAddress(QHostAddress::AnyIPv4), 0}).kind ==
            LoopbackPeer::KernelAnswer::Kind::Unavailable)
            QSKIP("this kernel has no TCP socket diagnostics; the tables answer instead");
        QTcpSocket client;
        if (asked == QLatin1String("mapped"))
            client.connectToHost(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), server.serverPort());
        else
            client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(server.waitForNewConnection(5000));
        const std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QVERIFY(accepted);
        // Both ends are read from the accepted socket, so "theirs" is the client's end of the
        // connection and "ours" is the server's.
        const Endpoint theirs{accepted->peerAddress(), accepted->peerPort()};
        const Endpoint ours{accepted->localAddress(), accepted->localPort()};

        LoopbackPeer::KernelAnswer answer;
        // The first argument is the socket being asked about and the second is what it is
        // connected to. Swapping the two asks about the other end of the same connection.
        if (asked == QLatin1String("ours"))
            answer = LoopbackPeer::askKernel(ours, theirs);
        else if (asked == QLatin1String("nobody"))
            answer = LoopbackPeer::askKernel({theirs.address, static_cast<quint16>(theirs.port + 1)}, ours);
        else if (asked == QLatin1String("listener"))
            answer = LoopbackPeer::askKernel(listening, {QHostAddress(QHostAddress::AnyIPv4), 0});
        else
            answer = LoopbackPeer::askKernel(theirs, ours);
        QCOMPARE(static_cast<int>(answer.kind), kind);
        // The uid is compared only for Owned, the one kind where the rows expect an owner.
        if (answer.kind == LoopbackPeer::KernelAnswer::Kind::Owned)
            QCOMPARE(answer.uid, static_cast<uint>(::geteuid()));
        // What the sign-in page decides from it.
        if (asked == QLatin1String("peer") || asked == QLatin1String("mapped"))
            QCOMPARE(LoopbackPeer::owner(theirs, ours), std::optional<uint>(::geteuid()));
    }

    // A form reads back as the same fields once written again, whatever characters it holds.
    void signInFormReadsBackAsWritten_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("email");
        QTest::newRow("plain") << QByteArray("email=a%40b.c&name=Ada") << QStringLiteral("a@b.c");
        // In a form a bare plus stands for a space, and a real plus is written %2B: "a+b%2Bc"
        // reads as "a b+c".
        QTest::newRow("a plus is a space") << QByteArray("email=a+b%2Bc") << QStringLiteral("a b+c");
        // Found by fuzz_signin_http: a reader that drops a leading mark loses one on each pass.
        QTest::newRow("a byte order mark twice at the start")
            << QByteArray("email=%EF%BB%BF%EF%BB%BFt'-len%40x")
            << QString(QChar(0xFEFF)) + QChar(0xFEFF) + QStringLiteral("t'-len@x");
        QTest::newRow("one byte order mark")
            << QByteArray("email=%EF%BB%BFa%40b") << QString(QChar(0xFEFF)) + QStringLiteral("a@b");
        // The mark becomes part of the name, so this field is not "email". The form still parses,
        // with its address left empty.
        QTest::newRow("a byte order mark before the name makes another field")
            << QByteArray("%EF%BB%BFemail=a%40b") << QString();
    }

    void signInFormReadsBackAsWritten() {
        QFETCH(QByteArray, body);
        QFETCH(QString, email);
        const auto fields = SignInForm::parse(body);
        QVERIFY(fields);
        QCOMPARE(fields->email, email);
        // toPercentEncoding writes a space as %20 and a plus as %2B, so no bare plus reaches the
        // second parse to be read as a space.
        const auto encoded = [](const char* name, const QString& value) {
            return QByteArray(name) + '=' + value.toUtf8().toPercentEncoding();
        };
        // The second parse gets what the first one returned, not the original body. A reader that
        // drops or changes a character on each pass therefore gives two different results.
        const auto again = SignInForm::parse(
            encoded("email", fields->email) + '&' + encoded("name", fields->name) + '&' +
            encoded("organization", fields->organization) + '&' + encoded("event", fields->event));
        QVERIFY(again);
        QCOMPARE(again->email, fields->email);
        QCOMPARE(again->name, fields->name);
    }

    // The account a form makes is saved, and read back by the application, as it was made.
    void signInAccountReadsBackAsSaved_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("savedEmail");
        // An empty optional means that the account has no name at all, which is not the same as an
        // empty name.
        QTest::addColumn<std::optional<QString>>("savedName");
        const QChar mark(0xFEFF);
        QTest::newRow("plain") << QStringLiteral("a@b.c") << QStringLiteral("Ada") << QStringLiteral("a@b.c")
                               << std::optional<QString>(QStringLiteral("Ada"));
        // Found by fuzz_signin_http: the application's JSON reader drops a mark that starts a text.
        QTest::newRow("byte order marks before the address")
            << QString(mark) + mark + QStringLiteral("t'-len@x") << QString() << QStringLiteral("t'-len@x")
            << std::optional<QString>();
        // Without the mark only a line feed is left, which is no name, so none is saved.
        QTest::newRow("a name that is a byte order mark and a line feed")
            << QStringLiteral("a@b") << QString(mark) + u'\n' << QStringLiteral("a@b")
            << std::optional<QString>();
        // Marks are dropped from the middle of a text as well as from its start, so this becomes
        // "Ada".
        QTest::newRow("a mark inside a name")
            << QStringLiteral("a@b") << QStringLiteral("A") + mark + QStringLiteral("da")
            << QStringLiteral("a@b") << std::optional<QString>(QStringLiteral("Ada"));
    }

    void signInAccountReadsBackAsSaved() {
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, savedEmail);
        QFETCH(std::optional<QString>, savedName);
        // The last two form fields are left empty. validate() returns a variant, and get_if gives
        // a null pointer when it holds something other than an account, hence the check before
        // use.
        const auto checked = SignInForm::validate({email, name, {}, {}});
        const auto* account = std::get_if<Account>(&checked);
        QVERIFY(account);
        QCOMPARE(account->user_email, std::optional<QString>(savedEmail));
        QCOMPARE(account->user_name, savedName);
        QTemporaryDir home;
        // HOME is pointed at a temporary directory so that the test does not write to the real
        // home, and its old value is kept for later.
        const QByteArray previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        QString error;
        const bool written = Credentials::write(*account, &error);
        const auto saved = Credentials::read();
        // HOME goes back before the first check on the results. A failing check returns at once,
        // and later tests would otherwise run with a home directory that has been deleted.
        qputenv("HOME", previousHome);
        QVERIFY2(written, qPrintable(error));
        QVERIFY(saved);
        // What was read is compared with the account that was written, not with the form's input,
        // since validation may already have changed that.
        QCOMPARE(saved->user_email, account->user_email);
        QCOMPARE(saved->user_name, account->user_name);
    }

    // Installing an update rewrites Info.plist in the form it had, so every other key reads as
    // before: XML cannot hold a control character, which a binary list may have in a key.
    void versionSetInPlace_data() {
        QTest::addColumn<bool>("binary");
        QTest::newRow("XML") << false;
        QTest::newRow("binary, with a key XML cannot hold") << true;
    }

    void versionSetInPlace() {
        QFETCH(bool, binary);
        // Each value set in the dictionary then belongs to it, so freeing the root frees them all.
        plist_t root = plist_new_dict();
        plist_dict_set_item(root, "CFBundleShortVersionString", plist_new_string("1.0.0"));
        plist_dict_set_item(root, "CFBundleVersion", plist_new_string("1.0.0"));
        if (binary)
            plist_dict_set_item(root, "Note\x01", plist_new_string("kept"));
        char* bytes = nullptr;
        uint32_t length = 0;
        if (binary)
            plist_to_bin(root, &bytes, &length);
        else
            plist_to_xml(root, &bytes, &length);
        plist_free(root);
        // The length is passed because a binary list may contain zero bytes. QByteArray makes its
        // own copy here, so libplist's buffer can be freed straight after.
        const QByteArray before(bytes, static_cast<qsizetype>(length));
        free(bytes);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Info.plist"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
        // Closing flushes the bytes to disk. setVersion opens the file by its path and might
        // otherwise find it incomplete.
        file.close();
        QString error;
        QVERIFY2(BundleInfo::setVersion(path, QStringLiteral("1.2.0"), &error), qPrintable(error));

        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        // "bplist00" is how a binary list starts. Comparing with the flag checks both directions:
        // a binary list stays binary, and an XML one does not become binary.
        QCOMPARE(after.startsWith("bplist00"), binary);
        // Both version keys started as 1.0.0, and one call must set the two of them to 1.2.0.
        QCOMPARE(BundleInfo::shortVersion(path), std::optional<QString>(QStringLiteral("1.2.0")));
        QCOMPARE(PropertyList::stringForKey(after, "CFBundleVersion"),
                 std::optional<QString>(QStringLiteral("1.2.0")));
        if (binary)
            QCOMPARE(PropertyList::stringForKey(after, "Note\x01"),
                     std::optional<QString>(QStringLiteral("kept")));
    }

    // A list that libplist reads but writes into bytes it cannot read again, here a binary one
    // with a key that is not UTF-8, is refused and left as it was.
    void versionNotSetWhereItWouldNotReadBack() {
        const QByteArray before = QByteArray::fromHex(
            "62706c6973743030d401020304050606075f1012bdb9bd876e646c654964656e7469666965725f10"
            "1a434642756e646c6553686f727456657273696f6e537472696e675f100f434642756e646c655665"
            "7273696f925f10164c534d696e696d756d53797374656d56657273696f6e5f1014636f6d2e6b6976"
            "752e726669642d62726964676555312e322e305431332e3008112643556e858b0000000000000101"
            "000000000000000800000000000000000000000000000090");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Info.plist"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
        file.close();
        // Shows first that the list can be read, so the refusal below cannot come from a file that
        // was unreadable to begin with.
        QCOMPARE(BundleInfo::shortVersion(path), std::optional<QString>(QStringLiteral("1.2.0")));
        QString error;
        // The refusal must come with a message and leave the file identical byte for byte, so a
        // half-finished or reformatted write would fail here.
        QVERIFY(!BundleInfo::setVersion(path, QStringLiteral("1.3.0"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(BundleInfo::shortVersion(path), std::optional<QString>(QStringLiteral("1.2.0")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class, with its Q_OBJECT, is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAgentUnits)
#include "tst_agent_units.moc"
