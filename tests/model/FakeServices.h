/*
 * Stands in for the clock, scheduler, agent and desktop behind the model, so that a test decides
 * what each one answers and when. Time moves as the test calls advance(), which runs the scheduled
 * work inside that call. Calls to the agent and the desktop are recorded, and their callbacks are
 * either run at once or kept for the test to answer later. FakeWorld builds one of each around the
 * same clock and hands them out as Services; its write helpers set the JSON that the agent then
 * returns as its files.
 */
#pragma once

#include "helpers/Json.h"
#include "model/Services.h"

#include <QJsonObject>
#include <QMap>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

// Fake time: one wall clock and the scheduler that runs work when the test advances it.
class FakeTime final : public Clock, public Scheduler {
public:
    double current = 1'800'000'000.0;

    double now() override { return current; }

    std::shared_ptr<ScheduledItem> after(double seconds, const QObject* context,
                                         std::function<void()> work) override {
        return add(seconds, 0, context, std::move(work));
    }
    // The first run comes one full interval from now: every(5) called at second 0 runs at 5, 10
    // and 15.
    std::shared_ptr<ScheduledItem> every(double seconds, const QObject* context,
                                         std::function<void()> work) override {
        return add(seconds, seconds, context, std::move(work));
    }

    // Moves time forward, running every item that falls due on the way, in time order.
    void advance(double seconds) {
        const double end = current + seconds;
        // Each pass searches afresh, because work may add or cancel entries or destroy a context.
        // The earliest entry due by the end is taken; on a tie the strict comparison keeps the one
        // added first.
        for (;;) {
            Entry* next = nullptr;
            for (auto& entry : m_entries) {
                if (!entry->cancelled && entry->context && entry->due <= end + 1e-9 &&
                    (!next || entry->due < next->due))
                    next = entry.get();
            }
            if (!next)
                break;
            // The clock stands at the item's own due time while it runs, so delays it adds count
            // from there: in advance(30), work due at 10 that schedules 5 s more gets that run at
            // 15, in the same call. The max keeps an overdue item from turning the clock back.
            current = std::max(current, next->due);
            // Settled before the work runs, so work that calls pending() or cancels its own item
            // already sees a spent one-shot or the next due time.
            if (next->interval > 0)
                next->due += next->interval;
            else
                next->cancelled = true;
            auto work = next->work;
            work();
        }
        current = end;
    }

    // Counts what could still run: a repeating item counts once, an item whose context is gone not
    // at all.
    [[nodiscard]] int pending() const {
        return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                              [](const auto& e) { return !e->cancelled && e->context; }));
    }

private:
    struct Entry final : ScheduledItem {
        double due = 0;
        double interval = 0;
        // Turns null when the context object is destroyed, which drops the item without a
        // cancel(). An item added with a null context therefore never runs.
        QPointer<const QObject> context;
        std::function<void()> work;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };

    std::shared_ptr<ScheduledItem> add(double delay, double interval, const QObject* context,
                                       std::function<void()> work) {
        auto entry = std::make_shared<Entry>();
        entry->due = current + delay;
        entry->interval = interval;
        entry->context = context;
        entry->work = std::move(work);
        // The list keeps its own share of the entry, so dropping the returned item does not stop
        // the work; only cancel() or the end of the context does.
        m_entries.push_back(entry);
        return entry;
    }

    std::vector<std::shared_ptr<Entry>> m_entries;
};

// An agent whose answers the test sets, and whose commands the test finishes.
class FakeAgent final : public AgentControl {
public:
    struct Call {
        QStringList arguments;
        double at = 0;
        // Empty for a stream(), so finish() does nothing on its index; a stream ends through
        // onExit.
        Agent::RunCallback done;
    };

    struct FakeStream final : Agent::RunningCommand {
        bool terminated = false;
        // Only notes the request. The exit is not reported until the test calls onExit itself.
        void terminate() override { terminated = true; }
    };

    explicit FakeAgent(FakeTime& time)
        : m_time(time) {}

    Agent::LaunchState state;
    std::optional<QString> program = QStringLiteral("/App.app/agent");
    QString executable = QStringLiteral("/App.app/agent");
    Agent::Config configFile;
    std::map<QString, QByteArray> files;
    bool finishAtOnce = false; // complete every run with (0, runOutput) immediately
    QString runOutput;
    bool streamFails = false;

    QList<Call> calls;
    Agent::LineCallback onLine;
    Agent::ExitCallback onExit;
    std::shared_ptr<FakeStream> lastStream;
    int streamsStarted = 0;

    // Probes answer `state` at once, unless the test holds them to answer itself.
    bool holdProbes = false;
    QList<Agent::LaunchStateCallback> heldProbes;
    int probesStarted = 0;

