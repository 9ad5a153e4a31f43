/*
 * Runs the agent's sign-in command as a stream and turns its JSON lines into published state. A
 * line with a "url" supplies the page to open, and one with a boolean "ok" supplies the closing
 * notice. Neither ends the sign-in: m_signingIn stays true until the command exits or fails to
 * start, and an exit also refreshes the model.
 */
#include "BridgeModel.h"

#include <QJsonValue>
#include <QPointer>

namespace {
QString textOf(const QJsonObject& line, const char* key) {
    const QJsonValue value = line.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}
} // namespace

void BridgeModel::signIn() {
    if (m_signingIn)
        return;
    // While this is true, heal() leaves the agent alone and restarts its grace periods.
    publish(m_signingIn, true);
    publish(m_signInURL, std::nullopt);
    publish(m_signInBrowserFailed, false);
    const QPointer<BridgeModel> self(this);
    // stream() takes no context object, unlike run(), so the callbacks check for themselves that
    // the model still exists. The serial drops late calls from an earlier run, which would
    // otherwise change the state of the current one.
    const quint64 serial = ++m_signInSerial;
    m_signInProcess = m_services.agent->stream(
        {QStringLiteral("signin"), QStringLiteral("--json")},
        [self, serial](const QJsonObject& line) {
            if (self && serial == self->m_signInSerial)
                self->handleSignInLine(line);
        },
        [self, serial](int) {
            if (self && serial == self->m_signInSerial)
                self->handleSignInExit();
        },
        [self, serial] {
            if (self && serial == self->m_signInSerial)
                self->handleSignInStartFailure();
        });
}

void BridgeModel::handleSignInStartFailure() {
    m_signInProcess.reset();
    publish(m_signingIn, false);
    publish(m_notice, Notice{QStringLiteral("Couldn't sign in"),
                             QStringLiteral("The bridge agent inside the app couldn't start.")});
}

void BridgeModel::handleSignInLine(const QJsonObject& line) {
    const QJsonValue url = line.value(QLatin1String("url"));
    if (url.isString()) {
        // Strict parsing alone is not enough: "login/start" is a valid relative URL, so an address
        // without a scheme is turned away as well.
        const QUrl parsed(url.toString(), QUrl::StrictMode);
        publish(m_signInURL,
                parsed.isValid() && !parsed.scheme().isEmpty() ? std::optional<QUrl>(parsed) : std::nullopt);
        // An agent that says nothing about the browser is taken at its word that it opened it.
        const QJsonValue opened = line.value(QLatin1String("browser_opened"));
        // Reads the m_signInURL published just above: without a usable address no browser failure
        // is shown, as reopenSignInPage() would have nothing to open.
        publish(m_signInBrowserFailed, m_signInURL && opened.isBool() && !opened.toBool());
        return;
    }
    const QJsonValue ok = line.value(QLatin1String("ok"));
    if (!ok.isBool())
        return;
    if (ok.toBool()) {
        publish(m_notice, Notice{QStringLiteral("Reader connected"),
                                 textOf(line, "target") + QStringLiteral("\nSigned in as ") +
                                     textOf(line, "email") + QLatin1Char('.')});
        return;
    }
    // The key's presence counts, whatever its value; a cancelled sign-in ends without a notice.
    if (line.contains(QLatin1String("cancelled")))
        return;
    const QJsonValue error = line.value(QLatin1String("error"));
    publish(m_notice, Notice{QStringLiteral("Couldn't sign in"),
                             error.isString() ? error.toString() : QStringLiteral("Something went wrong.")});
}

void BridgeModel::handleSignInExit() {
    publish(m_signingIn, false);
    m_signInProcess.reset();
    refresh();
}

// Changes no state itself: m_signingIn stays true until the stream's callbacks clear it.
void BridgeModel::cancelSignIn() {
    if (m_signInProcess)
        m_signInProcess->terminate();
}

void BridgeModel::reopenSignInPage() {
    if (!m_signInURL)
        return;
    const quint64 serial = m_signInSerial;
    m_services.desktop->openInBrowser(*m_signInURL, this, [this, serial](bool opened) {
        // Only for the sign-in that asked, while it still runs.
        if (serial == m_signInSerial && m_signingIn)
            publish(m_signInBrowserFailed, !opened);
    });
}

void BridgeModel::signOut() {
    // The result is ignored, so the model is refreshed after a failed sign-out too.
    m_services.agent->run({QStringLiteral("signout")}, this, [this](const Agent::RunResult&) { refresh(); });
}
