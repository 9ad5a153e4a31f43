/*
 * Checks the reading of internet date-times and their display as short clock text. The clock tests
 * pass in the present time, locale and zone, so their results do not depend on the machine, while
 * the parsing tests compare exact milliseconds. Text that cannot be read comes back unchanged from
 * clock and as no value from the parser. The last test changes the process's TZ variable to prove
 * that the form taking just the text follows the system zone, and puts the variable back after
 * each row.
 */
#include "status/OccurrenceTime.h"

#include <QScopeGuard>
#include <QTest>

// Fixed locale and zone: English, one hour ahead of UTC; "now" is Tue 5 Mar 2024, 12:00 there.
class TestOccurrenceTime : public QObject {
    Q_OBJECT

    const QLocale m_locale{QLocale::English, QLocale::UnitedStates};
    // An offset in seconds east of UTC, so no daylight-saving rule can shift the expected times.
    const QTimeZone m_zone{3600};
    const QDateTime m_now{QDate(2024, 3, 5), QTime(11, 0), QTimeZone::utc()};

private Q_SLOTS:
    // Where both columns are equal, the text was refused and must be shown exactly as it came.
    void clock_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // 14:05 UTC is 15:05 in the test zone. The local day is the same as now's, so no date is
        // shown.
        QTest::newRow("today, Z") << QStringLiteral("2024-03-05T14:05:00Z") << QStringLiteral("3:05 PM");
        QTest::newRow("today, with fraction")
            << QStringLiteral("2024-03-05T14:05:00.123Z") << QStringLiteral("3:05 PM");
        QTest::newRow("today, long fraction")
            << QStringLiteral("2024-03-05T14:05:00.123456Z") << QStringLiteral("3:05 PM");
        // 09:30 at five hours behind is 14:30 UTC, then 15:30 in the test zone.
        QTest::newRow("today, by offset")
            << QStringLiteral("2024-03-05T09:30:00-05:00") << QStringLiteral("3:30 PM");
        QTest::newRow("morning") << QStringLiteral("2024-03-05T08:07:00+01:00") << QStringLiteral("8:07 AM");
        // Any other local day puts weekday, day and month before the time, with the day first even
        // in the US locale.
        QTest::newRow("yesterday") << QStringLiteral("2024-03-04T14:05:00Z")
                                   << QStringLiteral("Mon 4 Mar, 3:05 PM");
        QTest::newRow("tomorrow") << QStringLiteral("2024-03-06T14:05:00Z")
                                  << QStringLiteral("Wed 6 Mar, 3:05 PM");
        // 23:30 UTC is 00:30 on the 6th in the test zone. Comparing UTC dates would call this
        // today and drop the date.
        QTest::newRow("UTC date differs from local date")
            << QStringLiteral("2024-03-05T23:30:00Z") << QStringLiteral("Wed 6 Mar, 12:30 AM");
        QTest::newRow("bare date unchanged") << QStringLiteral("2024-03-05") << QStringLiteral("2024-03-05");
        // In many regular expressions "$" also matches before a final line feed, so this row holds
        // the parser to the whole text.
        QTest::newRow("final line feed unchanged")
            << QStringLiteral("2024-03-05T14:05:00Z\n") << QStringLiteral("2024-03-05T14:05:00Z\n");
        QTest::newRow("no zone unchanged")
            << QStringLiteral("2024-03-05T14:05:00") << QStringLiteral("2024-03-05T14:05:00");
        QTest::newRow("offset without colon unchanged")
            << QStringLiteral("2024-03-05T14:05:00+0100") << QStringLiteral("2024-03-05T14:05:00+0100");
        QTest::newRow("no seconds unchanged")
            << QStringLiteral("2024-03-05T14:05Z") << QStringLiteral("2024-03-05T14:05Z");
        // The shape is right, but February 2024 ends on the 29th, so the calendar has to be
        // checked too.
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

