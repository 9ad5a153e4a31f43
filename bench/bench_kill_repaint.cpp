// Agent killed -> window repainted: kills the running agent (the pid in its status.json, which is
// the job's process) with SIGKILL, off the beat of the two-second tick, and times how long the
// window took to see it, from the kill to the first line of the rows log (KIVU_ROWS_LOG) that
// shows the bridge other than before, and on to the first frame (KIVU_FRAME_LOG) painted after
// that. Before each kill it waits for the job runner to have started the agent again and the
// window to show it running.
//
//   bench_kill_repaint COUNT SUPPORT-FOLDER FRAME-LOG ROWS-LOG

#include "BenchStats.h"
#include "BenchTools.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool alive(qint64 pid) {
    return pid > 1 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

qint64 statusPid(const QString& statusPath) {
    return QJsonDocument::fromJson(readWhole(statusPath)).object().value(u"pid").toInteger();
}

struct RowsLine {
    double at = 0;
    QByteArray bridge; // the bridge row's badge
};

// Each line: "<epoch-ms>\t<headline>\t<bridge>\t<reader>\t<event>\t<account>".
std::vector<RowsLine> rowsLines(const QString& rowsLog) {
    std::vector<RowsLine> lines;
    for (const QByteArray& line : readWhole(rowsLog).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        bool ok = false;
        const double at = fields.value(0).toDouble(&ok);
        if (ok && fields.size() >= 3)
            lines.push_back({at, fields.at(2)});
    }
    return lines;
}

std::optional<double> frameAtOrAfter(const QString& frameLog, double moment) {
    for (const QByteArray& line : readWhole(frameLog).split('\n')) {
        bool ok = false;
        const double at = line.trimmed().toDouble(&ok);
        if (ok && at >= moment)
            return at;
    }
    return std::nullopt;
}

template<typename Predicate> bool waitFor(Predicate predicate, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::fputs("usage: bench_kill_repaint COUNT SUPPORT-FOLDER FRAME-LOG ROWS-LOG\n", stderr);
        return 64;
    }
    const int count = std::max(1, std::atoi(argv[1]));
    const QString statusPath = QFile::decodeName(argv[2]) + QStringLiteral("/status.json");
    const QString frameLog = QFile::decodeName(argv[3]);
    const QString rowsLog = QFile::decodeName(argv[4]);

    // What the window shows while the agent runs, as it shows it now.
    if (!waitFor([&] { return !rowsLines(rowsLog).empty() && alive(statusPid(statusPath)); }, 30s)) {
        std::fputs("the window logs no rows, or no agent runs\n", stderr);
        return 1;
    }
    const QByteArray running = rowsLines(rowsLog).back().bridge;

    std::vector<double> toRows;
    std::vector<double> toFrame;
    int unseen = 0;
    for (int i = 0; i < count; ++i) {
        // The agent back, and the window showing it so again, for a while.
        qint64 pid = 0;
        const bool settled = waitFor(
            [&] {
                pid = statusPid(statusPath);
                const auto lines = rowsLines(rowsLog);
                return alive(pid) && !lines.empty() && lines.back().bridge == running &&
                       nowMs() - lines.back().at > 1000;
            },
            60s);
        if (!settled) {
            std::fprintf(stderr, "round %d: the agent or the window did not come back\n", i);
            break;
        }
        // Off the beat of the two-second ticks, so that kills land anywhere between them.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(300 + QRandomGenerator::global()->bounded(1700)));
        const std::size_t seen = rowsLines(rowsLog).size();
        const double killed = nowMs();
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        std::optional<double> changed;
        waitFor(
            [&] {
                const auto lines = rowsLines(rowsLog);
                for (std::size_t l = seen; l < lines.size(); ++l) {
                    if (lines[l].bridge != running) {
                        changed = lines[l].at;
                        return true;
                    }
                }
                return false;
            },
            10s);
        if (!changed) {
            // The agent was back before the window looked: nothing to see.
            ++unseen;
            continue;
        }
        toRows.push_back(*changed - killed);
        if (const auto frame = [&] {
                std::optional<double> found;
                waitFor([&] { return (found = frameAtOrAfter(frameLog, *changed)).has_value(); }, 3s);
                return found;
            }())
            toFrame.push_back(*frame - killed);
    }
    std::printf("%d kills of the agent (SIGKILL), ms from the kill\n", count);
    BenchStats::printSpread("kill -> window's rows changed", toRows, "ms");
    BenchStats::printSpread("kill -> window's next frame", toFrame, "ms");
    if (unseen > 0)
        std::printf("%d kills never showed: the agent was back before the window looked\n", unseen);
    return 0;
}
