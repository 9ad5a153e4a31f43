#include "CardUid.h"
#include "HttpRequest.h"
#include "Schedule.h"
#include "VersionNumber.h"

#include <QTest>

// The agent's pure pieces, where a table reaches cases that are awkward to stage through a
// running agent.
class TestAgentUnits : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("data before a failure word") << QByteArray("04a1b2c36300") << QString();
        QTest::newRow("nothing") << QByteArray() << QString();
    }

    void uidFromReaderAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, uid);
        QCOMPARE(CardUid::fromResponse(QByteArray::fromHex(answer)).value_or(QString()), uid);
    }

    void uidTypedByAPerson_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("uid");
        QTest::newRow("already clean") << QStringLiteral("04A1B2C3") << QStringLiteral("04A1B2C3");
        QTest::newRow("lower case with colons")
            << QStringLiteral("04:a1:b2:c3") << QStringLiteral("04A1B2C3");
        QTest::newRow("spaces and dashes") << QStringLiteral("04 a1-b2 c3") << QStringLiteral("04A1B2C3");
        QTest::newRow("odd number of digits") << QStringLiteral("ABC") << QString();
        QTest::newRow("not hex") << QStringLiteral("04G1") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("separators only") << QStringLiteral(" : - ") << QString();
    }

    void uidTypedByAPerson() {
        QFETCH(QString, text);
        QFETCH(QString, uid);
        QCOMPARE(CardUid::normalised(text).value_or(QString()), uid);
    }

    // A request may arrive in any number of pieces; the parse must not depend on where they split.
    void requestInPieces_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("form post") << QByteArray(
                                          "POST /t HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\n\r\na=1&b=2")
                                   << int(HttpRequest::State::Complete) << QByteArray("a=1&b=2");
        QTest::newRow("get without body")
            << QByteArray("GET /t?x=1 HTTP/1.1\r\n\r\n") << int(HttpRequest::State::Complete) << QByteArray();
        QTest::newRow("body shorter than announced")
            << QByteArray("POST /t HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc")
            << int(HttpRequest::State::Incomplete) << QByteArray();
        QTest::newRow("bytes after the body are not part of it")
            << QByteArray("POST /t HTTP/1.1\r\nContent-Length: 2\r\n\r\nabGET / HTTP/1.1\r\n\r\n")
            << int(HttpRequest::State::Complete) << QByteArray("ab");
        QTest::newRow("negative length") << QByteArray("POST /t HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                         << int(HttpRequest::State::Failed) << QByteArray();
        QTest::newRow("length with a sign") << QByteArray("POST /t HTTP/1.1\r\nContent-Length: +1\r\n\r\na")
                                            << int(HttpRequest::State::Failed) << QByteArray();
    }

    void requestInPieces() {
        QFETCH(QByteArray, request);
        QFETCH(int, state);
        QFETCH(QByteArray, body);
        for (qsizetype pieceSize : {request.size(), qsizetype(1), qsizetype(3), qsizetype(17)}) {
            HttpRequest parsed;
            for (qsizetype at = 0; at < request.size(); at += pieceSize)
                parsed.feed(request.mid(at, pieceSize));
            QCOMPARE(int(parsed.state()), state);
            if (parsed.state() == HttpRequest::State::Complete) {
                QCOMPARE(parsed.body(), body);
                QCOMPARE(parsed.path(), QByteArray("/t"));
            }
        }
    }

    void internetDateTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecsSinceEpoch"); // -1: not accepted
        QTest::newRow("UTC") << QStringLiteral("2030-01-02T03:04:05Z") << qint64(1893553445000);
        QTest::newRow("offset") << QStringLiteral("2030-01-02T05:04:05+02:00") << qint64(1893553445000);
        QTest::newRow("negative offset")
            << QStringLiteral("2030-01-01T22:04:05-05:00") << qint64(1893553445000);
        QTest::newRow("milliseconds") << QStringLiteral("2030-01-02T03:04:05.250Z") << qint64(1893553445250);
        QTest::newRow("one fraction digit")
            << QStringLiteral("2030-01-02T03:04:05.5Z") << qint64(1893553445500);
        QTest::newRow("nanoseconds") << QStringLiteral("2030-01-02T03:04:05.123456789Z")
                                     << qint64(1893553445123);
        QTest::newRow("no zone") << QStringLiteral("2030-01-02T03:04:05") << qint64(-1);
        QTest::newRow("no seconds") << QStringLiteral("2030-01-02T03:04Z") << qint64(-1);
        QTest::newRow("offset without colon") << QStringLiteral("2030-01-02T03:04:05+0200") << qint64(-1);
        QTest::newRow("date only") << QStringLiteral("2030-01-02") << qint64(-1);
        QTest::newRow("impossible date") << QStringLiteral("2030-02-30T03:04:05Z") << qint64(-1);
        QTest::newRow("free text") << QStringLiteral("tomorrow at ten") << qint64(-1);
    }

    void internetDateTimes() {
        QFETCH(QString, text);
        QFETCH(qint64, msecsSinceEpoch);
        const auto parsed = Schedule::parseInternetDateTime(text);
        QCOMPARE(parsed ? parsed->toMSecsSinceEpoch() : qint64(-1), msecsSinceEpoch);
    }

    void versionOrder_data() {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::newRow("patch") << QStringLiteral("1.0.0") << QStringLiteral("1.0.1");
        QTest::newRow("numbers, not text") << QStringLiteral("1.9") << QStringLiteral("1.10");
        QTest::newRow("missing parts are zero") << QStringLiteral("1.2") << QStringLiteral("1.2.0.1");
        QTest::newRow("major wins") << QStringLiteral("1.99.99") << QStringLiteral("2");
    }

    void versionOrder() {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        const auto a = VersionNumber::parse(older);
        const auto b = VersionNumber::parse(newer);
        QVERIFY(a && b);
        QVERIFY(*a < *b);
        QVERIFY(*b > *a);
        QVERIFY(!(*a == *b));
    }

    void versionsThatAreNotVersions() {
        for (const char* text :
             {"", "1.", ".1", "1..2", "v1.2", "1.2-beta", "1.2.3.4.5", "1 .2", "1234567890"})
            QVERIFY2(!VersionNumber::parse(QLatin1String(text)), text);
        QVERIFY(*VersionNumber::parse(QStringLiteral("1.2")) ==
                *VersionNumber::parse(QStringLiteral("1.2.0")));
    }
};

QTEST_GUILESS_MAIN(TestAgentUnits)
#include "tst_agent_units.moc"
