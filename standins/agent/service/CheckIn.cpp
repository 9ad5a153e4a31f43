/*
 * Turns one tap into the message shown for it, testing the situation in a fixed order and stopping
 * at the first thing that settles the outcome. It reads no files and keeps no state: the caller
 * supplies the situation, the holder and the moment. Sign-in and outage come before the holder, so
 * a badge is called unknown only when neither of those explains the missing name.
 */
#include "CheckIn.h"

namespace CheckIn {

namespace {
const QString emDash = QStringLiteral(" — ");

TapOutcome failed(const QString& message) {
    return {false, message};
}

TapOutcome checkedIn(const QString& name, const QString& what) {
    return {true, name + QStringLiteral(" checked in") + emDash + what};
}
} // namespace

TapOutcome outcome(const QString& uid, const std::optional<QString>& holder, const Situation& situation,
                   const QDateTime& moment) {
    // Tested first because typing needs neither an account nor a holder: it succeeds even when
    // signed out.
    if (situation.mode == Situation::Mode::Keyboard)
        return {true, QStringLiteral("Typed ") + uid};
    if (!situation.signedIn)
        return failed(QStringLiteral("Not checked in") + emDash +
                      QStringLiteral("this reader is signed out"));
    if (situation.outage)
        return failed(QStringLiteral("Not checked in") + emDash +
                      QStringLiteral("can't reach Kivu right now"));
    if (!holder)
        return failed(QStringLiteral("Unknown badge ") + uid);
    if (situation.mode == Situation::Mode::Event) {
        if (!situation.event)
            return failed(*holder + QStringLiteral(" not checked in") + emDash +
                          QStringLiteral("no event is chosen"));
        return checkedIn(*holder, *situation.event);
    }
    if (!situation.schedule)
        return failed(*holder + QStringLiteral(" not checked in") + emDash +
                      QStringLiteral("can't load events"));
    const Schedule::Window window = Schedule::at(*situation.schedule, moment);
    if (window.now.isEmpty())
        return failed(*holder + QStringLiteral(" not checked in") + emDash +
                      QStringLiteral("nothing is on right now"));
    // The list is sorted by start, so at 10:00, with occurrences running since 09:00 and 09:30,
    // the 09:00 one is named.
    return checkedIn(*holder, window.now.front().label);
}

TapOutcome unreadable() {
    return failed(QStringLiteral("Couldn't read the badge") + emDash + QStringLiteral("tap it again"));
}

} // namespace CheckIn
