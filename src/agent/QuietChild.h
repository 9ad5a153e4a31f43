#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QSocketNotifier;
class QTimer;

namespace Agent {

// A short-lived child process that the parent hears from once: when it has ended. Its standard
// output goes into a pipe that is read only then, its standard error to the null device, and it
// leads a session of its own. QProcess tells of the child's start, of every piece of output and of
// its end, each a wake-up of the thread that runs it; a probe started every two seconds needs
// only the last.
//
// Output beyond what the pipe holds (at least `outputLimit` bytes where the system allows) is not
// read while the child runs: a child that writes more waits until it is given up on.
//
// The object is deleted once the child has been reaped, and never while it runs: a child whose
// parent object goes away is killed first. It belongs to `parent` until then, so that one still
// out when the program ends goes with it.
class QuietChild final : public QObject {
    Q_OBJECT

public:
    explicit QuietChild(QObject* parent = nullptr);
    ~QuietChild() override;

    // Starts `program` (a path in the file system's own bytes, run exactly as given) with
    // `arguments`; false, and nothing started, when it cannot be started.
    bool start(const QByteArray& program, const QList<QByteArray>& arguments, qsizetype outputLimit);

    [[nodiscard]] qint64 pid() const { return m_pid; }
    // What the child wrote to its standard output, up to the limit; complete once ended().
    [[nodiscard]] const QByteArray& output() const { return m_output; }

Q_SIGNALS:
    // The child has ended and been reaped; `exitCode` counts only when `normalExit`.
    void ended(bool normalExit, int exitCode);

private:
    void reap();
    void readOutput();

    qint64 m_pid = 0;
    int m_outputFd = -1;
    int m_endFd = -1;
    qsizetype m_outputLimit = 0;
    QByteArray m_output;
    QSocketNotifier* m_endNotifier = nullptr;
    QTimer* m_endPoll = nullptr;
};

} // namespace Agent