    // The instant read, in milliseconds since the epoch UTC, or -1 for none.
    void parsed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecs");
        // 14:05 UTC on 5 March; the readable rows are this instant plus their fraction.
        const qint64 base = QDateTime(QDate(2024, 3, 5), QTime(14, 5), QTimeZone::utc()).toMSecsSinceEpoch();
        QTest::newRow("whole seconds") << QStringLiteral("2024-03-05T14:05:00Z") << base;
        // Digits count by place, so .5 is 500 ms and not 5 ms.
        QTest::newRow("one fraction digit is tenths")
            << QStringLiteral("2024-03-05T14:05:00.5Z") << base + 500;
        QTest::newRow("two fraction digits") << QStringLiteral("2024-03-05T14:05:00.25Z") << base + 250;
        // The rest is cut off, since rounding .123999999 would give 124.
        QTest::newRow("nine fraction digits, beyond the millisecond dropped")
            << QStringLiteral("2024-03-05T14:05:00.123999999Z") << base + 123;
        // 16:35 less 2:30 is 14:05 UTC; the next row adds five hours to 09:05 for the same
        // instant.
        QTest::newRow("ahead of UTC") << QStringLiteral("2024-03-05T16:35:00+02:30") << base;
        QTest::newRow("behind UTC") << QStringLiteral("2024-03-05T09:05:00-05:00") << base;
        // Nine digits are accepted above, and a tenth makes the whole text unreadable instead of
        // being cut off.
        QTest::newRow("ten fraction digits")
            << QStringLiteral("2024-03-05T14:05:00.1234567890Z") << qint64(-1);
        QTest::newRow("a dot without digits") << QStringLiteral("2024-03-05T14:05:00.Z") << qint64(-1);
        QTest::newRow("offset hour 24") << QStringLiteral("2024-03-05T14:05:00+24:00") << qint64(-1);
        QTest::newRow("offset minute 60") << QStringLiteral("2024-03-05T14:05:00+01:60") << qint64(-1);
        QTest::newRow("lower-case z") << QStringLiteral("2024-03-05T14:05:00z") << qint64(-1);
        QTest::newRow("lower-case t") << QStringLiteral("2024-03-05t14:05:00Z") << qint64(-1);
        // These are the Arabic-Indic digits for 2024. Unicode-aware digit tests accept them, so
        // the parser must ask for ASCII digits.
        QTest::newRow("digits of another script")
            << QStringLiteral("\u0662\u0660\u0662\u0664-03-05T14:05:00Z") << qint64(-1);
        // ISO 8601 has used 24:00 for the end of a day, but it is refused here.
        QTest::newRow("hour 24") << QStringLiteral("2024-03-05T24:00:00Z") << qint64(-1);
        QTest::newRow("cut short in the offset") << QStringLiteral("2024-03-05T14:05:00+01:0") << qint64(-1);
        QTest::newRow("text after the zone") << QStringLiteral("2024-03-05T14:05:00Zx") << qint64(-1);
    }

    // No value is mapped to -1 so that one column serves both outcomes; the readable rows all lie
    // far from that number.
    void parsed() {
        QFETCH(QString, text);
        QFETCH(qint64, msecs);
        const auto instant = OccurrenceTime::parseInternetDateTime(text);
        QCOMPARE(instant ? instant->toMSecsSinceEpoch() : qint64(-1), msecs);
    }

    // The marker is compared with the locale's own pmText, so the test does not depend on how the
    // locale data spells it, and a forced upper case would fail.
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
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, which lets the guard restore either state.
        const QByteArray before = qgetenv("TZ");
        // QCOMPARE returns from the function when it fails, so the guard is what keeps a changed
        // TZ from reaching the next row.
        const auto restore =
            qScopeGuard([&before] { before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before); });
        qputenv("TZ", zone);
        // A UTC time in ISODate form ends in "Z", so the text carries the zone the parser demands.
        const QString text = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        // The expected text names the zone outright, while the call below has to find it through
        // TZ.
        const QString expected =
            OccurrenceTime::clock(text, QDateTime::currentDateTimeUtc(), QLocale(), QTimeZone(zone));
        QCOMPARE(OccurrenceTime::clock(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestOccurrenceTime)
#include "tst_occurrencetime.moc"
