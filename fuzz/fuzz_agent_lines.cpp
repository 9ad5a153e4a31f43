// What the agent prints for the application: the JSON lines of "signin --json", cut into objects
// by the line splitter, and the answer of "check-update --json". The input is the agent's
// standard output. The splitter must find the same objects however the pipe delivers the bytes,
// and the model must take any line it is handed.
#include "agent/LineSplitter.h"
#include "agent/TextRules.h"
#include "model/BridgeModel.h"
#include "model/FakeServices.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Small enough that an input of a few kilobytes can hold a line that is too long.
constexpr qsizetype longestLine = 256;

QList<QJsonObject> inPieces(const QByteArray& output, qsizetype piece) {
    Agent::JsonLineSplitter splitter(longestLine);
    QList<QJsonObject> objects;
    for (qsizetype i = 0; i < output.size(); i += piece)
        objects += splitter.feed(QByteArrayView(output).sliced(i, std::min(piece, output.size() - i)));
    return objects;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QList<QJsonObject> lines = inPieces(output, std::max<qsizetype>(output.size(), 1));
    // A piece size from the input itself, so that the fuzzer also tries awkward cuts.
    const qsizetype piece = size == 0 ? 1 : data[0] % 17 + 1;
    if (inPieces(output, piece) != lines)
        __builtin_trap();

    FakeWorld world;
    world.agent->state = {true, 4242};
    BridgeModel model(world.services());

    model.signIn();
    if (world.agent->onLine) {
        for (const QJsonObject& line : lines) {
            world.agent->onLine(line);
            // The page to reopen is a whole address or none at all.
            if (const auto url = model.signInURL(); url && (!url->isValid() || url->scheme().isEmpty()))
                __builtin_trap();
        }
        if (world.agent->onExit)
            world.agent->onExit(0);
    }

    world.agent->calls.clear();
    model.setNotice(std::nullopt);
    model.checkForUpdates();
    for (qsizetype i = 0; i < world.agent->calls.size(); ++i) {
        if (world.agent->calls[i].arguments.value(0) == QLatin1String("check-update"))
            world.agent->finish(static_cast<int>(i), {0, TextRules::decodeUtf8Lenient(output)});
    }
    // Every answer ends the check: the window is told something, or the app starts anew.
    if (model.checkingForUpdates() || (!model.notice() && world.desktop->terminations == 0))
        __builtin_trap();
    return 0;
}
