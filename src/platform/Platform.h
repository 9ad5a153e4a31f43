#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Everything that differs between macOS and Linux. Callers never test the platform themselves;
// the build picks PlatformMac.cpp or PlatformLinux.cpp.
namespace Platform {

// Path of the running executable in the file system's own bytes, read once, on first use, and
// fixed from then on: an update that replaces the file must not change where a relaunch looks.
// Readable before any Qt application object exists.
[[nodiscard]] QByteArray executableNativePath();
[[nodiscard]] QString executablePath();

// Whether the window can run on this system (macOS 13 or later; always on Linux).
[[nodiscard]] bool meetsMinimumSystemVersion();

// How the texts the user reads name the machine the reader is plugged into: "this Mac" on macOS,
// "this computer" elsewhere.
[[nodiscard]] QString thisComputer();

// Whether the application adds a tray icon and desktop notifications of its own (Linux desktops);
// on macOS the Dock icon is the application's only presence.
[[nodiscard]] bool addsDesktopPresence();

// Whether a systemd user manager may keep the agent running here (Linux), rather than launchd.
[[nodiscard]] bool hasUserServiceManagers();

// How the menu bar is laid out, by the conventions of the desktop: on a Mac, About, Settings and
// Quit in the application's own menu and a Window menu; on a Linux desktop, the menu bar of the
// window with File › Quit, Edit › Preferences and Help › About, opened by F10 as well as by Alt.
enum class MenuLayout { mac, freedesktop };
[[nodiscard]] MenuLayout menuLayout();

// The launchctl tool that answers for the agent's job: the system's on macOS, the bundled
// job runner elsewhere.
[[nodiscard]] QString launchctlPath(const QString& bundlePath);
[[nodiscard]] QByteArray launchctlNativePath(const QByteArray& bundlePath);

// A descriptor that becomes readable once the child process `pid` has ended, which is left for
// the caller to reap: the end of a child heard without a signal handler. -1 where the system
// gives none. The caller closes it.
[[nodiscard]] int childEndDescriptor(qint64 pid);

// Program and arguments that start the bundle again after a one-second pause, once this
// process has quit. The bundle path travels as the shell's $0, never inside the script.
struct Command {
    QString program;
    QStringList arguments;
};
[[nodiscard]] Command relaunchCommand(const QString& bundlePath);

// Program and arguments that open the agent's log files in the log viewer. Empty program:
// open each file with the desktop's default handler instead.
[[nodiscard]] Command logViewerCommand(const QStringList& logFiles);

// Program and arguments that open a web address, file or folder with its default program, and
// end with a failure status when none takes it.
[[nodiscard]] Command openerCommand(const QString& target);

// Program and arguments that clear the download quarantine mark from an installed bundle.
// Empty program: this platform has no such mark.
[[nodiscard]] Command clearQuarantineCommand(const QString& bundlePath);

// Program and arguments that start an installed bundle as a new instance.
[[nodiscard]] Command openBundleCommand(const QString& bundlePath);

} // namespace Platform
