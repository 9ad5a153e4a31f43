#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// kivu-virtual-card run as a child process: its event lines, its exit, and its removal. The
// destructor takes the card off the reader and ends the process, so a failing test leaves no
// card behind.
class CardProcess {
public:
    explicit CardProcess(const QStringList& arguments);
    ~CardProcess();
    CardProcess(const CardProcess&) = delete;
    CardProcess& operator=(const CardProcess&) = delete;

    [[nodiscard]] bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

    // Waits, at most timeoutMs, until the card has printed this event line (count times in all).
    [[nodiscard]] bool waitForLine(const QString& line, int timeoutMs, int count = 1);
    [[nodiscard]] int lineCount(const QString& line);
    [[nodiscard]] QStringList lines();

    // SIGTERM, the card's clean way off the reader; true when it then exited with status 0
    // within timeoutMs.
    [[nodiscard]] bool remove(int timeoutMs = 5000);

    // Waits for the card to end by itself; true when it did within timeoutMs.
    [[nodiscard]] bool waitForExit(int timeoutMs);
    [[nodiscard]] bool exitedCleanly() const;
    [[nodiscard]] int exitCode() const { return m_process.exitCode(); }
    [[nodiscard]] QByteArray errors();

    // What the card said, for failure messages.
    [[nodiscard]] QByteArray transcript();

private:
    void collect();

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// The path of the card program the build made.
[[nodiscard]] QString virtualCardProgram();

// Makes the child get SIGTERM when the test process dies, on Linux: a test killed by CTest's
// timeout runs no destructors, and a card left connected would hold the reader for every later
// test. Both the card and the agent end cleanly on SIGTERM.
void endWithTheTest(QProcess& child);
