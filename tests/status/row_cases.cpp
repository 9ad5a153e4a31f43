// Rows for the status-row decision tables, kept apart from the test class (moc misreads raw
// strings with unbalanced braces).
#include <QByteArray>
#include <QString>
#include <QTest>

namespace {

// status and account are JSON, or "-" for none; rows are "tone badge | detail" for bridge,
// reader, event, account and overall.
void add(const char* name, const char* status, const char* account, const char* token, const char* bridge,
         const char* reader, const char* event, const char* accountRow, const char* overall) {
    // The values must go in the order the test's data function adds its columns: status, account,
    // token, rows. The two JSON strings stay raw bytes because the test decodes them itself. The
    // expected rows pass through fromUtf8 because they hold "·" and "…", and the test reads them
    // back by index, 0 for bridge up to 4 for overall.
    QTest::newRow(name) << QByteArray(status) << QByteArray(account) << QString::fromUtf8(token)
                        << QStringList{QString::fromUtf8(bridge), QString::fromUtf8(reader),
                                       QString::fromUtf8(event), QString::fromUtf8(accountRow),
                                       QString::fromUtf8(overall)};
}

// Has an e-mail and an organization but no event, so the account's target reads "Door reader for
// Org".
const char* const sampleAccount =
    R"({"user_email":"ada@example.org","user_name":"Ada","organization_name":"Org"})";
// Expected whenever an account and a decoded status are there and auth is not signed_out.
const char* const running = "good Running | Starts at login and restarts itself if it stops.";
// Fits cases whose status lists exactly this reader name; those listing "R" spell out their own
// row.
const char* const connected = "good Connected | ACS ACR122U PICC Interface";
// Built from sampleAccount's e-mail and target, so the two strings must change together.
const char* const signedIn = "good Signed in | ada@example.org · Door reader for Org";
// The machine is named as its users call it: the Mac's own word there, "this computer" elsewhere.
#ifdef Q_OS_MACOS
const char* const notConnected = "bad Not connected | Plug the USB reader into this Mac.";
#else
// Expected both for an empty readers list and for a status without that key.
const char* const notConnected = "bad Not connected | Plug the USB reader into this computer.";
#endif
// Expected without a status, and also when signed out, even if the status lists a reader.
const char* const unknownReader = "neutral Unknown | Shown once the bridge is running.";

} // namespace

