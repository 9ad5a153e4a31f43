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
    return QByteArray::fromStdString(state.serialise());
}

JobState deserialise(const QByteArray& text) {
    return JobState::parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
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

QByteArray JobStore::readSummary() const {
    QFile file(path(".summary"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool JobStore::writeSummary(const QByteArray& text) const {
    return writeAtomically(path(".summary"), text);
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
    QFile::remove(path(".summary"));
}

QString JobStore::path(const char* suffix) const {
    return m_directory + QLatin1Char('/') + m_label + QLatin1String(suffix);
}
