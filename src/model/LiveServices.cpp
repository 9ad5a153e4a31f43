/*
 * Connects the model's service interfaces to the real system: the agent's job, commands and files,
 * the wall clock, Qt timers, and the desktop's browser, log viewer and bundle version.
 * Services::liveNative() puts one set together for a bundle, and the two live() functions lead to
 * it. The agent side keeps the bundle path as native bytes and builds its program paths from them;
 * the desktop side works with the decoded string.
 */
#include "LiveServices.h"

#include "agent/LiveJobRunner.h"
#include "agent/Locations.h"
#include "agent/PropertyList.h"
#include "agent/SmallFile.h"
#include "model/SupportFolderWatch.h"
#include "platform/DesktopOpener.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>

LiveAgentControl::LiveAgentControl(QByteArray bundlePath, int probeTimeoutMs)
    : m_bundlePath(std::move(bundlePath))
    , m_probeTimeoutMs(probeTimeoutMs) {}

LiveAgentControl::~LiveAgentControl() = default;

// Built on first use and then kept, so probes, the program query and the job watch share one
// runner. Label, paths and service target are read at that moment and stay as they were.
Agent::JobRunner& LiveAgentControl::jobRunner() {
    if (!m_jobRunner) {
        m_jobRunner = std::make_unique<Agent::LiveJobRunner>(
            Agent::LiveJobRunner::Setup{Agent::label(), Agent::agentExecutableNativeIn(m_bundlePath),
                                        Platform::launchctlNativePath(m_bundlePath), Agent::serviceTarget(),
                                        Agent::launchAgentPlist(), m_probeTimeoutMs});
    }
    return *m_jobRunner;
}

// Empty until something has needed the runner; asking for the name does not create it.
QString LiveAgentControl::jobRunnerName() const {
    return m_jobRunner ? m_jobRunner->name() : QString();
}

void LiveAgentControl::probeLaunchState(const QObject* context, Agent::LaunchStateCallback done) {
    jobRunner().probe(context, std::move(done));
}
std::optional<QString> LiveAgentControl::launchAgentProgram() {
    return jobRunner().program();
}

// The returned watch owns the subscription: destroying it hands the runner an empty function, so a
// callback that captured the model is not kept past it. It holds a plain reference to the runner
// and must therefore be destroyed before this object, as BridgeModel does by resetting its watches
// in its destructor.
std::unique_ptr<FileWatch> LiveAgentControl::watchJob(std::function<void()> changed) {
    struct Watch final : FileWatch {
        Agent::JobRunner& runner;
        explicit Watch(Agent::JobRunner& r)
            : runner(r) {}
        ~Watch() override { runner.onChanged({}); }
    };
    jobRunner().onChanged(std::move(changed));
    return std::make_unique<Watch>(jobRunner());
}
QString LiveAgentControl::agentExecutable() {
    return QFile::decodeName(Agent::agentExecutableNativeIn(m_bundlePath));
}
// Absent means the file could not be read, which differs from a file that was read and holds no
// settings; the model treats the two differently between ticks.
std::optional<Agent::Config> LiveAgentControl::readConfig() {
    const auto bytes = readSupportFile(QStringLiteral("config.env"));
    return bytes ? std::optional(Agent::parseConfig(*bytes)) : std::nullopt;
}
QStringList LiveAgentControl::logFiles() {
    return Agent::logFiles();
}

// These are the three files BridgeModel reads on a refresh; a new one read there needs its name
// here too, or its changes show only on the next tick.
std::unique_ptr<FileWatch> LiveAgentControl::watchSupportFiles(std::function<void()> changed) {
    return std::make_unique<SupportFolderWatch>(Agent::supportDirectory(),
                                                QStringList{QStringLiteral("status.json"),
                                                            QStringLiteral("credentials.json"),
                                                            QStringLiteral("config.env")},
                                                std::move(changed));
}

std::optional<QByteArray> LiveAgentControl::readSupportFile(const QString& name) {
    return Agent::readSmallFile(Agent::supportDirectory() + QLatin1Char('/') + name);
}

void LiveAgentControl::run(const QStringList& arguments, const QObject* context, Agent::RunCallback done) {
    Agent::runProgram(Agent::agentExecutableNativeIn(m_bundlePath), arguments, context, std::move(done));
}

std::shared_ptr<Agent::RunningCommand> LiveAgentControl::stream(const QStringList& arguments,
                                                                Agent::LineCallback onLine,
                                                                Agent::ExitCallback onExit,
                                                                Agent::StartFailureCallback onStartFailure) {
    return Agent::streamProgram(Agent::agentExecutableNativeIn(m_bundlePath), arguments, std::move(onLine),
                                std::move(onExit), std::move(onStartFailure));
}

// Seconds since the Unix epoch with milliseconds as the fraction, so 1500 ms gives 1.5. It follows
// the system clock and can jump when that is set, forwards or back.
double SystemClock::now() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

