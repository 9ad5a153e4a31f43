// What one two-second tick costs, whole and in parts, against the job runner the world's
// environment names (the bundle's launchctl against the agent it loaded, or a systemd user
// manager over its bus): the probe, the file reads, the strict decoding, and the tick as the
// window lives it, from refresh() to the window having synced and painted whatever changed.
//
// Each figure is timed one call at a time with the monotonic clock, in nanoseconds. The first
// calls after start cost more (pages read in, fonts and layouts built, the bus's first answers),
// and are reported apart: they are discarded from the rounds, whose means are independent of how
// many calls a round has. The rounds' means give min / median / max.
//
//   bench_refresh [ROUNDS=20] [CALLS-PER-ROUND=10] [WARM-UP-CALLS=5]
//
// It runs in the world bench/refresh.sh sets up (a private home with a signed-in agent loaded and
// writing its status); started on its own it says so and stops.

#include "BenchStats.h"

#include "agent/Config.h"
#include "agent/Locations.h"
#include "model/BridgeModel.h"
#include "model/LiveServices.h"
#include "status/BridgeStatus.h"
#include "ui/views/ContentView.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Plan {
    int rounds = 20;
    int perRound = 10;
    int warmUp = 5;
};

// Times `call` `plan.warmUp` times (reported apart), then `plan.rounds` rounds of
// `plan.perRound` calls; prints the warm-up calls and the rounds' means.
void measure(const char* name, const Plan& plan, const std::function<void()>& call) {
    std::vector<double> first;
    for (int i = 0; i < plan.warmUp; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call();
        first.push_back(msSince(start));
    }
    std::vector<double> means;
    for (int r = 0; r < plan.rounds; ++r) {
        double total = 0;
        for (int i = 0; i < plan.perRound; ++i) {
            const auto start = std::chrono::steady_clock::now();
            call();
            total += msSince(start);
        }
        means.push_back(total / plan.perRound);
    }
    const auto [low, high] = std::minmax_element(means.begin(), means.end());
    std::printf("%-34s %9.4f / %9.4f / %9.4f ms", name, *low, BenchStats::median(means), *high);
    std::printf("   first calls:");
    for (const double ms : first)
        std::printf(" %.3f", ms);
    std::printf("\n");
}

// Live timers, but no two-second tick: the ticks measured here are the only ones.
class NoTicks final : public Scheduler {
public:
    std::shared_ptr<ScheduledItem> after(double seconds, const QObject* context,
                                         std::function<void()> work) override {
        return m_timers.after(seconds, context, std::move(work));
    }
    std::shared_ptr<ScheduledItem> every(double, const QObject*, std::function<void()>) override {
        struct Never final : ScheduledItem {
            void cancel() override {}
        };
        return std::make_shared<Never>();
    }

private:
    TimerScheduler m_timers;
};

// Waits for one probe's answer, letting events run meanwhile, as the window does.
void probeOnce(AgentControl& agent) {
    QObject context;
    QEventLoop loop;
    bool answered = false;
    agent.probeLaunchState(&context, [&](const Agent::LaunchState&) {
        answered = true;
        loop.quit();
    });
    if (!answered) {
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Waits for the model's next publication, then lets the window do everything that it posted:
// layout, and the paint of whatever it marked dirty.
void tickWhole(BridgeModel& model) {
    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(&model, &BridgeModel::changed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    model.refresh();
    loop.exec();
    QObject::disconnect(done);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Plan plan;
    if (argc > 1)
        plan.rounds = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        plan.perRound = std::max(1, std::atoi(argv[2]));
    if (argc > 3)
        plan.warmUp = std::max(0, std::atoi(argv[3]));

    Services services = Services::live(QStringLiteral(KIVU_BUNDLE_DIR));
    services.scheduler = std::make_shared<NoTicks>();
    QFile statusFile(Agent::supportDirectory() + QStringLiteral("/status.json"));
    if (!statusFile.open(QIODevice::ReadOnly)) {
        std::fputs("the agent wrote no status.json: run this through bench/refresh.sh\n", stderr);
        return 1;
    }
    const QByteArray status = statusFile.readAll();

    // The window as it lives: shown, and synced once to what the first refresh brought.
    BridgeModel model(services);
    ContentView view(&model);
    view.show();
    QEventLoop shown;
    QObject::connect(&model, &BridgeModel::firstRefreshDone, &shown, &QEventLoop::quit);
    if (!model.hasRefreshed())
        shown.exec();
    QCoreApplication::processEvents();
    if (!model.loaded() || !model.pid()) {
        std::fputs("no agent is running as this world's job: run this through bench/refresh.sh\n", stderr);
        return 1;
    }
    const QString runner = static_cast<LiveAgentControl&>(*services.agent).jobRunnerName();

    std::printf("one tick, job runner %s: %d rounds x %d calls after %d first calls; the rounds' "
                "means, min / median / max\n",
                qPrintable(runner), plan.rounds, plan.perRound, plan.warmUp);
    measure("probe of the job", plan, [&] { probeOnce(*services.agent); });
    measure("read config.env", plan, [&] { (void)services.agent->readConfig(); });
    measure("decode status.json", plan, [&] { (void)decodeBridgeStatus(status); });
    measure("whole tick (window shown)", plan, [&] { tickWhole(model); });
    return 0;
}
