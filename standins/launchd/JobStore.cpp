/*
 * Maps one job's label to its files in the state folder and reads and writes them. Reads share one
 * bounded path and report absence as an empty optional; writes share one atomic replacement, so a
 * reader sees the old content or the new, never a mixture. The files are replaced one by one, not
 * as a set, and these methods take no lock themselves.
 */
#include "JobStore.h"

#include "FileTrust.h"
#include "Folders.h"
#include "JobDefinition.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// Owner-only whatever the umask: a record the group could change would not be trusted again.
bool writeAtomically(const QString& path, const QByteArray& data) {
    // Data goes to a temporary file that commit renames into place. The permissions are narrowed
    // before any data is written, and if a step fails the chain stops and the previous file
    // remains.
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
    return Folders::make(m_directory, S_IRWXU);
}

// The size limit for property lists applies to the state and summary files as well.
std::optional<QByteArray> JobStore::read(const char* suffix) const {
    // Never waited on, and never through a link: a FIFO, a device or a link in a record's place
    // reads as no record.
    const auto content = RegularFile::readPath(QFile::encodeName(path(suffix)).toStdString(), false,
                                               JobDefinition::largestFile);
    return content ? std::optional(QByteArray::fromStdString(*content)) : std::nullopt;
}

std::optional<JobState> JobStore::readState() const {
    const auto content = read(".state");
    return content ? std::optional(deserialise(*content)) : std::nullopt;
}

bool JobStore::writeState(const JobState& state) const {
    return writeAtomically(path(".state"), serialise(state));
}

std::optional<QByteArray> JobStore::readDefinition() const {
    return read(".plist");
}

bool JobStore::writeDefinition(const QByteArray& data) const {
    return writeAtomically(path(".plist"), data);
}

QByteArray JobStore::readSummary() const {
    // A missing summary and an empty one look the same to the caller.
    return read(".summary").value_or(QByteArray());
}

bool JobStore::writeSummary(const QByteArray& text) const {
    return writeAtomically(path(".summary"), text);
}

std::optional<QString> JobStore::untrusted() const {
    // The call to path in the list means the member function, because the loop variable of that
    // name is not yet in scope there. The folder comes first, so its problem is the one reported.
    for (const QString& path : {m_directory, path(".state"), path(".plist")}) {
        const std::string name = QFile::encodeName(path).toStdString();
        if (const auto problem = FileTrust::problemWithPath(name))
            return QString::fromStdString(FileTrust::refusal(name, *problem));
    }
    return std::nullopt;
}

void JobStore::remove() const {
    // The state file goes first, since its presence is what marks the job as loaded. Files already
    // missing are no error.
    QFile::remove(path(".state"));
    QFile::remove(path(".plist"));
    QFile::remove(path(".summary"));
}

QString JobStore::path(const char* suffix) const {
    return m_directory + QLatin1Char('/') + m_label + QLatin1String(suffix);
}
