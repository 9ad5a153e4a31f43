/*
 * Compares the version in the application's Info.plist with the one the update server offers, and
 * writes the offered version into Info.plist when it is newer. checkUpdate() runs its checks in
 * order and stops at the first that settles the result. Once the arguments are accepted, each
 * ending goes through one UpdateReport, which picks JSON or plain text and supplies the exit code.
 */
#include "Commands.h"

#include "JsonOutput.h"
#include "files/BundleInfo.h"
#include "files/Installation.h"
#include "files/SupportFiles.h"
#include "service/ServiceFiles.h"
#include "service/VersionNumber.h"

#include "agent/Config.h"

#include <QJsonObject>

namespace Commands {

namespace {

// The settings window's reading of a switch: off only for these words, in any case.
bool autoUpdateOn() {
    // Lower-casing first lets "OFF" match "off". A missing or empty setting matches none of the
    // words and counts as on.
    const QString value = Agent::readConfig().value(QStringLiteral("KIVU_AUTO_UPDATE")).toLower();
    return !(value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("no") ||
             value == QLatin1String("off"));
}

// Holds the output form for one run, so checkUpdate() need not test it at each exit. failed() and
// done() give back the exit code for the caller to return at once. In JSON the final line carries
// "ok" and a progress line does not, which tells them apart.
class UpdateReport {
public:
    explicit UpdateReport(bool json)
        : m_json(json) {}

    int failed(const QString& error) const {
        if (m_json)
            Output::jsonLine({{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
        else
            Output::errorLine(QStringLiteral("Couldn't check for updates: %1").arg(error));
        return exitFailure;
    }

    void progress(const QString& text) const {
        if (m_json)
            Output::jsonLine({{QStringLiteral("progress"), text}});
        else
            Output::line(text);
    }

    // In JSON the text is dropped, and updated alone tells an install from having nothing to do.
    int done(bool updated, const QString& text) const {
        if (m_json)
            Output::jsonLine({{QStringLiteral("ok"), true}, {QStringLiteral("updated"), updated}});
        else
            Output::line(text);
        return exitOk;
    }

private:
    bool m_json;
};

} // namespace

int checkUpdate(const QStringList& arguments) {
    const bool json = arguments == QStringList{QStringLiteral("--json")};
    if (!json && !arguments.isEmpty()) {
        Output::errorLine(QStringLiteral("Usage: check-update [--json]"));
        return exitBadArgument;
    }
    const UpdateReport report(json);
    // The settings and the update server's answer both live in the support folder.
    if (const auto refused = SupportFiles::refusal())
        return report.failed(*refused);
    const QString infoPlist = Installation::infoPlist();
    const auto installedText = BundleInfo::shortVersion(infoPlist);
    const auto installed = installedText ? VersionNumber::parse(*installedText) : std::nullopt;
    if (!installed)
        return report.failed(QStringLiteral("Couldn't read this app's version."));

    const ServiceFiles::UpdateOffer offer = ServiceFiles::updateOffer();
    if (offer.error)
        return report.failed(*offer.error);
    // Relies on an offer without an error carrying a version.
    const auto offered = VersionNumber::parse(*offer.version);
    if (!offered)
        return report.failed(QStringLiteral("The update server offered a version this app can't read."));

    // An equal or older offer is a success with nothing installed, so the version is not moved
    // back.
    if (*offered <= *installed)
        return report.done(false,
                           QStringLiteral("Kivu RFID Bridge %1 is the newest version.").arg(*installedText));
    // Asked after the comparison, so an up-to-date app succeeds even with the switch off; a newer
    // version that may not be installed is a failure.
    if (!autoUpdateOn())
        return report.failed(
            QStringLiteral("Kivu RFID Bridge %1 is available, but installing updates is turned "
                           "off in Settings.")
                .arg(*offer.version));

    report.progress(QStringLiteral("Downloading Kivu RFID Bridge %1…").arg(*offer.version));
    report.progress(QStringLiteral("Installing…"));
    QString error;
    // setVersion() writes its reason through the pointer without a null check, so it must be given
    // a real string.
    if (!BundleInfo::setVersion(infoPlist, *offer.version, &error))
        return report.failed(QStringLiteral("Couldn't install the update. %1").arg(error));
    return report.done(
        true,
        QStringLiteral("Installed Kivu RFID Bridge %1. Relaunch the app to use it.").arg(*offer.version));
}

} // namespace Commands
