/*
 * Moves the running bundle into an Applications folder in steps that can fail without losing an
 * installed copy. The bundle is first copied under a hidden staging name in the destination
 * folder, and only a complete copy is renamed to its final name. Errors travel as ready-to-show
 * text, where an empty string means success. The user-facing steps are callbacks in the
 * environment, called in a fixed order that ends with terminate on every path but notNeeded.
 */
#include "MoveToApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::path native(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// The three values are filled in by one arg call, so a percent sign in a path is not taken for a
// placeholder. A result reads like: Couldn't copy Kivu.app into “/Applications”: Permission
// denied.
QString failure(const QString& what, const QString& path, const std::error_code& error) {
    return QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(error.message().c_str()));
}

} // namespace

// The slashes make these match whole path parts: "/Volumes/Kivu/Kivu.app" matches,
// "/VolumesOld/Kivu.app" does not. The second part may stand anywhere in the path.
bool MoveToApplications::isNeeded(const QString& bundlePath) {
    return bundlePath.startsWith(QLatin1String("/Volumes/")) ||
           bundlePath.contains(QLatin1String("/AppTranslocation/"));
}

QString MoveToApplications::copyTree(const QString& from, const QString& to) {
    std::error_code error;
    fs::copy(native(from), native(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error)
        return {};
    // Name the side that failed: the bundle when it cannot be read, else the folder it goes to.
    if (!QFileInfo::exists(from))
        return failure(QStringLiteral("Couldn't copy"), from, error);
    return failure(QStringLiteral("Couldn't copy %1 into").arg(QFileInfo(from).fileName()),
                   QFileInfo(to).path(), error);
}

QString MoveToApplications::replaceItem(const QString& target, const QString& replacement) {
    // Step the old bundle aside, put the new one in its place, then drop the old one; a failure
    // in the middle puts the old one back.
    const QFileInfo info(target);
    // The same folder means the same file system, so stepping aside is a plain rename and not a
    // second copy.
    const fs::path aside =
        native(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".replaced"));
    std::error_code error;
    fs::remove_all(aside, error);
    fs::rename(native(target), aside, error);
    if (error)
        return failure(QStringLiteral("Couldn't replace %1 in").arg(info.fileName()), info.path(), error);
    fs::rename(native(replacement), native(target), error);
    if (error) {
        std::error_code ignored;
        fs::rename(aside, native(target), ignored);
        return failure(QStringLiteral("Couldn't replace %1 in").arg(info.fileName()), info.path(), error);
    }
    fs::remove_all(aside, error);
    return {};
}

MoveToApplications::Outcome MoveToApplications::run(const Environment& e) {
    if (!isNeeded(e.source))
        return Outcome::notNeeded;
    if (!e.confirm()) {
        e.terminate();
        return Outcome::declined;
    }

    QString folder = e.systemApplications;
    // Falls back to the Applications folder in the user's home when the system one is absent or
    // not writable by this user.
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) {
        folder = e.home + QStringLiteral("/Applications");
        QDir().mkpath(folder); // a failure shows up as the copy's error below
    }
    const QString name = QFileInfo(e.source).fileName();
    const QString destination = folder + QLatin1Char('/') + name;
    const QString staging = folder + QStringLiteral("/.") + name + QStringLiteral(".incoming");

    std::error_code ignored;
    fs::remove_all(native(staging), ignored); // what an earlier failed attempt left behind
    QString error = copyTree(e.source, staging);
    if (error.isEmpty()) {
        // exists() follows links and is false for a dangling one, so links are tested separately.
        // A directory cannot be renamed onto a link or a non-empty directory, hence the detour
        // through replaceItem.
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) {
            error = replaceItem(destination, staging);
        } else {
            std::error_code moveError;
            fs::rename(native(staging), native(destination), moveError);
            if (moveError)
                error = failure(QStringLiteral("Couldn't move %1 into").arg(name), folder, moveError);
        }
    }
    if (!error.isEmpty()) {
        e.showError(error);
        e.terminate();
        return Outcome::failed;
    }

    // Comes before the copy is opened, so that it starts with the quarantine already cleared. An
    // empty program means there is nothing to run.
    const Platform::Command clear = Platform::clearQuarantineCommand(destination);
    if (!clear.program.isEmpty())
        e.runAndWait(clear);
    e.openInstalledCopy(destination);
    e.terminate();
    return Outcome::moved;
}
