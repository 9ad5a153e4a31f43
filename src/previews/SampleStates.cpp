/*
 * Makes up the data behind the sample pictures: an event under way with a good scan, a wait for
 * the next event, a missing reader with a schedule error, a signed-out bridge and an empty
 * preview. The three running states start from runningStatus() and differ in the fields set after
 * it. withAccount() then turns a status into a loaded preview.
 */
#include "SampleStates.h"

namespace {

constexpr qint64 samplePid = 4242;
constexpr char readerName[] = "ACS ACR122U PICC Interface";
constexpr char organisation[] = "Lakeside Youth Club";

// Internet date-time in UTC with a Z and no fraction of a second.
QString stamp(const QDateTime& instant) {
    // The conversion comes first because Qt::ISODate writes the Z only for a time held in UTC.
    return instant.toUTC().toString(Qt::ISODate);
}

QString label(const char* activity) {
    return QLatin1String(organisation) + QStringLiteral(" \u00b7 ") + QLatin1String(activity);
}

Account sampleAccount() {
    Account account;
    account.user_email = QStringLiteral("amani.mwangi@example.org");
    account.user_name = QStringLiteral("Amani Mwangi");
    account.organization_name = QLatin1String(organisation);
    return account;
}

BridgeStatus runningStatus() {
    BridgeStatus status;
    status.pid = samplePid;
    status.auth = QStringLiteral("ok");
    status.mode = QStringLiteral("door");
    return status;
}

// The signed-out state passes through here as well, so it carries an account although its status
// says signed_out.
BridgeModel::Preview withAccount(BridgeStatus status) {
    BridgeModel::Preview preview;
    preview.status = std::move(status);
    preview.account = sampleAccount();
    preview.loaded = true;
    preview.pid = samplePid;
    return preview;
}

} // namespace

QList<SampleStates::State> SampleStates::all(const QDateTime& now) {
    // The live event began an hour ago and ends in an hour and a half (5400 s). The upcoming one
    // starts in 25 hours (90000 s) and lasts one hour.
    const Occurrence live{label("Robotics Workshop"), stamp(now.addSecs(-3600)), stamp(now.addSecs(5400))};
    const Occurrence upcoming{label("Chess Night"), stamp(now.addSecs(90000)), stamp(now.addSecs(93600))};
    const double nowSeconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;

    BridgeStatus ready = runningStatus();
    ready.readers = QStringList{QLatin1String(readerName)};
    ready.now = QList<Occurrence>{live};
    ready.last_scan =
        LastScan{nowSeconds - 95, true, QStringLiteral("Neema Okello checked in \u2014 ") + live.label};

    BridgeStatus waiting = runningStatus();
    waiting.readers = QStringList{QLatin1String(readerName)};
    waiting.now = QList<Occurrence>{};
    waiting.next = upcoming;

    BridgeStatus attention = runningStatus();
    attention.readers = QStringList{};
    attention.now = QList<Occurrence>{};
    attention.schedule_error = QStringLiteral("Can't reach Kivu. Check the internet connection.");

    // Starts from a blank status, not runningStatus(), so the mode, readers and events keep their
    // defaults.
    BridgeStatus signedOut;
    signedOut.pid = samplePid;
    signedOut.auth = QStringLiteral("signed_out");

    // "ready" has to stay first, since Screens.cpp takes the first entry as its ready state.
    // DesktopScreens.cpp finds "attention" by its name.
    return {
        {QStringLiteral("ready"), withAccount(ready)},
        {QStringLiteral("waiting"), withAccount(waiting)},
        {QStringLiteral("attention"), withAccount(attention)},
        {QStringLiteral("signed-out"), withAccount(signedOut)},
        {QStringLiteral("not-set-up"), BridgeModel::Preview{}},
    };
}
