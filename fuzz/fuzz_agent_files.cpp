// Feeds arbitrary bytes to every reader of what the agent writes or prints. The first byte picks
// the reader, so one corpus covers them all. Nothing may crash, hang or leak.
#include "agent/Config.h"
#include "agent/LaunchState.h"
#include "agent/LineSplitter.h"
#include "agent/PropertyList.h"
#include "status/BridgeStatus.h"
#include "status/OccurrenceTime.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 7) {
    case 0:
        (void)decodeBridgeStatus(bytes);
        break;
    case 1:
        if (const auto account = decodeAccount(bytes))
            (void)account->target();
        break;
    case 2:
        (void)Agent::parseConfig(bytes);
        break;
    case 3:
        (void)Agent::pidFromPrintOutput(bytes);
        break;
    case 4: {
        Agent::JsonLineSplitter splitter(64);
        for (qsizetype i = 0; i < bytes.size(); i += 7)
            (void)splitter.feed(QByteArrayView(bytes).sliced(i, std::min<qsizetype>(7, bytes.size() - i)));
        break;
    }
    case 5:
        (void)PropertyList::firstStringOfArray(bytes, "ProgramArguments");
        break;
    case 6:
        (void)OccurrenceTime::parseInternetDateTime(QString::fromUtf8(bytes));
        break;
    }
    return 0;
}
