#include "Situation.h"

#include "ServiceFiles.h"
#include "files/Credentials.h"

#include "agent/Config.h"

Situation Situation::current() {
    const Agent::Config config = Agent::readConfig();
    const std::optional<Account> account = Credentials::read();

    Situation s;
    const QString mode = config.value(QStringLiteral("KIVU_MODE"));
    if (mode == QLatin1String("keyboard"))
        s.mode = Mode::Keyboard;
    else if (mode == QLatin1String("event"))
        s.mode = Mode::Event;
    s.signedIn = account.has_value() || !config.value(QStringLiteral("KIVU_ACCESS_TOKEN")).isEmpty();
    if (!s.usesService())
        return s;
    s.outage = ServiceFiles::outage();
    // An account tied to an event at sign-in is that event's reader: the window names the event
    // as what the reader is set up for, so that is where taps go, whatever the settings say.
    if (account && account->event_name && !account->event_name->isEmpty()) {
        s.mode = Mode::Event;
        s.event = account->event_name;
    } else if (s.mode == Mode::Event) {
        const QString chosen = config.value(QStringLiteral("KIVU_EVENT"));
        if (!chosen.isEmpty())
            s.event = chosen;
    }
    if (s.mode == Mode::Door && s.signedIn && !s.outage)
        s.schedule = ServiceFiles::schedule();
    return s;
}

QString Situation::modeName() const {
    switch (mode) {
    case Mode::Keyboard:
        return QStringLiteral("keyboard");
    case Mode::Event:
        return QStringLiteral("event");
    case Mode::Door:
        break;
    }
    return QStringLiteral("door");
}

std::optional<QString> Situation::scheduleError() const {
    if (!usesService() || !signedIn)
        return std::nullopt;
    if (outage)
        return QStringLiteral("Can't reach Kivu right now. Retrying…");
    // Event mode without an event checks no one in; the window must not show it as working.
    if (mode == Mode::Event && !event)
        return QString::fromUtf8(noEventChosen);
    if (mode == Mode::Door && !schedule)
        return QStringLiteral("Kivu sent a schedule this bridge can't read. Retrying…");
    return std::nullopt;
}
