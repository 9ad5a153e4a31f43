/*
 * Runs the card program through QProcess and answers from everything it has printed so far.
 * collect() moves new output into two buffers that only grow, and whatever reads them calls it
 * first, so a line seen once is counted in every later answer.
 */
#include "CardProcess.h"

#include <QDeadlineTimer>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif

CardProcess::CardProcess(const QStringList& arguments) {
    m_process.setProgram(virtualCardProgram());
    m_process.setArguments(arguments);
    m_process.setStandardInputFile(QProcess::nullDevice());
    endWithTheTest(m_process);
    m_process.start();
    m_process.waitForStarted(5000);
}

CardProcess::~CardProcess() {
    // remove() is also false for a card that ended in time with a bad status; kill() then has
    // nothing to do.
    if (isRunning() && !remove()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString virtualCardProgram() {
    return QStringLiteral(KIVU_VIRTUAL_CARD);
}

void endWithTheTest(QProcess& child) {
#ifdef Q_OS_LINUX
    // Runs in the child between fork and exec, and the setting survives the exec.
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
    Q_UNUSED(child)
#endif
}

void CardProcess::collect() {
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
}

QStringList CardProcess::lines() {
    collect();
    QStringList lines = QString::fromUtf8(m_out).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

int CardProcess::lineCount(const QString& line) {
    return static_cast<int>(lines().count(line));
}

bool CardProcess::waitForLine(const QString& line, int timeoutMs, int count) {
    const QDeadlineTimer deadline(timeoutMs);
    while (lineCount(line) < count) {
        // Counted once more, because a card may print the line and exit straight away.
        if (deadline.hasExpired() || !isRunning())
            return lineCount(line) >= count;
        m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

bool CardProcess::remove(int timeoutMs) {
    if (isRunning())
        m_process.terminate();
    return waitForExit(timeoutMs) && exitedCleanly();
}

bool CardProcess::waitForExit(int timeoutMs) {
    // waitForFinished() returns false for a process that has already ended, so that case is tested
    // first.
    const bool ended = !isRunning() || m_process.waitForFinished(timeoutMs);
    collect();
    return ended;
}

bool CardProcess::exitedCleanly() const {
    return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

QByteArray CardProcess::errors() {
    collect();
    return m_err;
}

QByteArray CardProcess::transcript() {
    collect();
    return "card said:\n" + m_out + "card complained:\n" + m_err;
}
