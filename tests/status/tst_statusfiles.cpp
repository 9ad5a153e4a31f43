#include "status/BridgeStatus.h"

#include <QTest>

// Each row names what the decoded record must show, as "field=value" pairs joined by "; ",
// or "<none>" when the whole file must fail.
namespace {

// Fields are printed in a fixed order, whatever their order in the JSON. An absent field adds
// nothing, while a present but empty one still prints its name, as in "schedule_error=".
QString describe(const std::optional<BridgeStatus>& s) {
    if (!s)
        return QStringLiteral("<none>");
    QStringList parts;
    if (s->pid)
        parts << QStringLiteral("pid=%1").arg(*s->pid);
    // Fixed notation with three decimals avoids an exponent for large times: 2 becomes 2.000.
    if (s->updated_at)
        parts << QStringLiteral("updated_at=%1").arg(*s->updated_at, 0, 'f', 3);
    if (s->auth)
        parts << QStringLiteral("auth=") + *s->auth;
    if (s->mode)
        parts << QStringLiteral("mode=") + *s->mode;
    if (s->readers)
        parts << QStringLiteral("readers=[") + s->readers->join(QLatin1Char(',')) + QLatin1Char(']');
    // An empty list prints "now=[]", so it can be told from an absent one.
    if (s->now) {
        QStringList labels;
        for (const Occurrence& o : *s->now)
            labels << o.label + QLatin1Char('/') + o.start + QLatin1Char('/') + o.end;
        parts << QStringLiteral("now=[") + labels.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // Start and end are not printed, so a wrong value in either would go unnoticed here.
    if (s->next)
        parts << QStringLiteral("next=") + s->next->label;
    if (s->event)
        parts << QStringLiteral("event=") + *s->event;
    if (s->session_date)
        parts << QStringLiteral("session_date=") + *s->session_date;
    // The flag prints as 1 or 0. The message goes in last, so a percent sign and digit inside it
    // cannot be taken for a placeholder.
    if (s->last_scan)
        parts << QStringLiteral("last_scan=%1/%2/%3")
                     .arg(s->last_scan->at)
                     .arg(s->last_scan->ok)
                     .arg(s->last_scan->message);
    if (s->schedule_error)
        parts << QStringLiteral("schedule_error=") + *s->schedule_error;
    if (s->version)
        parts << QStringLiteral("version=") + *s->version;
    return parts.join(QStringLiteral("; "));
}

QString describe(const std::optional<Account>& a) {
    if (!a)
        return QStringLiteral("<none>");
    QStringList parts;
    // Tests for a value, not for text, so an empty string still prints as "name=".
    const auto add = [&parts](const char* name, const std::optional<QString>& v) {
        if (v)
            parts << QString::fromLatin1(name) + QLatin1Char('=') + *v;
    };
    add("user_email", a->user_email);
    add("user_name", a->user_name);
    add("organization_name", a->organization_name);
    add("event_name", a->event_name);
    return parts.join(QStringLiteral("; "));
}

} // namespace

void addStatusRows(); // in statusfile_cases.cpp, which moc must not read

class TestStatusFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The columns must be added before the rows, in the order in which each row streams its
    // values.
    void statusDecoding_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        addStatusRows();
    }

    void statusDecoding() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(describe(decodeBridgeStatus(json)), expected);
    }

    void accountDecoding_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // A null counts as absent and does not spoil the other fields.
        QTest::newRow("null e-mail, name kept")
            << QByteArray(R"({"user_email":null,"user_name":"Ada"})") << QStringLiteral("user_name=Ada");
        // The unlisted token key neither fails the decode nor appears in the result.
        QTest::newRow("all four, other keys ignored")
            << QByteArray(
                   R"({"user_email":"a@b","user_name":"A","organization_name":"O","event_name":"E","token":"t"})")
            << QStringLiteral("user_email=a@b; user_name=A; organization_name=O; event_name=E");
        // The object inside the array is not picked out; the top level itself must be an object.
        QTest::newRow("top-level array fails")
            << QByteArray(R"([{"user_email":"a@b"}])") << QStringLiteral("<none>");
        // One field of the wrong type fails the whole account, not just that field.
        QTest::newRow("numeric organisation fails")
            << QByteArray(R"({"organization_name":5})") << QStringLiteral("<none>");
    }

    void accountDecoding() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(describe(decodeAccount(json)), expected);
    }

    void accountTarget_data() {
        // Qt Test checks each value against its column's exact type, so the rows wrap their
        // strings in T; a bare QString would be rejected.
        QTest::addColumn<std::optional<QString>>("organisation");
        QTest::addColumn<std::optional<QString>>("event");
        QTest::addColumn<QString>("target");
        using T = std::optional<QString>;
        // With both present, the organization and event are joined by " · " and the "Door reader
        // for" wording is not used.
        QTest::newRow("both") << T(QStringLiteral("Org")) << T(QStringLiteral("Gala"))
                              << QStringLiteral("Org · Gala");
        QTest::newRow("event only") << T() << T(QStringLiteral("Gala")) << QStringLiteral("Gala");
        // T(QString()) holds an empty string while T() holds nothing. Both must act as no
        // organization, otherwise the target would start with a bare separator.
        QTest::newRow("empty organisation counts as none")
            << T(QString()) << T(QStringLiteral("Gala")) << QStringLiteral("Gala");
        QTest::newRow("organisation only")
            << T(QStringLiteral("Org")) << T() << QStringLiteral("Door reader for Org");
        QTest::newRow("empty organisation, no event")
            << T(QString()) << T() << QStringLiteral("Door reader for every organization you manage");
        // An empty event counts as none as well, so the text falls back to the widest wording.
        QTest::newRow("both empty") << T(QString()) << T(QString())
                                    << QStringLiteral("Door reader for every organization you manage");
    }

    void accountTarget() {
        QFETCH(std::optional<QString>, organisation);
        QFETCH(std::optional<QString>, event);
        QFETCH(QString, target);
        // E-mail and name stay unset, which shows that the target needs neither.
        Account account;
        account.organization_name = organisation;
        account.event_name = event;
        QCOMPARE(account.target(), target);
    }
};

QTEST_GUILESS_MAIN(TestStatusFiles)
#include "tst_statusfiles.moc"
