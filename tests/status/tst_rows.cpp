/*
 * Runs the status-row decision tables: each case's JSON is decoded, combined with an optional
 * token into one input, and the five resulting rows are compared as text.
 */
#include "status/Rows.h"

#include <QTest>

void addRowCases(); // row_cases.cpp

namespace {
QString text(const Row& row) {
    // Indexed by the tone's enum value, so the order must match the enum's: 0 is good, 4 is info.
    static const char* const tones[] = {"good", "waiting", "bad", "neutral", "info"};
    return QString::fromLatin1(tones[static_cast<int>(row.tone)]) + QLatin1Char(' ') + row.badge +
           QStringLiteral(" | ") + row.detail;
}
} // namespace

class TestRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decisionTables_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("rows");
        addRowCases();
    }

    void decisionTables() {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, account);
        QFETCH(QString, token);
        QFETCH(QStringList, rows);
        const std::optional<BridgeStatus> s = status == "-" ? std::nullopt : decodeBridgeStatus(status);
        const std::optional<Account> a = account == "-" ? std::nullopt : decodeAccount(account);
        // Without these checks, a case with mistyped JSON would pass for one with no status or
        // account.
        QVERIFY(status == "-" || s);
        QVERIFY(account == "-" || a);
        QMap<QString, QString> config;
        if (!token.isEmpty())
            config.insert(QStringLiteral("KIVU_ACCESS_TOKEN"), token);
        // Status, account and configuration, in that order; an empty token leaves the
        // configuration without its key.
        const RowInputs in{s, a, config};
        QCOMPARE(text(Rows::bridgeRow(in)), rows[0]);
        QCOMPARE(text(Rows::readerRow(in)), rows[1]);
        QCOMPARE(text(Rows::eventRow(in)), rows[2]);
        QCOMPARE(text(Rows::accountRow(in)), rows[3]);
        QCOMPARE(text(Rows::overall(in)), rows[4]);
    }
};

QTEST_GUILESS_MAIN(TestRows)
#include "tst_rows.moc"
