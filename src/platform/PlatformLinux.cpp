#include "Platform.h"

#include "OwnExecutable.h"

#include <QFile>
#include <QFileInfo>

#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

QByteArray executableNativePath() {
    static const QByteArray path = QByteArray::fromStdString(ownExecutableNativePath());
    return path;
}

QString executablePath() {
    return QFile::decodeName(executableNativePath());
}

namespace {
// Every copy of the bundle carries the executable under this program's own name, whatever the
// bundle folder is called now.
QString bundleExecutable(const QString& bundlePath) {
    return bundlePath + QStringLiteral("/Contents/MacOS/") + QFileInfo(executablePath()).fileName();
}
} // namespace

bool meetsMinimumSystemVersion() {
    return true;
}

QString thisComputer() {
    return QStringLiteral("this computer");
}

bool addsDesktopPresence() {
    return true;
}

bool hasUserServiceManagers() {
    return true;
}

MenuLayout menuLayout() {
    return MenuLayout::freedesktop;
}

QString launchctlPath(const QString& bundlePath) {
    return bundlePath + QStringLiteral("/Contents/Helpers/launchctl");
}

QByteArray launchctlNativePath(const QByteArray& bundlePath) {
    return bundlePath + "/Contents/Helpers/launchctl";
}

int childEndDescriptor(qint64 pid) {
#ifdef SYS_pidfd_open
    // A pid descriptor (Linux 5.3): readable once the process has ended; closed on exec.
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

Command relaunchCommand(const QString& bundlePath) {
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\""), bundleExecutable(bundlePath)}};
}

Command logViewerCommand(const QStringList&) {
    return {};
}

Command openerCommand(const QString& target) {
    return {QStringLiteral("xdg-open"), {target}};
}

Command clearQuarantineCommand(const QString& bundlePath) {
    // Only where the tool exists; Linux desktops normally have none.
    const QString xattr = QStringLiteral("/usr/bin/xattr");
    if (!QFileInfo(xattr).isExecutable())
        return {};
    return {xattr, {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), bundlePath}};
}

Command openBundleCommand(const QString& bundlePath) {
    return {bundleExecutable(bundlePath), {}};
}

} // namespace Platform
