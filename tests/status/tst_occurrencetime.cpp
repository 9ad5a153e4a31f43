#include "status/OccurrenceTime.h"

#include <QScopeGuard>
#include <QTest>

// Fixed locale and zone: English, one hour ahead of UTC; "now" is Tue 5 Mar 2024, 12:00 there.
class TestOccurrenceTime : public QObject {
    Q_OBJECT

    const QLocale m_locale{QLocale::English, QLocale::UnitedStates};
    const QTimeZone m_zone{3600};
    const QDateTime m_now{QDate(2024, 3, 5), QTime(11, 0), QTimeZone::utc()};

private Q_SLOTS:
    void clock_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("today, Z") << QStringLiteral("2024-03-05T14:05:00Z") << QStringLiteral("3:05 PM");
        QTest::newRow("today, with fraction")
            << QStringLiteral("2024-03-05T14:05:00.123Z") << QStringLiteral("3:05 PM");
        QTest::newRow("today, long fraction")
            << QStringLiteral("2024-03-05T14:05:00.123456Z") << QStringLiteral("3:05 PM");
        QTest::newRow("today, by offset")
            << QStringLiteral("2024-03-05T09:30:00-05:00") << QStringLiteral("3:30 PM");
        QTest::newRow("morning") << QStringLiteral("2024-03-05T08:07:00+01:00") << QStringLiteral("8:07 AM");
        QTest::newRow("yesterday") << QStringLiteral("2024-03-04T14:05:00Z")
                                   << QStringLiteral("Mon 4 Mar, 3:05 PM");
        QTest::newRow("tomorrow") << QStringLiteral("2024-03-06T14:05:00Z")
                                  << QStringLiteral("Wed 6 Mar, 3:05 PM");
        QTest::newRow("UTC date differs from local date")
            << QStringLiteral("2024-03-05T23:30:00Z") << QStringLiteral("Wed 6 Mar, 12:30 AM");
        QTest::newRow("bare date unchanged") << QStringLiteral("2024-03-05") << QStringLiteral("2024-03-05");
        QTest::newRow("final line feed unchanged")
            << QStringLiteral("2024-03-05T14:05:00Z\n") << QStringLiteral("2024-03-05T14:05:00Z\n");
        QTest::newRow("no zone unchanged")
            << QStringLiteral("2024-03-05T14:05:00") << QStringLiteral("2024-03-05T14:05:00");
        QTest::newRow("offset without colon unchanged")
            << QStringLiteral("2024-03-05T14:05:00+0100") << QStringLiteral("2024-03-05T14:05:00+0100");
        QTest::newRow("no seconds unchanged")
            << QStringLiteral("2024-03-05T14:05Z") << QStringLiteral("2024-03-05T14:05Z");
        QTest::newRow("impossible date unchanged")
            << QStringLiteral("2024-02-30T14:05:00Z") << QStringLiteral("2024-02-30T14:05:00Z");
        QTest::newRow("space instead of T unchanged")
            << QStringLiteral("2024-03-05 14:05:00Z") << QStringLiteral("2024-03-05 14:05:00Z");
        QTest::newRow("free text unchanged") << QStringLiteral("soon") << QStringLiteral("soon");
        QTest::newRow("empty unchanged") << QString() << QString();
    }

    void clock() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(OccurrenceTime::clock(text, m_now, m_locale, m_zone), shown);
    }

    void markerKeepsTheLocalesOwnLetterCase() {
        const QLocale spanish(QLocale::Spanish, QLocale::Spain);
        const QString shown =
            OccurrenceTime::clock(QStringLiteral("2024-03-05T14:05:00Z"), m_now, spanish, m_zone);
        QVERIFY2(shown.endsWith(spanish.pmText()), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("3:05")));
    }

    // The form used by the window reads the system's zone as it is at the time of the call.
    void systemZoneIsFollowed_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("nine hours ahead") << QByteArray("Asia/Tokyo");
        QTest::newRow("eight hours behind") << QByteArray("America/Los_Angeles");
        QTest::newRow("a half-hour offset") << QByteArray("Asia/Kolkata");
    }

    void systemZoneIsFollowed() {
        QFETCH(QByteArray, zone);
        const QByteArray before = qgetenv("TZ");
        const auto restore =
            qScopeGuard([&before] { before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before); });
        qputenv("TZ", zone);
        const QString text = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const QString expected =
            OccurrenceTime::clock(text, QDateTime::currentDateTimeUtc(), QLocale(), QTimeZone(zone));
        QCOMPARE(OccurrenceTime::clock(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestOccurrenceTime)
#include "tst_occurrencetime.moc"
