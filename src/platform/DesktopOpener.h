#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Opens things with the desktop's own handlers, and says whether that worked, without waiting.
//
// The opener (xdg-open, or macOS's open) ends with a failure status when no program takes the
// address or file; one still busy after openerPatienceMs has found a program and counts as
// opened. Its output is discarded: it names what it was asked to open, and that may be a
// sign-in address that must not end up in a session log.
namespace DesktopOpener {

inline constexpr int openerPatienceMs = 3000;

using Done = std::function<void(bool opened)>;

// Opens a web address, file or folder with its default program. `done` runs once, on the thread
// of `context`, unless `context` is gone by then.
void open(const QString& target, const QObject* context, Done done);

// Shows `files` selected in the desktop's file manager (org.freedesktop.FileManager1); where no
// file manager takes that request, opens the folder of the first one instead.
void showInFolder(const QStringList& files, const QObject* context, Done done);

} // namespace DesktopOpener
