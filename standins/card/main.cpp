// kivu-virtual-card: a badge for the virtual readers of the private pcscd (scripts/pcscd.sh), so
// that the bridge can be tried and tested against the real PC/SC stack without hardware.

#include "CardOptions.h"
#include "ContactlessCard.h"
#include "ReaderLink.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int exitRemoved = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// Events go to standard output one per line, flushed at once, so that a test or a person
// watching sees each as it happens.
void say(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void complain(const std::string& message) {
    std::fprintf(stderr, "kivu-virtual-card: %s\n", message.c_str());
}

int run(const CardOptions& options, int stopFd) {
    const std::string where = "127.0.0.1:" + std::to_string(options.port);
    for (int tap = 1; tap <= options.taps; ++tap) {
        ReaderLink link(options.port, stopFd);
        switch (link.connect(options.wait, say)) {
        case ReaderLink::Reached::Connected:
            break;
        case ReaderLink::Reached::Stopped:
            return exitRemoved;
        case ReaderLink::Reached::Unreachable:
            complain("no reader answered on " + where + " (" + link.error() +
                     "); is the private pcscd running? (scripts/pcscd.sh start)");
            return exitFailure;
        }
        say("connected " + where);
        ContactlessCard card(options.uid); // each tap powers up a fresh badge
        const ReaderLink::Ended ended = link.serve(card, options.hold, say);
        link.close();
        say("removed");
        switch (ended) {
        case ReaderLink::Ended::HoldOver:
            break;
        case ReaderLink::Ended::Stopped:
            return exitRemoved;
        case ReaderLink::Ended::ReaderGone:
            complain("the reader on " + where + " closed the connection");
            return exitFailure;
        case ReaderLink::Ended::Failed:
            complain("the connection to " + where + " broke: " + link.error());
            return exitFailure;
        }
        if (tap < options.taps && stopRequestedWithin(stopFd, options.gap))
            return exitRemoved;
    }
    return exitRemoved;
}

} // namespace

int main(int argc, char* argv[]) {
    // First of all, so that a stop request arriving at any moment takes the card off cleanly.
    const int stopFd = StopSignals::install();
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const CommandLine commandLine = parseCardOptions(arguments);
    if (std::holds_alternative<HelpWanted>(commandLine)) {
        std::fwrite(cardUsage().data(), 1, cardUsage().size(), stdout);
        return exitRemoved;
    }
    if (const auto* error = std::get_if<UsageError>(&commandLine)) {
        complain(error->message);
        std::fwrite(cardUsage().data(), 1, cardUsage().size(), stderr);
        return exitUsage;
    }
    if (stopFd < 0) {
        complain("can't watch for stop signals");
        return exitFailure;
    }
    return run(std::get<CardOptions>(commandLine), stopFd);
}
