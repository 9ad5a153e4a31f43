#include "BridgeModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

void BridgeModel::checkForUpdates() {
    if (m_checkingForUpdates)
        return;
    publish(m_checkingForUpdates, true);
    m_services.agent->run(
        {QStringLiteral("check-update"), QStringLiteral("--json")}, this,
        [this](const Agent::RunResult& result) {
            publish(m_checkingForUpdates, false);
            // Progress text may come first; only the last non-empty line answers.
            const QStringList lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            const QJsonObject answer =
                QJsonDocument::fromJson(lines.isEmpty() ? QByteArray() : lines.last().toUtf8()).object();
            const QJsonValue ok = answer.value(QLatin1String("ok"));
            if (ok.isBool() && ok.toBool()) {
                const QJsonValue updated = answer.value(QLatin1String("updated"));
                if (updated.isBool() && updated.toBool()) {
                    relaunch();
                    return;
                }
                publish(m_notice, Notice{QStringLiteral("You're up to date"),
                                         QStringLiteral("Kivu RFID Bridge ") + m_version +
                                             QStringLiteral(" is the newest version.")});
                return;
            }
            const QJsonValue error = answer.value(QLatin1String("error"));
            publish(m_notice,
                    Notice{QStringLiteral("Couldn't check for updates"),
                           error.isString() ? error.toString() : QStringLiteral("Try again later.")});
        });
}

void BridgeModel::relaunch() {
    // The new copy starts a second after this one has been asked to quit.
    m_services.desktop->startDetached(Platform::relaunchCommand(m_services.desktop->bundlePath()));
    m_services.desktop->terminateApplication();
}

void BridgeModel::showLog() {
    const QStringList files = m_services.agent->logFiles();
    LogView view{files, {}};
    for (const QString& path : files) {
        if (QFileInfo::exists(path))
            continue;
        // The viewer gets every log, even one the agent has not written yet.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // NewOnly: should the agent create the log meanwhile, its lines stay.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
    }
    // The error log is usually empty: the one with something in it is what the user wants.
    QStringList written;
    for (const QString& path : files)
        if (QFileInfo(path).size() > 0)
            written << path;
    if (written.size() == 1)
        view.file = written.first();
    const QString folder = files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
    m_services.desktop->showLogs(view, this, [this, folder](bool opened) {
        if (!opened)
            publish(m_notice, Notice{QStringLiteral("Couldn't show the log"),
                                     QStringLiteral("No app on %1 could open it. The log files are in %2.")
                                         .arg(Platform::thisComputer(), folder)});
    });
}
