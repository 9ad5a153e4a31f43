#include "JobLaunch.h"

#include "FileTrust.h"
#include "Folders.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns the encoded strings and hands out the null-terminated pointer array exec wants.
class ArgumentVector {
public:
    explicit ArgumentVector(const QStringList& strings) {
        for (const QString& string : strings)
            m_storage.append(QFile::encodeName(string));
        for (QByteArray& bytes : m_storage)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }
    [[nodiscard]] char* const* data() const { return m_pointers.data(); }

private:
    QList<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

QStringList jobEnvironment(const JobDefinition& job) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : job.environmentVariables)
        environment.insert(name, value);
    return environment.toStringList();
}

QString logFolder(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// Output goes nowhere rather than into a folder another user can change: they could have put a
// link there to any of this user's files.
QByteArray logPath(const QString& path) {
    if (path.isEmpty())
        return QByteArrayLiteral("/dev/null");
    // launchd does not create log folders, but on macOS ~/Library/Logs always exists; in a fresh
    // home here it does not, and the job's output would be lost.
    static_cast<void>(Folders::make(logFolder(path), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH));
    if (FileTrust::problemWithPath(QFile::encodeName(logFolder(path)).toStdString()))
        return QByteArrayLiteral("/dev/null");
    return QFile::encodeName(path);
}

// Runs in the forked child only: puts path (or the null device, when it cannot be opened) on fd.
// A log file it creates is the user's alone: a job's output may name people.
void redirect(int fd, const char* path, int flags) {
    int opened = ::open(path, flags, 0600);
    if (opened < 0)
        opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
}

[[noreturn]] void failInChild(const char* what, const char* path, int exitCode) {
    char message[512];
    const int length = std::snprintf(message, sizeof message, "launchctl: cannot %s %s: %s\n", what, path,
                                     std::strerror(errno));
    const size_t size = length > 0 ? std::min(sizeof message - 1, static_cast<size_t>(length)) : 0;
    // Nobody is left to tell should this write fail as well.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, size);
    ::_exit(exitCode);
}

} // namespace

std::optional<QString> untrustedLogFolder(const JobDefinition& job) {
    for (const QString& path : {job.standardOutPath, job.standardErrorPath}) {
        const std::string folder = QFile::encodeName(logFolder(path)).toStdString();
        if (folder.empty())
            continue;
        if (const auto problem = FileTrust::problemWithPath(folder))
            return QString::fromStdString(FileTrust::refusal(folder, *problem));
    }
    return std::nullopt;
}

std::optional<pid_t> launchJob(const JobDefinition& job) {
    const ArgumentVector arguments(job.programArguments);
    const ArgumentVector environment(jobEnvironment(job));
    const QByteArray outPath = logPath(job.standardOutPath);
    const QByteArray errorPath = logPath(job.standardErrorPath);
    const QByteArray directory =
        job.workingDirectory.isEmpty() ? QByteArray("/") : QFile::encodeName(job.workingDirectory);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid > 0)
        return pid;

    ::setsid();
    // Should the supervisor die without stopping the job, the job hears of it at once instead of
    // running on unsupervised.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(1);
    // A job starts as launchd starts one: default dispositions and nothing blocked, whatever
    // the supervisor or its own caller had set.
    for (int number = 1; number < NSIG; ++number)
        ::signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    redirect(STDOUT_FILENO, outPath.constData(), O_WRONLY | O_CREAT | O_APPEND);
    redirect(STDERR_FILENO, errorPath.constData(), O_WRONLY | O_CREAT | O_APPEND);
    ::close_range(3, ~0U, 0);

    if (::chdir(directory.constData()) != 0)
        failInChild("enter working directory", directory.constData(), 127);
    ::execvpe(arguments.data()[0], arguments.data(), environment.data());
    failInChild("run", arguments.data()[0], 127);
}
