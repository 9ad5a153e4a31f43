#include "Autostart.h"

#include "Commands.h"
#include "FileTrust.h"
#include "Folders.h"
#include "JobDefinition.h"
#include "JobStore.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Autostart {

namespace {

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

QString configHome() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories ignore a relative value.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config;
}

QString entryFolder() {
    return configHome() + QStringLiteral("/autostart");
}

std::string native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The desktop runs whatever the entry says at the next login, as this user: the folders that
// hold it are held to the job runner's own rules, since whoever can change them can put an
// entry of their own in its place. The refusal line, or nothing when they can be trusted.
std::optional<QString> untrustedFolders() {
    for (const QString& folder : {configHome(), entryFolder()}) {
        if (const auto problem = FileTrust::problemWithPath(native(folder)))
            return QString::fromStdString(FileTrust::refusal(native(folder), *problem));
    }
    return std::nullopt;
}

// What is at the entry's place now.
struct Present {
    bool exists = false;
    bool plainFile = false;             // a regular file, not a link, a FIFO or anything else
    std::optional<std::string> problem; // it is another user's
    std::optional<std::string> text;    // its content, when it is a regular file that can be trusted
};

Present present() {
    Present found;
    struct stat info {};
    if (::lstat(native(entryPath()).c_str(), &info) != 0)
        return found;
    found.exists = true;
    // Another user's entry is theirs to answer for. One of ours that others could change is
    // simply not trusted: it is written anew.
    if (info.st_uid != ::getuid()) {
        found.problem = FileTrust::problemWithEntry(native(entryPath()));
        return found;
    }
    found.plainFile = S_ISREG(info.st_mode);
    if (!found.plainFile)
        return found;
    const int fd = RegularFile::open(native(entryPath()), false);
    if (fd < 0)
        return found;
    if (!FileTrust::problemWithOpen(fd))
        found.text = RegularFile::read(fd, JobDefinition::largestFile);
    ::close(fd);
    return found;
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
    return entryFolder() + QStringLiteral("/kivu-launchd.desktop");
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
    // Both folders owner-only, as the XDG base directory rules ask, whatever the umask.
    if (!Folders::make(configHome(), S_IRWXU) || !Folders::make(entryFolder(), S_IRWXU)) {
        warn(QStringLiteral("cannot create %1; jobs will not load at login").arg(entryFolder()));
        return;
    }
    if (const auto refusal = untrustedFolders()) {
        warn(*refusal + QStringLiteral("; jobs will not load at login"));
        return;
    }
    const Present current = present();
    if (current.problem) {
        warn(QString::fromStdString(FileTrust::refusal(native(path), *current.problem)) +
             QStringLiteral("; jobs will not load at login"));
        return;
    }
    // An entry of ours that others could change is written anew: what they may have put in it
    // goes, and the new file is the user's alone.
    if (current.text && *current.text == text.toStdString())
        return;
    // A link, a FIFO or anything else but a plain file goes first: the new entry replaces it and
    // is never written through it.
    if (current.exists && !current.plainFile && ::unlink(native(path).c_str()) != 0) {
        warn(QStringLiteral("cannot replace %1; jobs will not load at login").arg(path));
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text) != text.size() || !file.commit())
        warn(QStringLiteral("cannot write %1; jobs will not load at login").arg(path));
}

void disableIfNoJobsLoaded() {
    if (anyJobLoaded() || !present().exists)
        return;
    // Not ours to remove when another user can change the folder or owns the entry.
    if (const auto refusal = untrustedFolders()) {
        warn(*refusal + QStringLiteral("; the login entry stays"));
        return;
    }
    if (const auto problem = present().problem) {
        warn(QString::fromStdString(FileTrust::refusal(native(entryPath()), *problem)) +
             QStringLiteral("; the login entry stays"));
        return;
    }
    QFile entry(entryPath());
    if (!entry.remove())
        warn(QStringLiteral("cannot remove %1: %2").arg(entry.fileName(), entry.errorString()));
}

int loadUserJobs() {
    const QDir agents(QDir::homePath() + QStringLiteral("/Library/LaunchAgents"));
    const QStringList names = agents.entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name);
    int status = 0;
    bool anyWanted = false;
    for (const QString& name : names) {
        const QString path = agents.filePath(name);
        const auto content = RegularFile::readPath(native(path), true, JobDefinition::largestFile);
        if (!content)
            continue;
        QString error;
        const auto job = JobDefinition::parse(QByteArray::fromStdString(*content), &error);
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
