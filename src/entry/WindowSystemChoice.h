#pragma once

#include <QString>
#include <QStringList>

// Which window systems Qt will try for the window, read from the arguments and the environment
// the way Qt reads them, and what to tell the user when none of them can be started.
namespace WindowSystemChoice {

struct Environment {
    QString qpaPlatform;    // QT_QPA_PLATFORM
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString sessionType;    // XDG_SESSION_TYPE

    [[nodiscard]] static Environment current();
};

struct Choice {
    QStringList platforms; // in the order Qt tries them, lower case, without their arguments
    QString display;       // the X display the xcb platform opens; empty when none is named
};

// `arguments` as the program received them, its own path first.
[[nodiscard]] Choice choose(const QStringList& arguments, const Environment& environment);

// The platforms this system has, from the text Qt gives up with; empty when it names none.
[[nodiscard]] QStringList availableIn(const QString& qtMessage);

// One line for the user, without the trailing newline: why no window could be opened.
[[nodiscard]] QString failure(const Choice& choice, const QStringList& available);

} // namespace WindowSystemChoice
