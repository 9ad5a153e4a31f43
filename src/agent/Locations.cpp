/*
 * Builds the agent's paths from two roots: the home folder for settings, property list and logs,
 * and the application bundle for the agent executable. The label, resolved once per process, goes
 * into the support directory, the property list and the log names, so agents with different labels
 * keep their files apart. The bundle is worked out in native bytes first, and mainBundle() is
 * decoded from that result.
 */
#include "Locations.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "platform/Platform.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace Agent {

namespace {

// A base that already ends in a slash gets no second one: "/" and "Library/Logs" give
// "/Library/Logs", which matters when the home folder falls back to the root.
QString join(const QString& base, const QString& relative) {
    if (base.endsWith(QLatin1Char('/')))
        return base + relative;
    return base + QLatin1Char('/') + relative;
}

} // namespace

QString labelFor(const std::optional<QString>& environmentValue) {
    return environmentValue ? *environmentValue : QString::fromLatin1(defaultLabel);
}

QString label() {
    // A function-local static is initialised exactly once, even when first used from several threads.
    static const QString resolved = [] {
        const char* value = std::getenv(labelVariable);
        return labelFor(value ? std::optional<QString>(QString::fromLocal8Bit(value)) : std::nullopt);
    }();
    return resolved;
}

QString logBaseName(const QString& label) {
    return label == QLatin1String(defaultLabel) ? QStringLiteral("kivu-rfid-bridge") : label;
}

QString supportDirectory() {
    return join(homeDirectory(), QStringLiteral("Library/Application Support/") + label());
}

QString launchAgentPlist() {
    return join(homeDirectory(),
                QStringLiteral("Library/LaunchAgents/") + label() + QStringLiteral(".plist"));
}

QStringList logFiles() {
    const QString logs = join(homeDirectory(), QStringLiteral("Library/Logs"));
    const QString base = logBaseName(label());
    return {join(logs, base + QStringLiteral(".err.log")), join(logs, base + QStringLiteral(".log"))};
}

QString agentExecutableIn(const QString& bundlePath) {
    return join(bundlePath, QString::fromLatin1(agentInBundle));
}

QString agentExecutable() {
    return agentExecutableIn(mainBundle());
}

// Stays in bytes throughout, because a path that is not valid text in the file name encoding could
// come back changed from a trip through QString.
QByteArray agentExecutableNativeIn(const QByteArray& bundlePath) {
    return QByteArray::fromStdString(pathInBundle(bundlePath.toStdString(), agentInBundle));
}

QByteArray agentExecutableNative() {
    return agentExecutableNativeIn(mainBundleNative());
}

QByteArray bundleOfExecutableNative(const QByteArray& executablePath) {
    // The front door finds the agent with the same rule, before Qt is loaded.
    return QByteArray::fromStdString(bundleOfExecutablePath(executablePath.toStdString()));
}

QString bundleOfExecutable(const QString& executablePath) {
    return QFile::decodeName(bundleOfExecutableNative(QFile::encodeName(executablePath)));
}

// The executable's path is looked up on the first call only; later calls return the stored bytes.
QByteArray mainBundleNative() {
    static const QByteArray bundle = bundleOfExecutableNative(Platform::executableNativePath());
    return bundle;
}

QString mainBundle() {
    return QFile::decodeName(mainBundleNative());
}

QString homeDirectoryFor(const char* homeVariable) {
    if (homeVariable && *homeVariable)
        return QFile::decodeName(homeVariable);
    // The entry lives in storage that a later getpwuid() may overwrite, so its directory is
    // decoded into a QString of its own before returning.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QDir::rootPath();
}

QString homeDirectory() {
    return homeDirectoryFor(std::getenv("HOME"));
}

} // namespace Agent