namespace {

// A handle to a running timer, not its owner: dropping the handle leaves the timer going, and only
// cancel() stops it early. The QPointer turns null once the timer is deleted, so cancelling after
// a single shot has fired, or after the context is gone, does nothing.
class TimerItem final : public ScheduledItem {
public:
    explicit TimerItem(QTimer* timer)
        : m_timer(timer) {}
    ~TimerItem() override = default;
    void cancel() override {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

std::shared_ptr<ScheduledItem> startTimer(double seconds, const QObject* context, std::function<void()> work,
                                          bool repeating) {
    auto* timer = new QTimer;
    // A coarse timer may be off by 5 percent, 100 ms on the two-second tick, which is half of the
    // model's tickMergeLead.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    // Fractions of a millisecond are cut off: 1.5 gives 1500. Zero fires on a later pass of the
    // event loop, not inside this call, and the model relies on that to gather a burst of changes
    // into one read. The product must fit an int, so about 2.1 million seconds is the limit.
    timer->setInterval(static_cast<int>(seconds * 1000.0));
    // With the context as receiver, the work is no longer called once the context is destroyed.
    QObject::connect(timer, &QTimer::timeout, context, std::move(work));
    // The timer belongs to nobody but itself: it goes with its context, or once it has fired.
    QObject::connect(context, &QObject::destroyed, timer, &QObject::deleteLater);
    // Deletion is deferred to the event loop, so the timer still exists while its work runs, even
    // when that work replaces the handle, as the model's countTicksFrom() does.
    if (!repeating)
        QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start();
    return std::make_shared<TimerItem>(timer);
}

} // namespace

std::shared_ptr<ScheduledItem> TimerScheduler::after(double seconds, const QObject* context,
                                                     std::function<void()> work) {
    return startTimer(seconds, context, std::move(work), false);
}

std::shared_ptr<ScheduledItem> TimerScheduler::every(double seconds, const QObject* context,
                                                     std::function<void()> work) {
    return startTimer(seconds, context, std::move(work), true);
}

LiveDesktop::LiveDesktop(QString bundlePath)
    : m_bundlePath(std::move(bundlePath)) {}

void LiveDesktop::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

// One viewer gets all the files together; where no viewer command is found, each file is opened on
// its own with the desktop's default program.
void LiveDesktop::openLogFiles(const QStringList& files) {
    const Platform::Command viewer = Platform::logViewerCommand(files);
    if (!viewer.program.isEmpty()) {
        startDetached(viewer);
        return;
    }
    for (const QString& file : files)
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Fully encoded, the address reaches the opener as plain ASCII, with a space still written as %20.
void LiveDesktop::openInBrowser(const QUrl& url, const QObject* context, Opened done) {
    DesktopOpener::open(url.toString(QUrl::FullyEncoded), context, std::move(done));
}

// Tries a log viewer for all files first, then the view's single file, then the folder that holds
// them. With a viewer, done is called before this function returns, and its result says only that
// the process started.
void LiveDesktop::showLogs(const LogView& view, const QObject* context, Opened done) {
    const Platform::Command viewer = Platform::logViewerCommand(view.files);
    if (!viewer.program.isEmpty())
        done(startDetached(viewer));
    else if (!view.file.isEmpty())
        DesktopOpener::open(view.file, context, std::move(done));
    else
        DesktopOpener::showInFolder(view.files, context, std::move(done));
}

// The started program is not tied to this one and goes on running after the application quits.
bool LiveDesktop::startDetached(const Platform::Command& command) {
    return QProcess::startDetached(command.program, command.arguments);
}

void LiveDesktop::terminateApplication() {
    QCoreApplication::quit();
}

std::optional<QString> LiveDesktop::bundleVersionOnDisk() {
    return bundleShortVersion(m_bundlePath);
}

// Reads the file anew on each call, so a bundle replaced while the application runs shows its new
// version. Absent when the file cannot be read or the key is not found.
std::optional<QString> bundleShortVersion(const QString& bundlePath) {
    const auto data = Agent::readSmallFile(bundlePath + QStringLiteral("/Contents/Info.plist"));
    return data ? PropertyList::stringForKey(*data, "CFBundleShortVersionString") : std::nullopt;
}

// The version read here stays fixed for the run; the model compares bundleVersionOnDisk() with it
// at each refresh to notice an update. The agent control gets the original bytes, so a path that
// does not survive decoding still names the right program.
Services Services::liveNative(const QByteArray& bundle) {
    const QString decoded = QFile::decodeName(bundle);
    return {std::make_shared<LiveAgentControl>(bundle), std::make_shared<SystemClock>(),
            std::make_shared<TimerScheduler>(), std::make_shared<LiveDesktop>(decoded),
            bundleShortVersion(decoded).value_or(QStringLiteral("0.0.0"))};
}

Services Services::live(const QString& bundle) {
    return liveNative(QFile::encodeName(bundle));
}

Services Services::live() {
    return liveNative(Agent::mainBundleNative());
}
