/*
 * Runs the agent executable for tests in a temporary home folder. The constructor prepares one
 * environment, which run() and start() hand to their processes and from which supportDirectory()
 * takes the label, so test and agent look at the same folder. run() waits for the end and collects
 * the output, while start() leaves the process running and keeps it in m_started for the
 * destructor to stop. After installBundle() both use the copy inside the bundle.
 */
#include "AgentHarness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <sys/stat.h>

namespace {
// Has to match the label the agent falls back to, or support files would be written where it does
// not look.
const QString defaultLabel = QStringLiteral("com.kivu.rfid-bridge");

// The folder and its missing parents, none of them writable by others (0755 at most).
void makeFolders(const QString& path) {
    // Ends the recursion at the first folder that exists: with only /a there, /a/b/c makes /a/b
    // and then /a/b/c. A failed mkdir shows up later, when the file cannot be opened.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return;
    makeFolders(QFileInfo(path).absolutePath());
    ::mkdir(QFile::encodeName(path).constData(), 0755);
}
} // namespace

AgentSandbox::AgentSandbox()
    : m_environment(QProcessEnvironment::systemEnvironment())
    , m_agent(QStringLiteral(KIVU_AGENT_EXECUTABLE)) {
    m_home.setAutoRemove(true);
    // Values inherited from the caller's shell would otherwise reach the agent and change what a
    // test sees.
    for (const char* name : {"KIVU_RFID_LABEL", "KIVU_LAUNCHCTL", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                             "KIVU_AGENT_SIGNIN_PORT", "KIVU_AGENT_SIGNIN_TIMEOUT_MS"})
        m_environment.remove(QLatin1String(name));
    m_environment.insert(QStringLiteral("HOME"), m_home.path());
    // Nothing here creates this socket, so the PC/SC client library finds no service and card
    // readers on the machine play no part.
    m_environment.insert(QStringLiteral("PCSCLITE_CSOCK_NAME"),
                         m_home.filePath(QStringLiteral("no-pcscd.comm")));
    m_environment.insert(QStringLiteral("KIVU_AGENT_STATUS_INTERVAL_MS"), QStringLiteral("100"));
    m_environment.insert(QStringLiteral("KIVU_AGENT_TAP_POLL_MS"), QStringLiteral("20"));
    m_environment.insert(QStringLiteral("KIVU_AGENT_PCSC_RETRY_MS"), QStringLiteral("50"));
    m_environment.insert(QStringLiteral("KIVU_AGENT_NO_BROWSER"), QStringLiteral("1"));
    // The bundle's own job runner, whatever session the tests run in; the systemd tests choose
    // their own manager.
    m_environment.insert(QStringLiteral("KIVU_SERVICE_MANAGER"), QStringLiteral("launchd"));
    m_environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
}

AgentSandbox::~AgentSandbox() {
    // The sandbox owns what start() returned, so callers must not delete it. The processes end
    // here before m_home, a member, is removed with its folder.
    for (QProcess* process : m_started) {
        stop(process);
        delete process;
    }
}

QString AgentSandbox::supportDirectory() const {
    // The default applies only when the variable is absent; one that is set but empty stays empty.
    const QString label = m_environment.value(QStringLiteral("KIVU_RFID_LABEL"), defaultLabel);
    return m_home.path() + QStringLiteral("/Library/Application Support/") + label;
}

QString AgentSandbox::supportFile(const QString& relative) const {
    return supportDirectory() + QLatin1Char('/') + relative;
}

bool AgentSandbox::writeSupportFile(const QString& relative, const QByteArray& content) const {
    const QString path = supportFile(relative);
    // As the agent makes them, whatever this process's umask: the agent refuses a support folder
    // that others can change.
    makeFolders(QFileInfo(path).absolutePath());
    // QSaveFile writes beside the target and renames on commit, so a running agent finds either
    // the old content or all of the new.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// A missing file and an empty one both give an empty array.
QByteArray AgentSandbox::readSupportFile(const QString& relative) const {
    QFile file(supportFile(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives an empty string on failure, and m_agent then keeps its former value. A second call with
// another version replaces the copy and the plist in place.
QString AgentSandbox::installBundle(const QString& version) {
    const QString bundle = m_home.filePath(QStringLiteral("Apps/Kivu RFID Bridge.app"));
    const QString macos =
        bundle + QStringLiteral("/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS");
    QDir().mkpath(macos);
    const QString copy = macos + QStringLiteral("/Kivu RFID Bridge Agent");
    // QFile::copy() does not overwrite, so an earlier copy has to go first.
    QFile::remove(copy);
    if (!QFile::copy(QStringLiteral(KIVU_AGENT_EXECUTABLE), copy))
        return {};
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!plist.open(QIODevice::WriteOnly))
        return {};
    plist.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\">\n<dict>\n"
                               "\t<key>CFBundleName</key>\n\t<string>Kivu RFID Bridge</string>\n"
                               "\t<key>CFBundleShortVersionString</key>\n\t<string>%1</string>\n"
                               "\t<key>CFBundleVersion</key>\n\t<string>%1</string>\n"
                               "</dict>\n</plist>\n")
                    .arg(version)
                    .toUtf8());
    m_agent = copy;
    return bundle;
}

// The timeout applies to the start and to the run separately. A process that overruns it is killed
// and reported as crashed, with the output it had written so far.
AgentSandbox::Result AgentSandbox::run(const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProgram(m_agent);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    Result result;
    if (!process.waitForStarted(timeoutMs))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        result.crashed = true;
    }
    result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QProcess* AgentSandbox::start(const QStringList& arguments) {
    auto* process = new QProcess;
    process->setProcessEnvironment(m_environment);
    process->setProgram(m_agent);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    m_started.append(process);
    return process;
}

// True means that the process ended without being killed, which includes one that had already
// ended.
bool AgentSandbox::stop(QProcess* process, int timeoutMs) {
    if (process->state() == QProcess::NotRunning)
        return true;
    process->terminate();
    if (process->waitForFinished(timeoutMs))
        return true;
    process->kill();
    process->waitForFinished(-1);
    return false;
}

// waitForFinished() returns false for a process that is no longer running, so the state is checked
// first.
bool waitForEnd(QProcess* process, int timeoutMs) {
    return process->state() == QProcess::NotRunning || process->waitForFinished(timeoutMs);
}

// Lines that are not JSON objects are passed over, so "{}\nready\n" gives one object.
QList<QJsonObject> jsonLines(const QByteArray& output) {
    QList<QJsonObject> objects;
    for (const QByteArray& line : output.split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            objects.append(document.object());
    }
    return objects;
}

double secondsNow() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Negative seconds give a time in the past.
QString isoFromNow(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(
        QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// lstat() describes a symbolic link itself, not its target. The mask drops the file type, so
// 0100600 becomes 0600, and -1 can never be a mode.
int fileMode(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}
