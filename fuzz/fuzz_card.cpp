// The virtual card: its command line, and vpcd's framed stream from the reader with the card's
// answers to it. The first byte picks: even, the rest is the arguments separated by NUL bytes;
// odd, the rest is what the reader sends. The stream must cut into the same messages however
// TCP splits it, every answer must come back whole through the same framing, and a UID the
// card hands out must be the UID the agent reads from that answer.
#include "Bytes.h"
#include "CardOptions.h"
#include "ContactlessCard.h"
#include "VpcdFrames.h"
#include "reader/CardUid.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

void options(std::string_view text) {
    std::vector<std::string_view> arguments;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\0', start), text.size());
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string_view argument : arguments) {
        if (const auto bytes = fromHex(argument)) {
            if (fromHex(toHex(*bytes)) != bytes)
                __builtin_trap();
        }
    }
    const CommandLine line = parseCardOptions(arguments);
    const auto* parsed = std::get_if<CardOptions>(&line);
    if (!parsed)
        return;
    if (parsed->uid.size() != 4 && parsed->uid.size() != 7)
        __builtin_trap();
    if (parsed->taps < 1 || (parsed->taps > 1 && !parsed->hold))
        __builtin_trap();
    // The same options, written out again, give the same card.
    std::vector<std::string> written = {"--uid=" + toHex(parsed->uid),
                                        "--port",
                                        std::to_string(parsed->port),
                                        "--taps=" + std::to_string(parsed->taps),
                                        "--gap-ms=" + std::to_string(parsed->gap.count()),
                                        "--wait-ms=" + std::to_string(parsed->wait.count())};
    if (parsed->hold)
        written.push_back("--hold-ms=" + std::to_string(parsed->hold->count()));
    const std::vector<std::string_view> views(written.begin(), written.end());
    const CommandLine again = parseCardOptions(views);
    const auto* reparsed = std::get_if<CardOptions>(&again);
    if (!reparsed || reparsed->uid != parsed->uid || reparsed->port != parsed->port ||
        reparsed->taps != parsed->taps || reparsed->gap != parsed->gap || reparsed->wait != parsed->wait ||
        reparsed->hold != parsed->hold)
        __builtin_trap();
}

std::vector<Bytes> messages(std::span<const std::uint8_t> stream, size_t piece) {
    Vpcd::FrameReader reader;
    std::vector<Bytes> found;
    for (size_t i = 0; i < stream.size(); i += piece) {
        reader.append(stream.subspan(i, std::min(piece, stream.size() - i)));
        while (auto message = reader.next())
            found.push_back(std::move(*message));
    }
    return found;
}

void stream(std::span<const std::uint8_t> bytes) {
    const std::vector<Bytes> whole = messages(bytes, std::max<size_t>(bytes.size(), 1));
    if (messages(bytes, bytes.empty() ? 1 : bytes[0] % 7 + 1) != whole)
        __builtin_trap();
    ContactlessCard card(Bytes{0x04, 0xA1, 0xB2, 0xC3});
    for (const Bytes& message : whole) {
        const ContactlessCard::Reply reply = card.respond(message);
        if (!reply.answer)
            continue;
        Vpcd::FrameReader back;
        back.append(Vpcd::frame(*reply.answer));
        if (back.next() != reply.answer || back.pending() != 0)
            __builtin_trap();
        const QByteArray answer(reinterpret_cast<const char*>(reply.answer->data()),
                                static_cast<qsizetype>(reply.answer->size()));
        if (reply.note == "uid read" && CardUid::fromResponse(answer) != QStringLiteral("04A1B2C3"))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        options(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    else
        stream(std::span<const std::uint8_t>(data + 1, size - 1));
    return 0;
}