    void probeLaunchState(const QObject*, Agent::LaunchStateCallback done) override {
        ++probesStarted;
        if (holdProbes)
            heldProbes.append(std::move(done));
        else
            done(state);
    }
    // Answers the oldest held probe.
    void answerProbe(const Agent::LaunchState& answer) {
        // Taken off the list before it is called, so a callback that probes again queues behind
        // those already waiting.
        if (!heldProbes.isEmpty())
            heldProbes.takeFirst()(answer);
    }
    std::optional<QString> launchAgentProgram() override { return program; }
    QString agentExecutable() override { return executable; }
    std::optional<Agent::Config> readConfig() override {
        return configMissing ? std::nullopt : std::optional(configFile);
    }
    bool configMissing = false;
    std::optional<QByteArray> readSupportFile(const QString& name) override {
        const auto it = files.find(name);
        // A name that was not stored gives nullopt, while a file stored with no content gives an
        // empty array.
        return it == files.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    QStringList logFiles() override { return logs; }
    QStringList logs;

    // Tells the model, as the live watch would, that the agent's files may have changed.
    void filesChanged() {
        if (*m_watching && m_onFilesChanged)
            m_onFilesChanged();
    }
    std::unique_ptr<FileWatch> watchSupportFiles(std::function<void()> changed) override {
        struct Watch final : FileWatch {
            std::shared_ptr<bool> alive;
            ~Watch() override { *alive = false; }
        };
        // A later watch replaces the callback of an earlier one, and they share one flag. That
        // flag is held jointly, so a watch may be destroyed after the agent.
        m_onFilesChanged = std::move(changed);
        *m_watching = true;
        auto watch = std::make_unique<Watch>();
        watch->alive = m_watching;
        return watch;
    }

    void run(const QStringList& arguments, const QObject*, Agent::RunCallback done) override {
        // Recorded before the callback can run, so commands started from inside it come later in
        // calls, in the order they were made.
        calls.append({arguments, m_time.current, done});
        if (finishAtOnce)
            done({0, runOutput});
    }

    std::shared_ptr<Agent::RunningCommand> stream(const QStringList& arguments, Agent::LineCallback line,
                                                  Agent::ExitCallback exit,
                                                  Agent::StartFailureCallback startFailure) override {
        calls.append({arguments, m_time.current, {}});
        // The attempt is already in calls, but streamsStarted, lastStream and the callbacks of an
        // earlier stream stay as they were.
        if (streamFails) {
            startFailure();
            return nullptr;
        }
        ++streamsStarted;
        onLine = std::move(line);
        onExit = std::move(exit);
        lastStream = std::make_shared<FakeStream>();
        return lastStream;
    }

    // "12.0:ensure 34.0:restart", times relative to `origin`.
    [[nodiscard]] QString log(double origin) const {
        QStringList parts;
        for (const Call& call : calls)
            parts << QString::number(call.at - origin, 'f', 1) + QLatin1Char(':') +
                         call.arguments.join(QLatin1Char(' '));
        return parts.join(QLatin1Char(' '));
    }

    void finish(int index, const Agent::RunResult& result = {}) {
        // Copied out first: the callback may run another command, and appending to calls can move
        // the stored one while it is executing.
        auto done = calls[index].done;
        if (done)
            done(result);
    }

private:
    // Held by reference, so the clock has to outlive the agent.
    FakeTime& m_time;
    std::function<void()> m_onFilesChanged;
    std::shared_ptr<bool> m_watching = std::make_shared<bool>(false);
};

class FakeDesktop final : public Desktop {
public:
    // Filled by both openUrl() and openInBrowser(), so the list alone does not tell which was
    // used.
    QList<QUrl> opened;
    QList<QStringList> openedLogs;
    QList<LogView> shownLogs;
    bool opens = true; // whether a program takes what is opened
    bool answerAtOnce = true;
    QList<Opened> unanswered;
    QList<Platform::Command> started;
    int terminations = 0;
    std::optional<QString> versionOnDisk;

    void openUrl(const QUrl& url) override { opened.append(url); }
    void openInBrowser(const QUrl& url, const QObject*, Opened done) override {
        opened.append(url);
        answer(std::move(done));
    }
    void openLogFiles(const QStringList& files) override { openedLogs.append(files); }
    void showLogs(const LogView& view, const QObject*, Opened done) override {
        shownLogs.append(view);
        answer(std::move(done));
    }
    void answer(Opened done) {
        if (answerAtOnce)
            done(opens);
        else
            unanswered.append(std::move(done));
    }
    bool startDetached(const Platform::Command& command) override {
        started.append(command);
        return true;
    }
    void terminateApplication() override { ++terminations; }
    QString bundlePath() override { return QStringLiteral("/Apps/Kivu RFID Bridge.app"); }
    std::optional<QString> bundleVersionOnDisk() override { return versionOnDisk; }
};

// One set of fakes wired into Services.
struct FakeWorld {
    // Must stay the first member: the agent and origin are initialised from it.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::shared_ptr<FakeAgent> agent = std::make_shared<FakeAgent>(*time);
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    double origin = time->current;

    [[nodiscard]] Services services(const QString& version = QStringLiteral("2.0.0")) const {
        // The same object is passed twice, as it is both the clock and the scheduler.
        return {agent, time, time, desktop, version};
    }

    // A status file written by `pid`, `age` seconds ago, with extra JSON members.
    void writeStatus(qint64 pid, double age, const QByteArray& extra = {}) {
        // At the starting time, pid 42 with age 5 gives {"pid":42,"updated_at":1799999995.000}.
        // The extra members come without braces or a leading comma. The model is not told of the
        // new content until the test calls filesChanged().
        agent->files[QStringLiteral("status.json")] =
            QByteArray("{\"pid\":") + QByteArray::number(pid) +
            ",\"updated_at\":" + QByteArray::number(time->current - age, 'f', 3) +
            (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
    }
    void writeAccount(const QByteArray& json = j("{'user_email':'ada@example.org'}")) {
        agent->files[QStringLiteral("credentials.json")] = json;
    }
};
