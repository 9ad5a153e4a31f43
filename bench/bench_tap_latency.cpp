// Tap latency: drops taps into the running agent's service/taps/ folder, one at a time, and
// reports how long each took to reach status.json and, when the window logs its frames
// (KIVU_FRAME_LOG), to the first frame painted after that.
//
//   bench_tap_latency COUNT SUPPORT-FOLDER [FRAME-LOG]

#include "BenchStats.h"
#include "BenchTools.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The time of the last tap that status.json reports, in epoch milliseconds.
std::optional<double> lastScanMs(const QString& statusPath) {
    const QJsonObject scan =
        QJsonDocument::fromJson(readWhole(statusPath)).object().value(u"last_scan").toObject();
    if (!scan.contains(u"at"))
        return std::nullopt;
    return scan.value(u"at").toDouble() * 1000.0;
}

struct Reported {
    double seenAt = 0; // when this loop found the tap in status.json
    double tapAt = 0;  // the agent's stamp on the tap
};

// Waits, through inotify on the support folder, until status.json reports a tap made at or after
// droppedAt; when that was seen, or nothing after the patience ran out.
std::optional<Reported> statusWritten(int inotify, const QString& statusPath, double droppedAt) {
    const double deadline = droppedAt + 5000;
    for (;;) {
        const auto at = lastScanMs(statusPath);
        const double seen = nowMs();
        // The agent stamps the tap, to the millisecond, with the same clock read after the drop.
        if (at && *at >= std::floor(droppedAt))
            return Reported{seen, *at};
        if (seen > deadline)
            return std::nullopt;
        pollfd events{inotify, POLLIN, 0};
        if (::poll(&events, 1, 50) > 0) {
            char buffer[4096];
            while (::read(inotify, buffer, sizeof buffer) > 0) {
            }
        }
    }
}

// The first frame the window logged at or after moment, in epoch milliseconds.
std::optional<double> frameAfter(const QString& frameLog, double moment, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    do {
        const QList<QByteArray> lines = readWhole(frameLog).split('\n');
        for (const QByteArray& line : lines) {
            bool ok = false;
            const double at = line.trimmed().toDouble(&ok);
            if (ok && at >= std::floor(moment))
                return at;
        }
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fputs("usage: bench_tap_latency COUNT SUPPORT-FOLDER [FRAME-LOG]\n", stderr);
        return 64;
    }
    const int count = std::max(1, std::atoi(argv[1]));
    const QString support = QFile::decodeName(argv[2]);
    QString frameLog = argc > 3 ? QFile::decodeName(argv[3]) : QString();
    const QString statusPath = support + QStringLiteral("/status.json");
    const QString taps = support + QStringLiteral("/service/taps");

    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0 || ::inotify_add_watch(inotify, QFile::encodeName(support).constData(),
                                           IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE) < 0) {
        std::fprintf(stderr, "cannot watch %s\n", argv[2]);
        return 1;
    }

    std::vector<double> toStatus;
    std::vector<double> toFrame;
    for (int i = 0; i < count; ++i) {
        // Off the beat of the two-second ticks, so that taps land anywhere between them.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(700 + QRandomGenerator::global()->bounded(1300)));
        const QString name = QStringLiteral("bench-%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString hidden = taps + QStringLiteral("/.") + name;
        // The two known badges in turn: a window shows a second tap of the same badge with the
        // same words as the first, and has nothing to paint for it.
        const char* badge = i % 2 == 0 ? "04A1B2C3\n" : "0B0B0B0B\n";
        QFile file(hidden);
        if (!file.open(QIODevice::WriteOnly) || file.write(badge) != 9)
            return 1;
        file.close();
        const double dropped = nowMs();
        if (::rename(QFile::encodeName(hidden).constData(),
                     QFile::encodeName(taps + u'/' + name).constData()) != 0)
            return 1;
        const auto written = statusWritten(inotify, statusPath, dropped);
        if (!written) {
            std::fprintf(stderr, "tap %d never reached status.json\n", i);
            continue;
        }
        toStatus.push_back(written->seenAt - dropped);
        if (frameLog.isEmpty())
            continue;
        // From the tap's own stamp, not from when this loop saw the status: the window often
        // reads it first. Only the age's once-a-second update can fall in between, and rarely.
        if (const auto frame = frameAfter(frameLog, written->tapAt, 3s)) {
            toFrame.push_back(*frame - dropped);
        } else if (toFrame.empty()) {
            std::fprintf(stderr, "no frame logged in %s; measuring up to status.json only\n", argv[3]);
            frameLog.clear();
        }
    }
    std::printf("%d taps, each dropped by a rename into service/taps/\n", count);
    BenchStats::printSpread("tap file -> status.json written", toStatus, "ms");
    if (!toFrame.empty())
        BenchStats::printSpread("tap file -> window frame", toFrame, "ms");
    return 0;
}