// The test class declares this function by hand and calls it once its four columns exist. Verdicts
// end in " | " because the text form writes the separator even when the detail is empty.
void addRowCases() {
    // Both "-" become empty optionals, and the empty token puts no entry in the configuration.
    add("nothing at all", "-", "-", "", "neutral Not set up | Sign in to connect this reader to Kivu.",
        unknownReader, "neutral Unknown | Shown once the bridge is running.",
        "neutral Not signed in | Sign in with a Kivu organization owner or admin account.",
        "neutral Not set up | ");
    // The reader and event rows still follow the status here. Up next shows label and start, "L ·
    // x"; the end "y" is left out.
    add("no account but running: only bridge and verdict say not set up",
        R"({"readers":["ACS ACR122U PICC Interface"],"next":{"label":"L","start":"x","end":"y"}})", "-", "",
        "neutral Not set up | Sign in to connect this reader to Kivu.", connected, "waiting Up next | L · x",
        "neutral Not signed in | Sign in with a Kivu organization owner or admin account.",
        "neutral Not set up | ");
    // A token alone counts as being set up, so the missing status reads as starting.
    add("token without account skips not set up", "-", "-", "tok",
        "waiting Starting | The bridge is starting up…", unknownReader,
        "neutral Unknown | Shown once the bridge is running.",
        "info Access token | Using a token from Settings.", "waiting Starting | ");
    // The sign-out decides the bridge row and the verdict, while the account row goes on naming
    // the token.
    add("token and signed out", R"({"auth":"signed_out"})", "-", "tok",
        "bad Signed out | Taps aren't checking anyone in. Sign in again to reconnect.", unknownReader,
        "neutral Unknown | Shown once the bridge is running.",
        "info Access token | Using a token from Settings.", "bad Needs sign-in | ");
    // Reader "R" is listed, yet its row stays unknown while signed out. The event row takes its
    // detail from the account's target.
    add("signed out with an account shows its target", R"({"auth":"signed_out","readers":["R"]})",
        sampleAccount, "", "bad Signed out | Taps aren't checking anyone in. Sign in again to reconnect.",
        unknownReader, "neutral Unknown | Door reader for Org",
        "bad Signed out | ada@example.org · Door reader for Org", "bad Needs sign-in | ");
    // As with a token alone, but the account supplies the event row's detail.
    add("account, no status yet", "-", sampleAccount, "", "waiting Starting | The bridge is starting up…",
        unknownReader, "neutral Unknown | Door reader for Org", signedIn, "waiting Starting | ");
    // The number of names decides, not their text, so a list holding "" is connected with an empty
    // detail. Live shows label and end, "L · until b", and not the start.
    add("one empty reader name still connects",
        R"({"readers":[""],"now":[{"label":"L","start":"a","end":"b"}]})", sampleAccount, "", running,
        "good Connected | ", "good Live | L · until b", signedIn, "good Ready | ");
    // Mode and error are both set. The error is looked at first and makes the verdict bad.
    add("schedule error wins over keyboard mode",
        R"({"readers":["ACS ACR122U PICC Interface"],"mode":"keyboard","schedule_error":"Offline"})",
        sampleAccount, "", running, connected, "bad Can't load events | Offline", signedIn,
        "bad Needs attention | ");
    // Presence decides, not content: an error of "" still gives a bad row, with nothing after the
    // separator.
    add("empty schedule error still counts", R"({"readers":["R"],"schedule_error":""})", sampleAccount, "",
        running, "good Connected | R", "bad Can't load events | ", signedIn, "bad Needs attention | ");
    // An info tone in the event row does not lower the verdict, which stays good.
    add("keyboard mode with a reader is ready",
        R"({"readers":["ACS ACR122U PICC Interface"],"mode":"keyboard"})", sampleAccount, "", running,
        connected, "info Keyboard mode | Each scan is typed into the app in front.", signedIn,
        "good Ready | ");
    // The live occurrence "L" is passed over because the mode is checked before the list.
    add("event mode wins over now",
        R"({"readers":["R"],"mode":"event","event":"Gala","now":[{"label":"L","start":"a","end":"b"}]})",
        sampleAccount, "", running, "good Connected | R", "good One event | Gala", signedIn, "good Ready | ");
    // The missing name leaves the detail empty and the row stays good.
    add("event mode without event name", R"({"readers":["R"],"mode":"event"})", sampleAccount, "", running,
        "good Connected | R", "good One event | ", signedIn, "good Ready | ");
    // "Keyboard" matches no known mode, so the schedule decides. With neither now nor next it ends
    // at nothing scheduled, which is bad.
    add("mode is compared exactly", R"({"readers":["R"],"mode":"Keyboard"})", sampleAccount, "", running,
        "good Connected | R",
        "bad Nothing scheduled | No events in the next three weeks, so taps have nowhere to go.", signedIn,
        "bad Needs attention | ");
    // The first occurrence is shown and the rest are counted, 4 - 1 = 3. Its label holds the
    // separator itself and is passed on unchanged.
    add("four live occurrences count three more",
        R"({"readers":["R"],"now":[{"label":"A · B","start":"s","end":"e"},{"label":"2","start":"s","end":"e"},)"
        R"({"label":"3","start":"s","end":"e"},{"label":"4","start":"s","end":"e"}]})",
        sampleAccount, "", running, "good Connected | R", "good Live | A · B · until e (+3 more on now)",
        signedIn, "good Ready | ");
    // Here 2 - 1 = 1, with the same wording as for larger counts.
    add("two live occurrences count one more",
        R"({"readers":["R"],"now":[{"label":"A","start":"s","end":"e"},{"label":"2","start":"s","end":"e"}]})",
        sampleAccount, "", running, "good Connected | R", "good Live | A · until e (+1 more on now)",
        signedIn, "good Ready | ");
    // An empty list acts like an absent one. The waiting event row then gives the verdict its own
    // waiting text.
    add("empty now falls through to next",
        R"({"readers":["R"],"now":[],"next":{"label":"N","start":"s","end":"e"}})", sampleAccount, "",
        running, "good Connected | R", "waiting Up next | N · s", signedIn,
        "waiting Ready, waiting for an event | ");
    // The reader row is bad and the event row is waiting; the verdict takes the worse of the two.
    add("no reader and waiting event: bad wins",
        R"({"readers":[],"next":{"label":"N","start":"s","end":"e"}})", sampleAccount, "", running,
        notConnected, "waiting Up next | N · s", signedIn, "bad Needs attention | ");
    // A live event does not make up for the missing reader.
    add("readers absent", R"({"now":[{"label":"L","start":"a","end":"b"}]})", sampleAccount, "", running,
        notConnected, "good Live | L · until b", signedIn, "bad Needs attention | ");
    // The e-mail is present though empty, so it is taken before "Ada" and leaves two spaces after
    // the bar. With no organization the target is the event name alone.
    add("empty e-mail is still the identity", R"({"readers":["R"],"mode":"keyboard"})",
        R"({"user_email":"","user_name":"Ada","event_name":"Gala"})", "", running, "good Connected | R",
        "info Keyboard mode | Each scan is typed into the app in front.", "good Signed in |  · Gala",
        "good Ready | ");
    // The name steps in because the e-mail key is absent, not merely empty. Without organization
    // or event the target covers every organization.
    add("name when there is no e-mail", R"({"readers":["R"],"mode":"keyboard"})", R"({"user_name":"Ada"})",
        "", running, "good Connected | R", "info Keyboard mode | Each scan is typed into the app in front.",
        "good Signed in | Ada · Door reader for every organization you manage", "good Ready | ");
    // The signed-in e-mail is not shown at all once a token is set.
    add("token wins over an account in the account row", R"({"readers":["R"],"mode":"keyboard"})",
        sampleAccount, "tok", running, "good Connected | R",
        "info Keyboard mode | Each scan is typed into the app in front.",
        "info Access token | Using a token from Settings.", "good Ready | ");
}
