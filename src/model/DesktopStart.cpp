/*
 * Keeps the application's login entry in step with the switch. The model's and the preferences'
 * signals all lead to sync(), which works out the wanted state with isOn(), compares it with what
 * was last applied, and only on a difference writes or removes the file. The outcome is kept as
 * the problem text and announced through changed(). The static helpers build the file's name and
 * text from the launch data alone.
 */
#include "DesktopStart.h"

#include "BridgeModel.h"
#include "Preferences.h"
#include "agent/Locations.h"
#include "platform/AutostartEntry.h"

DesktopStart::DesktopStart(const BridgeModel* model, Preferences* preferences, Launch launch, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_launch(std::move(launch)) {
    connect(model, &BridgeModel::changed, this, &DesktopStart::sync);
    // During the first refresh changed() is emitted while hasRefreshed() is still false, so sync()
    // turns those calls away when no choice was made; this signal comes after the flag is set.
    connect(model, &BridgeModel::firstRefreshDone, this, &DesktopStart::sync);
    connect(preferences, &Preferences::changed, this, &DesktopStart::sync);
    sync();
}

bool DesktopStart::isOn() const {
    if (const auto chosen = m_preferences->startWithDesktop())
        return *chosen;
    return m_model->account().has_value() || m_model->manualToken();
}

// Only records the choice; the entry follows when the preferences' changed() reaches sync().
void DesktopStart::setOn(bool on) {
    m_preferences->setStartWithDesktop(on);
}

QString DesktopStart::entryName(const std::optional<QString>& label) {
    if (!label || *label == QLatin1String(Agent::defaultLabel))
        return QStringLiteral("kivu-rfid-bridge.desktop");
    // A label may hold anything; the file name keeps only what every file system takes.
    QString safe;
    // Works per UTF-16 unit, with ASCII letters and digits only: a label "a/b c" becomes "a_b_c".
    for (const QChar c : *label) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'_' || c == u'-';
        safe += plain ? c : u'_';
    }
    return QStringLiteral("kivu-rfid-bridge-") + safe + QStringLiteral(".desktop");
}

std::optional<QByteArray> DesktopStart::entryText(const Launch& launch) {
    QString program = launch.executable;
    QStringList arguments{QLatin1String(hiddenOption)};
    if (launch.label) {
        // The copy started at login must watch the same job as this one.
        arguments.prepend(program);
        // Prepended last, so it comes first: with label L the line reads /usr/bin/env, variable=L,
        // program, hidden option. env takes assignments only ahead of the program.
        arguments.prepend(QLatin1String(Agent::labelVariable) + u'=' + *launch.label);
        program = QStringLiteral("/usr/bin/env");
    }
    const auto exec = AutostartEntry::execLine(program, arguments);
    if (!exec)
        return std::nullopt;
    // Both values go into one arg() call, which fills the places in a single pass: a "%2" inside
    // the Exec text is left alone.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kivu RFID Bridge\n"
                          "Comment=Shows the reader's bridge in the tray from login\n"
                          "Exec=%1\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*exec, launch.desktopId)
        .toUtf8();
}

void DesktopStart::sync() {
    // A program that only hosts the window (no executable to name) keeps out of the login session.
    if (m_launch.executable.isEmpty())
        return;
    // Until the first refresh the account is not known yet: no entry is removed on a guess.
    if (!m_model->hasRefreshed() && !m_preferences->startWithDesktop())
        return;
    const bool on = isOn();
    // The model emits changed() for each field it publishes, several times a refresh; without this
    // check the file would be written each time. A failed attempt counts as applied too, so it is
    // not repeated until the switch changes.
    if (m_applied == on)
        return;
    m_applied = on;
    AutostartEntry::Outcome outcome;
    if (on) {
        const auto text = entryText(m_launch);
        outcome =
            text ? AutostartEntry::write(entryName(m_launch.label), *text)
                 : AutostartEntry::Outcome{
                       false,
                       QStringLiteral("%1 cannot be started from a login entry").arg(m_launch.executable)};
    } else {
        outcome = AutostartEntry::remove(entryName(m_launch.label));
    }
    m_problem = outcome.ok ? QString() : outcome.problem;
    if (!outcome.ok)
        qWarning("Start with the desktop: %s", qPrintable(outcome.problem));
    Q_EMIT changed();
}
