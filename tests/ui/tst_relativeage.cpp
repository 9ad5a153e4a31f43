/*
 * Checks two functions that must agree: relativeAge turns a number of seconds into a short text,
 * and relativeAgeChangesIn says how long that text stays true. Both tests run from tables. The
 * second also calls relativeAge around the reported wait, so a change to units or rounding in one
 * function fails here unless the other follows.
 */
#include "ui/views/RelativeAge.h"

#include <QTest>

#include <algorithm>
#include <limits>

class TestRelativeAge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ages_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("just now") << 0.0 << "0 sec";
        QTest::newRow("fractions count down") << 59.9 << "59 sec";
        QTest::newRow("a minute") << 60.0 << "1 min";
        QTest::newRow("preview sample") << 95.0 << "1 min, 35 sec";
        QTest::newRow("an hour less a second") << 3599.0 << "59 min, 59 sec";
        QTest::newRow("an hour") << 3600.0 << "1 hr";
        // 7509 seconds is 2 hr, 5 min and 9 sec, but only the two largest units show, so the 9
        // seconds drop out.
        QTest::newRow("hours and minutes") << 2.0 * 3600 + 5 * 60 + 9 << "2 hr, 5 min";
        QTest::newRow("one day") << 86400.0 + 3600 << "1 day, 1 hr";
        QTest::newRow("days") << 3 * 86400.0 + 4 * 3600 << "3 days, 4 hr";
        QTest::newRow("weeks") << 15 * 86400.0 << "2 wk, 1 day";
        QTest::newRow("weeks and days") << 16 * 86400.0 << "2 wk, 2 days";
        QTest::newRow("a clock running behind the tap") << -5.0 << "0 sec";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0 sec";
        // 5228 * 7 + 4 = 36600 days: the huge age is held at this ceiling.
        QTest::newRow("a damaged tap time far in the past") << 1e300 << "5228 wk, 4 days";
    }

    void ages() {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(relativeAge(seconds), expected);
    }

    // The age's timer sleeps until the text changes, and the text has changed when it wakes.
    void changesIn_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("wait"); // negative: never
        QTest::newRow("on the second") << 95.0 << 1.0;
        QTest::newRow("between seconds") << 95.25 << 0.75;
        QTest::newRow("the last second before an hour") << 3599.5 << 0.5;
        // The text "2 hr, 5 min" is 9 seconds into its minute, so 60 - 9 = 51 seconds remain.
        QTest::newRow("hours move by the minute") << 2.0 * 3600 + 5 * 60 + 9 << 51.0;
        QTest::newRow("days move by the hour") << 86400.0 + 3600 + 60 << 3540.0;
        QTest::newRow("weeks move by the day") << 15 * 86400.0 + 1 << 86399.0;
        QTest::newRow("a tap just now") << 0.0 << 1.0;
        // A negative age reads as "0 sec" until it reaches 1, so the wait is 5 + 1 = 6 seconds.
        QTest::newRow("a clock running behind the tap") << -5.0 << 6.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -1.0;
        QTest::newRow("infinitely long ago") << std::numeric_limits<double>::infinity() << -1.0;
        QTest::newRow("a damaged tap time far in the past") << 1e300 << -1.0;
    }

    void changesIn() {
        QFETCH(double, seconds);
        QFETCH(double, wait);
        const std::optional<double> changesIn = relativeAgeChangesIn(seconds);
        if (wait < 0) {
            QVERIFY(!changesIn);
            return;
        }
        QVERIFY(changesIn);
        QCOMPARE(*changesIn, wait);
        // At the wait the text differs, and a millisecond earlier it is still the old one, so the
        // wait has to hit the moment of the change.
        QCOMPARE_NE(relativeAge(seconds + wait), relativeAge(seconds));
        QCOMPARE(relativeAge(seconds + wait - 0.001), relativeAge(std::max(seconds, 0.0)));
    }
};

QTEST_GUILESS_MAIN(TestRelativeAge)
#include "tst_relativeage.moc"
