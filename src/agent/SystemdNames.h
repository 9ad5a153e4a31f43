#pragma once

#include <QByteArray>
#include <QString>

// How the agent's job is named and written for a systemd user manager. Nothing here touches the
// disk or the bus.
namespace Agent::Systemd {

inline constexpr char service[] = "org.freedesktop.systemd1";
inline constexpr char managerPath[] = "/org/freedesktop/systemd1";
inline constexpr char managerInterface[] = "org.freedesktop.systemd1.Manager";
inline constexpr char unitInterface[] = "org.freedesktop.systemd1.Unit";
inline constexpr char serviceInterface[] = "org.freedesktop.systemd1.Service";

// Whether a label can name a unit: ASCII letters, digits, ":", "_", "." and "-", not starting
// with "." and short enough to take the ".service" suffix. Spaces, "/", "@" (a template) and
// anything beyond ASCII cannot.
[[nodiscard]] bool isUnitLabel(const QString& label);

[[nodiscard]] QString serviceUnit(const QString& label); // LABEL.service, the agent itself
[[nodiscard]] QString timerUnit(const QString& label);   // LABEL.timer, its retry after a crash loop

// The manager's object for a unit: every byte of the name outside [A-Za-z0-9] as _xx.
[[nodiscard]] QString unitObjectPath(const QString& unitName);

// Whether a unit can start this program directly: an absolute path in valid UTF-8 without
// control characters, quotes or backslashes, which systemd refuses in an executable's name.
[[nodiscard]] bool isUnitProgram(const QByteArray& nativePath);

// Text escaped for a unit file's values, where "%" starts a specifier.
[[nodiscard]] QString escapeSpecifiers(const QString& text);

// The folder of the user's own units: $XDG_CONFIG_HOME/systemd/user when XDG_CONFIG_HOME is an
// absolute path, else ~/.config/systemd/user.
[[nodiscard]] QString unitDirectory();

} // namespace Agent::Systemd
