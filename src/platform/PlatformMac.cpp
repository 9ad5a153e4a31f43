/*
 * Supplies the macOS answers to what the program asks about its platform: where its executable
 * lies, which menu layout applies and which system tool does a job. The command functions start
 * nothing themselves; they return a program path with its argument list for the caller to run.
 * childEndDescriptor() differs in that it hands out an open descriptor, which the caller has to
 * close.
 */
#include "Platform.h"

#include "OwnExecutable.h"

#include <QFile>
#include <QOperatingSystemVersion>

#include <fcntl.h>
#include <sys/event.h>
#include <unistd.h>

namespace Platform {

QByteArray executableNativePath() {
    // Worked out on the first call and kept for the life of the process.
    static const QByteArray path = QByteArray::fromStdString(ownExecutableNativePath());
    return path;
}

QString executablePath() {
    return QFile::decodeName(executableNativePath());
}

bool meetsMinimumSystemVersion() {
    return QOperatingSystemVersion::current() >= QOperatingSystemVersion(QOperatingSystemVersion::MacOS, 13);
}

QString thisComputer() {
    return QStringLiteral("this Mac");
}

bool addsDesktopPresence() {
    return false;
}

bool hasUserServiceManagers() {
    return false;
}

MenuLayout menuLayout() {
    return MenuLayout::mac;
}

QString launchctlPath(const QString&) {
    return QStringLiteral("/bin/launchctl");
}

QByteArray launchctlNativePath(const QByteArray&) {
    return QByteArrayLiteral("/bin/launchctl");
}

int childEndDescriptor(qint64 pid) {
    // A queue of its own that holds the process's exit: readable once it has ended.
    const int queue = ::kqueue();
    if (queue < 0)
        return -1;
    (void)::fcntl(queue, F_SETFD, FD_CLOEXEC);
    struct kevent change;
    // EV_ONESHOT drops the filter once the exit has been delivered. Registering fails when no
    // process has this pid, so -1 does not mean that the process still runs.
    EV_SET(&change, static_cast<uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    if (::kevent(queue, &change, 1, nullptr, 0, nullptr) != 0) {
        ::close(queue);
        return -1;
    }
    return queue;
}

Command relaunchCommand(const QString& bundlePath) {
    // sh binds the argument after the script to $0, so spaces or quotes in the path are never
    // parsed as shell code. Without -n, open would only bring forward an instance that still runs;
    // the sleep leaves it a second to quit.
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("sleep 1; /usr/bin/open \"$0\""), bundlePath}};
}

Command logViewerCommand(const QStringList& logFiles) {
    QStringList arguments{QStringLiteral("-a"), QStringLiteral("/System/Applications/Utilities/Console.app")};
    arguments += logFiles;
    return {QStringLiteral("/usr/bin/open"), arguments};
}

Command openerCommand(const QString& target) {
    return {QStringLiteral("/usr/bin/open"), {target}};
}

Command clearQuarantineCommand(const QString& bundlePath) {
    return {QStringLiteral("/usr/bin/xattr"),
            {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), bundlePath}};
}

Command openBundleCommand(const QString& bundlePath) {
    // -n starts a new instance even while another one of the same bundle is running.
    return {QStringLiteral("/usr/bin/open"), {QStringLiteral("-n"), bundlePath}};
}

} // namespace Platform
