#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A desktop entry in the user's XDG autostart folder, which the desktop session runs at login.
//
// Whatever is in that folder runs as the user at the next login, so it is handled as the job
// runner handles its own entry: the folder and its parent are created owner-only whatever the
// umask, a folder that another user owns or that its group or others can write is refused, and
// the entry is written owner-only (0600) and put in place whole by a rename, never through a
// link that someone else placed.
namespace AutostartEntry {

struct Outcome {
    bool ok = false;
    QString problem; // why not, naming the folder or file, when !ok
};

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
[[nodiscard]] QString folder();

// The Exec value that runs `program` with `arguments`, quoted as desktop entries require.
// Absent for an argument that no Exec line can carry (control characters).
[[nodiscard]] std::optional<QString> execLine(const QString& program, const QStringList& arguments);

// Why `path` (a folder) cannot be trusted, if it cannot: "owned by uid 0, not by uid 1000",
// "writable by others (mode 0777)".
[[nodiscard]] std::optional<QString> problemWithFolder(const QString& path);

// Puts `text` in place as `fileName` in the folder, unless it already reads so.
[[nodiscard]] Outcome write(const QString& fileName, const QByteArray& text);
// Removes the entry, if there is one.
[[nodiscard]] Outcome remove(const QString& fileName);
// The entry's content, if it can be read (up to a small size).
[[nodiscard]] std::optional<QByteArray> read(const QString& fileName);

} // namespace AutostartEntry
