// Rows for the status decoding table. They live apart from the test class because moc misreads
// raw strings holding unbalanced braces.
#include <QByteArray>
#include <QString>
#include <QTest>

namespace {

// Fills the two columns in order: raw bytes for the decoder, then the expected text, read as UTF-8
// because one label holds "·".
void row(const char* name, const char* json, const char* expected) {
    QTest::newRow(name) << QByteArray(json) << QString::fromUtf8(expected);
}

} // namespace

void addStatusRows() {
    row("empty object has every field absent", "{}", "");
    // The time is printed with three decimals, so .25 shows as .250.
    row("pid, fractional time, unlisted array key ignored",
        R"({"pid":4242,"updated_at":1700000000.25,"extra":[1,2]})", "pid=4242; updated_at=1700000000.250");
    // The empty schedule_error still prints its name, since it is present. The true in last_scan
    // prints as 1, next shows its label alone, and the extra key "x" is ignored.
    row("everything present",
        R"({"pid":1,"updated_at":2,"auth":"ok","mode":"door","readers":["R 00 00"],)"
        R"("now":[{"label":"A · B","start":"s","end":"e","x":1}],"next":{"label":"N","start":"s","end":"e"},)"
        R"("event":"E","session_date":"2026-12-16","last_scan":{"at":3.5,"ok":true,"message":"M"},)"
        R"("schedule_error":"","version":"1.2"})",
        "pid=1; updated_at=2.000; auth=ok; mode=door; readers=[R 00 00]; now=[A · B/s/e]; next=N; event=E; "
        "session_date=2026-12-16; last_scan=3.5/1/M; schedule_error=; version=1.2");
    // Null equals absent for these top-level fields, but a null inside a list or an occurrence
    // fails further down.
    row("null fields are absent", R"({"pid":null,"next":null,"readers":null,"last_scan":null})", "");
    // An empty list is kept apart from an absent one, which would print nothing.
    row("empty readers list decodes", R"({"readers":[]})", "readers=[]");
    // Keys are matched by exact case, so the wrong value types under these two do no harm.
    row("capitalised key is just unlisted", R"({"PID":"x","Auth":1})", "");
    row("signed_out in capitals still decodes", R"({"auth":"Signed_Out"})", "auth=Signed_Out");
    row("pid written with a decimal point", R"({"pid":4242.0})", "pid=4242");
    // The value counts, not its spelling: 4.242 times 1000 is the whole number 4242.
    row("pid written with an exponent", R"({"pid":4.242e3})", "pid=4242");
    row("duplicate keys: the last one counts", R"({"mode":"door","mode":"keyboard"})", "mode=keyboard");
    row("pid as a string of digits fails", R"({"pid":"4242"})", "<none>");
    // A fraction is refused rather than rounded or cut to 42.
    row("pid with a fraction fails", R"({"pid":42.5})", "<none>");
    // This is 2^63, one more than the largest signed 64-bit integer.
    row("pid beyond 64 bits fails", R"({"pid":9223372036854775808})", "<none>");
    row("pid as a boolean fails", R"({"pid":true})", "<none>");
    row("updated_at as a string fails", R"({"updated_at":"1700000000"})", "<none>");
    row("mode as a number fails", R"({"mode":1})", "<none>");
    // One bad element fails the whole file instead of being dropped from the list.
    row("readers with a null element fails", R"({"readers":["R",null]})", "<none>");
    row("readers as a string fails", R"({"readers":"R"})", "<none>");
    row("now element without end fails", R"({"now":[{"label":"L","start":"s"}]})", "<none>");
    row("now element with a null label fails", R"({"now":[{"label":null,"start":"s","end":"e"}]})", "<none>");
    row("now as an object fails", R"({"now":{"label":"L","start":"s","end":"e"}})", "<none>");
    row("next as an empty object fails", R"({"next":{}})", "<none>");
    row("last_scan ok as a number fails", R"({"last_scan":{"at":1,"ok":1,"message":"m"}})", "<none>");
    row("last_scan without message fails", R"({"last_scan":{"at":1,"ok":true}})", "<none>");
    row("last_scan at as a string fails", R"({"last_scan":{"at":"1","ok":true,"message":"m"}})", "<none>");
    row("empty file fails", "", "<none>");
    // The complete pid before the cut is not kept, so a half-written file gives no partial record.
    row("truncated file fails", R"({"pid":42,"upd)", "<none>");
    row("top-level array fails", "[]", "<none>");
    row("top-level string fails", R"("status")", "<none>");
    // A valid object does not count when more text follows it.
    row("trailing garbage fails", R"({"pid":1} x)", "<none>");
}
