#include "Autostart.h"

#include "Commands.h"
#include "JobDefinition.h"
#include "JobStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Autostart {

namespace {

constexpr qint64 largestDefinition = 1024 * 1024;

void warn(const QString& text) {
    std::fputs((QStringLiteral("launchctl: ") + text + u'\n').toLocal8Bit().constData(), stderr);
}

// The launchctl that the user and the application run: the entry beside this runner, which hands
// every command but print on to it, or this program itself when it runs alone.
QString ownProgram() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const QString self = QFile::decodeName(QByteArray::fromStdString(path.string()));
    const QString entry = QFileInfo(self).path() + QStringLiteral("/launchctl");
    return QFileInfo(entry).isExecutable() ? entry : self;
}

// Desktop entries reserve these characters in an Exec argument unless it is quoted.
bool needsQuotes(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument)
        if (reserved.contains(c))
            return true;
    return false;
}

// Inside quotes, these four are escaped with a backslash.
QString quoted(const QString& argument) {
    QString text;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            text += u'\\';
        text += c;
    }
    return u'"' + text + u'"';
}

bool isLoaded(const QString& label) {
    const auto state = JobStore(JobStore::defaultDirectory(), label).readState();
    return state && state->supervisor.isRunning();
}

bool anyJobLoaded() {
    const QStringList records =
        QDir(JobStore::defaultDirectory()).entryList({QStringLiteral("*.state")}, QDir::Files);
    return std::any_of(records.begin(), records.end(),
                       [](const QString& record) { return isLoaded(record.chopped(6)); });
}

QString entryText(const QString& exec) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kivu RFID Bridge login jobs\n"
                          "Comment=Starts the jobs in ~/Library/LaunchAgents, as launchd does at login\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec);
}

} // namespace

QString entryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories ignore a relative value.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/kivu-launchd.desktop");
}

std::optional<QString> execLine(const QString& program, const QStringList& arguments) {
    QStringList parts;
    for (const QString& argument : QStringList{program} + arguments) {
        for (const QChar c : argument)
            if (c.category() == QChar::Other_Control)
                return std::nullopt;
        QString part = needsQuotes(argument) ? quoted(argument) : argument;
        // Field codes start with %; then the desktop file's own string escaping of backslashes.
        part.replace(u'%', QStringLiteral("%%"));
        part.replace(u'\\', QStringLiteral("\\\\"));
        parts.append(part);
    }
    return parts.join(u' ');
}

void enable() {
    const QString program = ownProgram();
    const auto exec = program.isEmpty() ? std::nullopt : execLine(program, {QString::fromLatin1(command)});
    if (!exec) {
        warn(QStringLiteral("cannot name this program in a login entry; jobs will not load at login"));
        return;
    }
    const QByteArray text = entryText(*exec).toUtf8();
    const QString path = entryPath();
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.read(largestDefinition) == text)
        return;
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) ||
        file.write(text) != text.size() || !file.commit())
        warn(QStringLiteral("cannot write %1; jobs will not load at login").arg(path));
}

void disableIfNoJobsLoaded() {
    if (anyJobLoaded())
        return;
    QFile entry(entryPath());
    if (entry.exists() && !entry.remove())
        warn(QStringLiteral("cannot remove %1: %2").arg(entry.fileName(), entry.errorString()));
}

int loadUserJobs() {
    const QDir agents(QDir::homePath() + QStringLiteral("/Library/LaunchAgents"));
    const QStringList names = agents.entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name);
    int status = 0;
    bool anyWanted = false;
    for (const QString& name : names) {
        const QString path = agents.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > largestDefinition)
            continue;
        QString error;
        const auto job = JobDefinition::parse(file.read(largestDefinition), &error);
        if (!job || !job->startsAtLoad())
            continue;
        anyWanted = true;
        if (!isLoaded(job->label) && Commands::bootstrap(path) != 0)
            status = Commands::exitInputOutputError;
    }
    if (!anyWanted)
        disableIfNoJobsLoaded();
    return status;
}

} // namespace Autostart
