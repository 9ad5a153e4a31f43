/*
 * Answers the service's questions from files, read again at each call with nothing kept between
 * calls. A missing file and an unreadable one are told apart where the difference matters: no
 * schedule file means nothing is planned, while a broken one means the schedule is unknown. JSON
 * objects go through one helper that reduces each kind of failure to an absent value.
 */
#include "ServiceFiles.h"

#include "files/AtomicFile.h"
#include "files/SupportFiles.h"
#include "reader/CardUid.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace ServiceFiles {

namespace {

constexpr qint64 largestServiceFile = 4 * 1024 * 1024;

// A failed read, broken JSON and JSON that is not an object all look the same to the caller.
std::optional<QJsonObject> objectIn(const QString& path) {
    const auto content = AtomicFile::read(path, largestServiceFile);
    if (!content)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*content);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

bool outage() {
    return QFileInfo::exists(SupportFiles::outageFile());
}

std::optional<QList<ScheduledOccurrence>> schedule() {
    const QString path = SupportFiles::scheduleFile();
    if (!QFileInfo::exists(path))
        return QList<ScheduledOccurrence>{};
    const auto content = AtomicFile::read(path, largestServiceFile);
    return content ? Schedule::parse(*content) : std::nullopt;
}

// Expects uid in the form CardUid::normalised gives, since only the keys are normalised here.
std::optional<QString> badgeHolder(const QString& uid) {
    const auto badges = objectIn(SupportFiles::badgesFile());
    if (!badges)
        return std::nullopt;
    // Keys may be written in any case and with separators, as people copy UIDs from readers.
    for (auto it = badges->begin(); it != badges->end(); ++it) {
        // A key that yields no UID compares unequal to every uid and is skipped.
        if (CardUid::normalised(it.key()) != uid)
            continue;
        // The holder is either a plain string or an object with a "name" string. The first
        // matching key decides: if its value is neither, the badge counts as unknown and later
        // keys are not tried.
        const QJsonValue holder = it.value();
        if (holder.isString())
            return holder.toString();
        const QJsonValue name = holder.toObject().value(QLatin1String("name"));
        if (name.isString())
            return name.toString();
        return std::nullopt;
    }
    return std::nullopt;
}

// Exactly one of the two fields is set on every path. A string under "error" wins over any
// "version" beside it.
UpdateOffer updateOffer() {
    const QString path = SupportFiles::updateFile();
    if (!QFileInfo::exists(path))
        return {std::nullopt, QStringLiteral("Couldn't reach the update server. Try again later.")};
    const auto answer = objectIn(path);
    if (!answer)
        return {std::nullopt, QStringLiteral("The update server sent an answer this app can't read.")};
    const QJsonValue error = answer->value(QLatin1String("error"));
    if (error.isString())
        return {std::nullopt, error.toString()};
    const QJsonValue version = answer->value(QLatin1String("version"));
    if (!version.isString())
        return {std::nullopt, QStringLiteral("The update server sent an answer this app can't read.")};
    return {version.toString(), std::nullopt};
}

} // namespace ServiceFiles
