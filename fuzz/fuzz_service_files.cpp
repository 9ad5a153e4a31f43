// The agent's readers of the simulated service's files, and of badge UIDs. The first byte picks
// the reader, the rest is the file: 0 schedule.json (and which occurrences are on, and what a tap
// then does), 1 badges.json, 2 update.json (and the version it offers), 3 a dropped tap file or
// a reader's answer to "get UID". The files are written to a support folder of the fuzzer's own
// under a temporary home, since the agent reads them only from there.
#include "AgentHome.h"
#include "bridge/StatusSnapshot.h"
#include "files/SupportFiles.h"
#include "reader/CardUid.h"
#include "service/CheckIn.h"
#include "service/Schedule.h"
#include "service/ServiceFiles.h"
#include "service/VersionNumber.h"
#include "status/BridgeStatus.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        std::abort(); // the fuzzer's own folder must be writable
}

// What a tap does in every other situation: the schedule only matters at a door, signed in.
void tapsElsewhere(const std::optional<QString>& holder, const QDateTime& moment) {
    Situation situation;
    situation.mode = Situation::Mode::Keyboard;
    if (!CheckIn::outcome(QStringLiteral("04A1B2C3"), holder, situation, moment).ok)
        __builtin_trap(); // a keyboard types every badge
    situation.mode = Situation::Mode::Door;
    const QList<Situation> refusing = {situation, [&] {
                                           Situation s = situation;
                                           s.signedIn = true;
                                           s.outage = true;
                                           return s;
                                       }()};
    for (const Situation& s : refusing) {
        if (CheckIn::outcome(QStringLiteral("04A1B2C3"), holder, s, moment).ok)
            __builtin_trap();
    }
    situation.signedIn = true;
    situation.mode = Situation::Mode::Event;
    (void)CheckIn::outcome(QStringLiteral("04A1B2C3"), holder, situation, moment);
    situation.event = QStringLiteral("Gala");
    if (CheckIn::outcome(QStringLiteral("04A1B2C3"), holder, situation, moment).ok != holder.has_value())
        __builtin_trap();
    (void)CheckIn::unreadable();
}

void schedule(const QByteArray& json) {
    // The agent reads the file whole: what it finds there is what the parser finds in the bytes.
    writeFile(SupportFiles::scheduleFile(), json);
    const auto occurrences = Schedule::parse(json);
    const auto read = ServiceFiles::schedule();
    if (read.has_value() != occurrences.has_value() || (read && read->size() != occurrences->size()))
        __builtin_trap();
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    tapsElsewhere(json.size() % 2 ? std::optional<QString>() : QStringLiteral("Ada"), moment);
    if (!occurrences)
        return;
    for (const ScheduledOccurrence& occurrence : *occurrences) {
        if (occurrence.endsAt < occurrence.startsAt)
            __builtin_trap();
    }
    const Schedule::Window window = Schedule::at(*occurrences, moment);
    for (qsizetype i = 0; i < window.now.size(); ++i) {
        if (!(window.now[i].startsAt <= moment && moment < window.now[i].endsAt))
            __builtin_trap();
        if (i > 0 && window.now[i].startsAt < window.now[i - 1].startsAt)
            __builtin_trap();
    }
    if (window.next && !(window.next->startsAt > moment))
        __builtin_trap();
    Situation situation;
    situation.signedIn = true;
    situation.schedule = occurrences;
    const TapOutcome tap =
        CheckIn::outcome(QStringLiteral("04A1B2C3"), QStringLiteral("Ada"), situation, moment);
    if (tap.ok == window.now.isEmpty())
        __builtin_trap();
    (void)ServiceFiles::outage();

    // The status the agent writes from this schedule is one the application reads, with the
    // same occurrences on now and next.
    StatusSnapshot::Inputs inputs;
    inputs.pid = 4242;
    inputs.moment = moment;
    inputs.situation = situation;
    inputs.readers = {QStringLiteral("ACS ACR122U PICC Interface 00 00")};
    inputs.lastScan = LastScan{1'800'000'000.25, tap.ok, tap.message};
    const QByteArray written = QJsonDocument(StatusSnapshot::build(inputs)).toJson(QJsonDocument::Compact);
    const auto status = decodeBridgeStatus(written);
    if (!status || status->pid != 4242 || !status->now || status->now->size() != window.now.size() ||
        status->next.has_value() != window.next.has_value() || status->last_scan != inputs.lastScan)
        __builtin_trap();
    for (qsizetype i = 0; i < window.now.size(); ++i) {
        const Occurrence& read = (*status->now)[i];
        if (read.label != window.now[i].label || read.start != window.now[i].start ||
            read.end != window.now[i].end)
            __builtin_trap();
    }
    if (window.next && status->next->label != window.next->label)
        __builtin_trap();
}

void badges(const QByteArray& json) {
    writeFile(SupportFiles::badgesFile(), json);
    (void)ServiceFiles::badgeHolder(QStringLiteral("04A1B2C3"));
    // Every key that reads as a UID is one the service knows, whatever its case or separators.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    int asked = 0;
    for (auto it = object.begin(); it != object.end() && asked < 4; ++it) {
        if (const auto uid = CardUid::normalised(it.key())) {
            (void)ServiceFiles::badgeHolder(*uid);
            ++asked;
        }
    }
}

void update(const QByteArray& json) {
    writeFile(SupportFiles::updateFile(), json);
    const ServiceFiles::UpdateOffer offer = ServiceFiles::updateOffer();
    if (offer.version.has_value() == offer.error.has_value())
        __builtin_trap(); // an answer is a version or a reason, never both or neither
    if (!offer.version)
        return;
    const auto offered = VersionNumber::parse(*offer.version);
    if (!offered)
        return;
    const VersionNumber installed = *VersionNumber::parse(QStringLiteral("1.2.0"));
    if ((*offered <=> installed) != (0 <=> (installed <=> *offered)))
        __builtin_trap();
    // Missing trailing numbers count as zero.
    if (offer.version->count(QLatin1Char('.')) < 3) {
        const auto padded = VersionNumber::parse(*offer.version + QStringLiteral(".0"));
        if (!padded || *padded != *offered)
            __builtin_trap();
    }
}

void uid(const QByteArray& bytes) {
    if (const auto typed = CardUid::normalised(QString::fromUtf8(bytes).trimmed())) {
        if (CardUid::normalised(*typed) != typed)
            __builtin_trap();
    }
    if (const auto read = CardUid::fromResponse(bytes)) {
        if (read->size() != (bytes.size() - 2) * 2 || CardUid::normalised(*read) != read)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    useAgentHomeOfOwn();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 4) {
    case 0:
        schedule(bytes);
        break;
    case 1:
        badges(bytes);
        break;
    case 2:
        update(bytes);
        break;
    case 3:
        uid(bytes);
        break;
    }
    return 0;
}
