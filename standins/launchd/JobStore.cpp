#include "JobStore.h"

#include "FileTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Owner-only whatever the umask: a record the group could change would not be trusted again.
bool writeAtomically(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           file.write(data) == data.size() && file.commit();
}

QByteArray serialise(const JobState& state) {
    QByteArray text;
    const auto line = [&text](const char* key, auto value) {
        text += key;
        text += '=';
        text += QByteArray::number(value);
        text += '\n';
    };
    line("supervisor-pid", state.supervisor.pid);
    line("supervisor-start", state.supervisor.startTime);
    line("job-pid", state.job.pid);
    line("job-start", state.job.startTime);
    line("runs", state.runs);
    if (state.lastExitCode)
        line("last-exit-code", *state.lastExitCode);
    if (state.lastSignal)
        line("last-signal", *state.lastSignal);
    return text;
}

JobState deserialise(const QByteArray& text) {
    JobState state;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.first(equals);
        const QByteArray value = line.sliced(equals + 1);
        bool ok = false;
        if (key == "supervisor-pid" || key == "job-pid") {
            const int pid = value.toInt(&ok);
            (key == "job-pid" ? state.job : state.supervisor).pid = ok && pid > 0 ? pid : 0;
        } else if (key == "supervisor-start" || key == "job-start") {
            const quint64 start = value.toULongLong(&ok);
            (key == "job-start" ? state.job : state.supervisor).startTime = ok ? start : 0;
        } else if (key == "runs") {
            state.runs = value.toInt();
        } else if (key == "last-exit-code" || key == "last-signal") {
            const int number = value.toInt(&ok);
            if (ok)
                (key == "last-signal" ? state.lastSignal : state.lastExitCode) = number;
        }
    }
    return state;
}

} // namespace

JobStore::JobStore(QString directory, QString label)
    : m_directory(std::move(directory))
    , m_label(std::move(label)) {}

QString JobStore::defaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/kivu-launchd");
    return QDir::homePath() + QStringLiteral("/Library/Application Support/kivu-launchd");
}

bool JobStore::createDirectory() const {
    if (!QDir().mkpath(QFileInfo(m_directory).absolutePath()))
        return false;
    return ::mkdir(QFile::encodeName(m_directory).constData(), 0700) == 0 || errno == EEXIST;
}

std::optional<JobState> JobStore::readState() const {
    QFile file(path(".state"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return deserialise(file.readAll());
}

bool JobStore::writeState(const JobState& state) const {
    return writeAtomically(path(".state"), serialise(state));
}

std::optional<QByteArray> JobStore::readDefinition() const {
    QFile file(path(".plist"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool JobStore::writeDefinition(const QByteArray& data) const {
    return writeAtomically(path(".plist"), data);
}

std::optional<QString> JobStore::untrusted() const {
    for (const QString& path : {m_directory, path(".state"), path(".plist")}) {
        const std::string name = QFile::encodeName(path).toStdString();
        if (const auto problem = FileTrust::problemWithPath(name))
            return QString::fromStdString(FileTrust::refusal(name, *problem));
    }
    return std::nullopt;
}

void JobStore::remove() const {
    QFile::remove(path(".state"));
    QFile::remove(path(".plist"));
}

QString JobStore::path(const char* suffix) const {
    return m_directory + QLatin1Char('/') + m_label + QLatin1String(suffix);
}
