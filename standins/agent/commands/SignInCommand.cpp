#include "Commands.h"
#include "files/SupportFiles.h"

#include "JsonOutput.h"
#include "bridge/SignalWatcher.h"
#include "files/Credentials.h"
#include "files/Tunables.h"
#include "service/ServiceFiles.h"
#include "signin/Browser.h"
#include "signin/SignInServer.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTimer>

namespace Commands {

namespace {

// The outcome goes out exactly once, whichever of a submission, a failure, the timeout or a stop
// request comes first.
class SignInReport {
public:
    explicit SignInReport(bool json)
        : m_json(json) {}

    void url(const QString& address, bool browserOpened) const {
        // Readers that know only "url" still read the line as before.
        if (m_json)
            Output::jsonLine(
                {{QStringLiteral("url"), address}, {QStringLiteral("browser_opened"), browserOpened}});
        else if (browserOpened)
            Output::line(QStringLiteral("Finish signing in in your browser: %1").arg(address));
        else
            Output::line(QStringLiteral("Open this address in your browser to sign in: %1").arg(address));
    }

    // The submission's outcome; the process ends later, once the browser has its page.
    void outcome(const SignInServer::Outcome& result) {
        if (!claim(result.ok ? exitOk : exitFailure))
            return;
        if (!result.ok)
            failure(result.error);
        else if (m_json)
            Output::jsonLine({{QStringLiteral("ok"), true},
                              {QStringLiteral("target"), result.target},
                              {QStringLiteral("email"), result.email}});
        else
            Output::line(
                QStringLiteral("Reader connected: %1. Signed in as %2.").arg(result.target, result.email));
    }

    // Ends the process after reporting the error.
    void error(const QString& message) {
        if (claim(exitFailure))
            failure(message);
        QCoreApplication::exit(m_status);
    }

    // Ends the process; a stop request before any outcome is a cancellation.
    void stopRequested() {
        if (claim(exitFailure)) {
            if (m_json)
                Output::jsonLine({{QStringLiteral("ok"), false}, {QStringLiteral("cancelled"), true}});
            else
                Output::errorLine(QStringLiteral("Sign-in cancelled."));
        }
        QCoreApplication::exit(m_status);
    }

    [[nodiscard]] int status() const { return m_status; }

private:
    bool claim(int status) {
        if (m_reported)
            return false;
        m_reported = true;
        m_status = status;
        return true;
    }

    void failure(const QString& message) const {
        if (m_json)
            Output::jsonLine({{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}});
        else
            Output::errorLine(QStringLiteral("Couldn't sign in: %1").arg(message));
    }

    bool m_json;
    bool m_reported = false;
    int m_status = exitFailure;
};

SignInServer::Outcome connectReader(const Account& account) {
    if (ServiceFiles::outage())
        return {false, QStringLiteral("Can't reach Kivu right now. Try again in a moment."), {}, {}};
    QString error;
    if (!Credentials::write(account, &error))
        return {false, QStringLiteral("Couldn't save the sign-in. %1").arg(error), {}, {}};
    return {true, {}, account.target(), account.user_email.value_or(QString())};
}

} // namespace

int signIn(const QStringList& arguments) {
    const bool json = arguments == QStringList{QStringLiteral("--json")};
    if (!json && !arguments.isEmpty()) {
        Output::errorLine(QStringLiteral("Usage: signin [--json]"));
        return exitBadArgument;
    }
    // The account would be saved in a folder another user controls.
    if (const auto refused = SupportFiles::refusal()) {
        Output::errorLine(*refused);
        return exitFailure;
    }
    SignInReport report(json);
    SignalWatcher stopSignals;
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, qApp,
                     [&report](int) { report.stopRequested(); });

    // The outcome is printed when the submission has been handled, so that the caller learns it
    // at once; the process ends once the browser has its page.
    SignInServer server([&report](const Account& account) {
        SignInServer::Outcome outcome = connectReader(account);
        report.outcome(outcome);
        return outcome;
    });
    QString error;
    if (!server.listen(Tunables::signInPort(), &error)) {
        report.error(error);
        return report.status();
    }
    QObject::connect(&server, &SignInServer::finished, qApp,
                     [&report](const SignInServer::Outcome&) { QCoreApplication::exit(report.status()); });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, qApp, [&report] {
        report.error(QStringLiteral("The sign-in page timed out. Start signing in again."));
    });
    timeout.start(Tunables::signInTimeout());

    // The page is announced once the browser has taken it or could not: the caller then knows
    // whether the person needs the address.
    if (Tunables::openBrowser())
        Browser::open(server.url(), &server,
                      [&report, &server](bool opened) { report.url(server.url(), opened); });
    else
        report.url(server.url(), false);
    return QCoreApplication::exec();
}

} // namespace Commands
