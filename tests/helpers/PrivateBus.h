#pragma once

#include <algorithm>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A session bus of the test's own, never the host's: a dbus-daemon started for the test and
// ended with it. Programs the test starts reach it through DBUS_SESSION_BUS_ADDRESS.
class PrivateBus {
public:
    PrivateBus() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted())
            return;
        const QDeadlineTimer deadline(10000);
        while (!m_daemon.canReadLine() &&
               m_daemon.waitForReadyRead(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())))) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }

    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when no bus could be started.
    [[nodiscard]] QString address() const { return m_address; }

    // An address where no bus answers, for a program that must find none.
    [[nodiscard]] static QString nowhere() { return QStringLiteral("unix:path=/nonexistent/kivu-no-bus"); }

private:
    QProcess m_daemon;
    QString m_address;
};
