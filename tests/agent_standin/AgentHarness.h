#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A temporary home for one test of the agent stand-in, and the agent run as a child process in
// it. The environment is fixed so that nothing from the machine leaks in: no pcscd (the client
// library is pointed at a socket that does not exist), no browser, short intervals, and the
// default label. Every process started through the sandbox is ended when it goes away.
class AgentSandbox {
public:
    AgentSandbox();
    ~AgentSandbox();
    AgentSandbox(const AgentSandbox&) = delete;
    AgentSandbox& operator=(const AgentSandbox&) = delete;

    [[nodiscard]] bool isValid() const { return m_home.isValid(); }
    [[nodiscard]] QString home() const { return m_home.path(); }
    [[nodiscard]] QString supportDirectory() const;
    [[nodiscard]] QString supportFile(const QString& relative) const;

    [[nodiscard]] QProcessEnvironment& environment() { return m_environment; }
    [[nodiscard]] const QProcessEnvironment& environment() const { return m_environment; }
    void setEnv(const QString& name, const QString& value) { m_environment.insert(name, value); }

    // Files under the support directory. Written through a rename, as a careful script would,
    // so the agent never sees one half-written.
    bool writeSupportFile(const QString& relative, const QByteArray& content) const;
    [[nodiscard]] QByteArray readSupportFile(const QString& relative) const;

    // The agent to run: the one the build made, or a copy placed by installBundle().
    [[nodiscard]] const QString& agent() const { return m_agent; }

    // Lays out an application bundle in the sandbox, with an Info.plist of the given version, and
    // copies the agent into it; from then on the copy is run. Returns the bundle's path.
    QString installBundle(const QString& version);

    struct Result {
        int exitCode = -1;
        bool crashed = false;
        QByteArray out;
        QByteArray err;
    };
    // Runs the agent to its end (at most timeoutMs).
    [[nodiscard]] Result run(const QStringList& arguments, int timeoutMs = 20000);

    // Starts the agent and leaves it running; the sandbox ends it if the test does not.
    QProcess* start(const QStringList& arguments);

    // SIGTERM, then SIGKILL if it has not ended within timeoutMs. True when it ended on its own.
    static bool stop(QProcess* process, int timeoutMs = 5000);

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QString m_agent;
    QList<QProcess*> m_started;
};

// True once the process has ended, whether that happened before this call or within timeoutMs.
[[nodiscard]] bool waitForEnd(QProcess* process, int timeoutMs = 10000);

// Every line of output that is a JSON object, in order.
[[nodiscard]] QList<QJsonObject> jsonLines(const QByteArray& output);

// The time as status files write it: seconds since 1970 UTC.
[[nodiscard]] double secondsNow();

// An internet date-time for now plus the given number of seconds, in UTC with a "Z".
[[nodiscard]] QString isoFromNow(qint64 seconds);

// The permission bits of the file or folder (not following a symbolic link), -1 when there is none.
[[nodiscard]] int fileMode(const QString& path);
