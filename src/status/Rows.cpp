/*
 * Works out the badge, tone and detail of the status rows, and one summary, from the status, the
 * account and the configuration. Each row is a chain of tests in which the first match wins, so
 * the order of the tests is the order of importance. overall() reads the tones of readerRow and
 * eventRow, so changing a tone there also changes the summary. Nothing is kept between calls.
 */
#include "Rows.h"

#include "OccurrenceTime.h"
#include "platform/Platform.h"

namespace {
const QString separator = QStringLiteral(" · ");
}

// A missing status or a missing "auth" does not count as signed out.
bool RowInputs::signedOut() const {
    return status && status->auth && *status->auth == QLatin1String("signed_out");
}

// value() gives an empty text for a missing key, so an absent token and an empty one are treated
// alike.
bool RowInputs::manualToken() const {
    return !config.value(QStringLiteral("KIVU_ACCESS_TOKEN")).isEmpty();
}

namespace Rows {

namespace {

// A token stands in for an account; either one is enough to count as set up.
bool notSetUp(const RowInputs& in) {
    return !in.account && !in.manualToken();
}

// The name is used when the email is absent; with neither, the result is empty.
QString identity(const Account& account) {
    if (account.user_email)
        return *account.user_email;
    return account.user_name.value_or(QString());
}

} // namespace

Row bridgeRow(const RowInputs& in) {
    // Comes before the signed-out test, so without an account or token even a "signed_out" status
    // reads as not set up.
    if (notSetUp(in))
        return {Tone::neutral, QStringLiteral("Not set up"),
                QStringLiteral("Sign in to connect this reader to Kivu.")};
    if (in.signedOut())
        return {Tone::bad, QStringLiteral("Signed out"),
                QStringLiteral("Taps aren't checking anyone in. Sign in again to reconnect.")};
    if (!in.status)
        return {Tone::waiting, QStringLiteral("Starting"), QStringLiteral("The bridge is starting up…")};
    return {Tone::good, QStringLiteral("Running"),
            QStringLiteral("Starts at login and restarts itself if it stops.")};
}

Row readerRow(const RowInputs& in) {
    // Past this test the status is known to be present, so the lines below may dereference it.
    if (!in.status || in.signedOut())
        return {Tone::neutral, QStringLiteral("Unknown"),
                QStringLiteral("Shown once the bridge is running.")};
    // first() needs a non-empty list. An absent list and an empty one both fall through to "Not
    // connected".
    if (in.status->readers && !in.status->readers->isEmpty())
        return {Tone::good, QStringLiteral("Connected"), in.status->readers->first()};
    return {Tone::bad, QStringLiteral("Not connected"),
            QStringLiteral("Plug the USB reader into %1.").arg(Platform::thisComputer())};
}

Row eventRow(const RowInputs& in) {
    if (!in.status || in.signedOut())
        return {Tone::neutral, QStringLiteral("Unknown"),
                in.account ? in.account->target() : QStringLiteral("Shown once the bridge is running.")};
    const BridgeStatus& s = *in.status;
    // A schedule error outranks the mode, so it is shown in keyboard and event mode too.
    if (s.schedule_error)
        return {Tone::bad, QStringLiteral("Can't load events"), *s.schedule_error};
    // An absent mode compares unequal to either word and falls through to the schedule below.
    if (s.mode == QLatin1String("keyboard"))
        return {Tone::info, QStringLiteral("Keyboard mode"),
                QStringLiteral("Each scan is typed into the app in front.")};
    if (s.mode == QLatin1String("event"))
        return {Tone::good, QStringLiteral("One event"), s.event.value_or(QString())};
    if (s.now && !s.now->isEmpty()) {
        const Occurrence& live = s.now->first();
        QString text = live.label + QStringLiteral(" · until ") + OccurrenceTime::clock(live.end);
        // With three occurrences on now, the first is named and " (+2 more on now)" is added.
        if (s.now->size() > 1)
            text += QStringLiteral(" (+%1 more on now)").arg(s.now->size() - 1);
        return {Tone::good, QStringLiteral("Live"), text};
    }
    if (s.next)
        return {Tone::waiting, QStringLiteral("Up next"),
                s.next->label + separator + OccurrenceTime::clock(s.next->start)};
    return {Tone::bad, QStringLiteral("Nothing scheduled"),
            QStringLiteral("No events in the next three weeks, so taps have nowhere to go.")};
}

Row accountRow(const RowInputs& in) {
    // The token outranks the account, so this row stays the same even when the status says signed
    // out.
    if (in.manualToken())
        return {Tone::info, QStringLiteral("Access token"), QStringLiteral("Using a token from Settings.")};
    if (!in.account)
        return {Tone::neutral, QStringLiteral("Not signed in"),
                QStringLiteral("Sign in with a Kivu organization owner or admin account.")};
    const QString detail = identity(*in.account) + separator + in.account->target();
    if (in.signedOut())
        return {Tone::bad, QStringLiteral("Signed out"), detail};
    return {Tone::good, QStringLiteral("Signed in"), detail};
}

Row overall(const RowInputs& in) {
    if (notSetUp(in))
        return {Tone::neutral, QStringLiteral("Not set up"), QString()};
    if (in.signedOut())
        return {Tone::bad, QStringLiteral("Needs sign-in"), QString()};
    if (!in.status)
        return {Tone::waiting, QStringLiteral("Starting"), QString()};
    // The status is present and not signed out here, so neither row can be "Unknown". Bad is
    // tested before waiting: no reader plus an event up next gives "Needs attention". The info
    // tone of keyboard mode matches neither test and counts as ready.
    const Tone reader = readerRow(in).tone;
    const Tone event = eventRow(in).tone;
    if (reader == Tone::bad || event == Tone::bad)
        return {Tone::bad, QStringLiteral("Needs attention"), QString()};
    if (reader == Tone::waiting || event == Tone::waiting)
        return {Tone::waiting, QStringLiteral("Ready, waiting for an event"), QString()};
    return {Tone::good, QStringLiteral("Ready"), QString()};
}

} // namespace Rows
