/*
 * Composes the paths of the support folder from one root, Agent::supportDirectory(), and creates
 * its folders. The service files hang off serviceDirectory(), which itself lies in the support
 * folder, so a change of root moves them all. makeFolders() goes through refusal() before it
 * creates anything.
 */
#include "SupportFiles.h"

#include "PrivateFiles.h"

#include "agent/Locations.h"

namespace SupportFiles {

namespace {
QString inSupport(const char* name) {
    return directory() + QLatin1Char('/') + QLatin1String(name);
}
QString inService(const char* name) {
    return serviceDirectory() + QLatin1Char('/') + QLatin1String(name);
}
} // namespace

QString directory() {
    return Agent::supportDirectory();
}
QString statusFile() {
    return inSupport("status.json");
}
QString credentialsFile() {
    return inSupport("credentials.json");
}
QString configFile() {
    return inSupport("config.env");
}
QString configLockFile() {
    return inSupport(".config.env.lock");
}
QString runLockFile() {
    return inSupport(".agent.lock");
}

QString serviceDirectory() {
    return inSupport("service");
}
QString badgesFile() {
    return inService("badges.json");
}
QString scheduleFile() {
    return inService("schedule.json");
}
QString outageFile() {
    return inService("outage");
}
QString updateFile() {
    return inService("update.json");
}
QString tapsDirectory() {
    return inService("taps");
}

// Passes the home folder as top, so the support folder and each folder above it up to the home
// folder are examined, and nothing higher.
std::optional<QString> refusal() {
    const auto problem = PrivateFiles::untrustedFolder(directory(), Agent::homeDirectory());
    if (!problem)
        return std::nullopt;
    return QStringLiteral("Refusing to use the support folder %1: %2.").arg(directory(), *problem);
}

bool makeFolders(QString* error) {
    if (const auto refused = refusal()) {
        if (error)
            *error = *refused;
        return false;
    }
    // Outermost first: makeFolder gives missing parents 0755, so starting with the taps folder
    // would leave the support folder readable by others until its own turn.
    return PrivateFiles::makeFolder(directory(), error) &&
           PrivateFiles::makeFolder(serviceDirectory(), error) &&
           PrivateFiles::makeFolder(tapsDirectory(), error);
}

} // namespace SupportFiles
