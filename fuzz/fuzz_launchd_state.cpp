// The job runner's state files and the names it is given, and the application's reading of what
// print shows. The input is a job's state record ("key=value" lines); before a NUL byte, if there
// is one, it is first the service target of the print command ("gui/UID/LABEL"). A record must
// survive being written and read again, the store must read a file as the parser reads the
// bytes, and the application must find in a running job's printout the pid the record names.
#include "JobPrintout.h"
#include "JobState.h"
#include "JobStore.h"
#include "ServiceTarget.h"
#include "agent/LaunchState.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

QString storeDirectory;

JobState stored(const QByteArray& record) {
    const JobStore store(storeDirectory, QStringLiteral("job"));
    QFile file(storeDirectory + QStringLiteral("/job.state"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(record) != record.size())
        std::abort(); // the fuzzer's own folder must be writable
    file.close();
    const auto state = store.readState();
    if (!state)
        __builtin_trap(); // a record that exists always reads
    return *state;
}

std::optional<ServiceTarget> target(const QByteArray& text) {
    const auto parsed = ServiceTarget::parse(QString::fromUtf8(text));
    if (!parsed)
        return parsed;
    // Written back the way the runner names a job, it reads as the same job.
    const QString written =
        parsed->domain() + (parsed->label ? QLatin1Char('/') + *parsed->label : QString());
    const auto again = ServiceTarget::parse(written);
    if (!again || again->uid != parsed->uid || again->label != parsed->label)
        __builtin_trap();
    return parsed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    storeDirectory = QDir::tempPath() + QStringLiteral("/kivu-fuzz-store-") + QString::number(getpid());
    if (!JobStore(storeDirectory, QStringLiteral("job")).createDirectory())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray record = nul < 0 ? input : input.sliced(nul + 1);
    const auto service = nul < 0 ? std::nullopt : target(input.first(nul));

    (void)Agent::pidFromPrintOutput(input);

    const JobState state = JobState::parse(std::string_view(record.constData(), size_t(record.size())));
    if (JobState::parse(state.serialise()) != state)
        __builtin_trap();
    if (stored(record) != state)
        __builtin_trap();
    // What the supervisor writes, the store reads back; the definition and its summary as well.
    // Each write replaces its file the safe way, which syncs it to disk, so only every fourth
    // record length takes this path: the parsing above runs several times as often.
    if (record.size() % 4 == 0) {
        const JobStore store(storeDirectory, QStringLiteral("job"));
        if (!store.writeState(state) || store.readState() != state)
            __builtin_trap();
        if (!store.writeDefinition(record) || store.readDefinition() != record)
            __builtin_trap();
        if (!store.writeSummary(record) || store.readSummary() != record)
            __builtin_trap();
        (void)store.untrusted();
    }

    // The job is this very process, so that it counts as running.
    JobState running = state;
    const auto self = ProcessIdentity::of(getpid());
    if (!self)
        return 0;
    running.job = *self;
    // The print entry answers only for labels of printable ASCII; the rest it leaves to the runner.
    const auto printable = [](const QString& text) {
        return std::all_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7e; });
    };
    const QString label = service && service->label && printable(*service->label)
                              ? *service->label
                              : QStringLiteral("com.kivu.rfid-bridge");
    const std::string printout =
        JobPrintout::render(service ? service->uid : 501, label.toStdString(), running,
                            "\tprogram = /bin/agent\n\targuments = /bin/agent run\n");
    if (Agent::pidFromPrintOutput(QByteArray::fromStdString(printout)) != std::optional<qint64>(getpid()))
        __builtin_trap();
    return 0;
}
