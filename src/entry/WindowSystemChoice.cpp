/*
 * Works out which platforms Qt would try and turns a failed start into one readable line. A
 * snapshot of four environment variables and the argument list go into the choice; the choice,
 * together with the platform names picked out of Qt's own message, goes into the failure text.
 * Arguments outrank the environment, which outranks the defaults. Apart from taking the snapshot,
 * the functions depend on their parameters alone.
 */
#include "WindowSystemChoice.h"

#include <cstdlib>

namespace WindowSystemChoice {

namespace {

QString variable(const char* name) {
    // An unset variable and an empty one both come out as an empty string, and the code below
    // treats them alike.
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

// Qt reads "--name" as "-name".
QString option(const QString& argument) {
    return argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
}

} // namespace

Environment Environment::current() {
    return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY"),
            variable("XDG_SESSION_TYPE")};
}

Choice choose(const QStringList& arguments, const Environment& environment) {
    QString platform;
    Choice choice;
    choice.display = environment.display;
    // The options Qt takes a value for; a value is never read as an option of its own.
    static const QStringList withValue{QStringLiteral("-platformpluginpath"),
                                       QStringLiteral("-platformtheme"), QStringLiteral("-qwindowgeometry"),
                                       QStringLiteral("-qwindowtitle"), QStringLiteral("-qwindowicon")};
    // Starts past the program's own path. A repeated option overwrites the earlier value, so the
    // last one wins, and an option at the very end without a value is ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString name = option(arguments[i]);
        const bool hasValue = i + 1 < arguments.size();
        if (name == QLatin1String("-platform")) {
            if (hasValue)
                platform = arguments[++i];
        } else if (name == QLatin1String("-display")) {
            if (hasValue)
                choice.display = arguments[++i];
        } else if (withValue.contains(name)) {
            // Skips the value, so in "-qwindowtitle -platform" the second word is taken as a title
            // and not as an option.
            ++i;
        }
    }
    if (platform.isEmpty())
        platform = environment.qpaPlatform;
    if (platform.isEmpty()) {
        // Qt's own choice on a Linux desktop: Wayland when the session is one, then X11.
        if (!environment.waylandDisplay.isEmpty() || environment.sessionType == QLatin1String("wayland"))
            platform = QStringLiteral("wayland;");
        // Appends to what is there: a Wayland session gives "wayland;xcb", any other just "xcb".
        platform += QStringLiteral("xcb");
    }
    for (const QString& entry : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // "name:argument:…"
        const QStringList parts = entry.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        // Names are lowered before the comparison and kept at their first place:
        // "XCB:a;wayland;xcb" gives xcb, then wayland.
        if (!parts.isEmpty() && !choice.platforms.contains(parts.first().toLower()))
            choice.platforms.append(parts.first().toLower());
    }
    return choice;
}

QStringList availableIn(const QString& qtMessage) {
    // "…\n\nAvailable platform plugins are: minimal, offscreen, xcb.\n"
    const QLatin1String lead("Available platform plugins are: ");
    const qsizetype start = qtMessage.indexOf(lead);
    if (start < 0)
        return {};
    QString names = qtMessage.mid(start + lead.size());
    // Keeps the rest of that line only; without a line break the whole remainder stays.
    names.truncate(names.indexOf(QLatin1Char('\n')) < 0 ? names.size() : names.indexOf(QLatin1Char('\n')));
    names = names.trimmed();
    // The full stop ends the sentence and would otherwise stick to the last name, as in "xcb.".
    if (names.endsWith(QLatin1Char('.')))
        names.chop(1);
    QStringList list;
    for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            list.append(name.trimmed());
    }
    return list;
}

QString failure(const Choice& choice, const QStringList& available) {
    QStringList reasons;
    for (const QString& platform : choice.platforms) {
        // An empty list means that the available platforms are unknown, so no platform is called
        // missing on its account.
        if (!available.isEmpty() && !available.contains(platform)) {
            reasons.append(QStringLiteral("there is no window system \"%1\" (this system has %2)")
                               .arg(platform, available.join(QStringLiteral(", "))));
        } else if (platform == QLatin1String("xcb")) {
            reasons.append(
                choice.display.isEmpty()
                    ? QStringLiteral("no display is set (DISPLAY is empty and no -display was given)")
                    : QStringLiteral("the display \"%1\" can't be opened").arg(choice.display));
        } else {
            reasons.append(QStringLiteral("the window system \"%1\" could not be started").arg(platform));
        }
    }
    // Covers a choice without platforms, which a value such as ";" produces, so that the line
    // still gives a reason.
    if (reasons.isEmpty())
        reasons.append(QStringLiteral("no window system could be started"));
    return QStringLiteral("Couldn't open the window: ") + reasons.join(QStringLiteral("; "));
}

} // namespace WindowSystemChoice
