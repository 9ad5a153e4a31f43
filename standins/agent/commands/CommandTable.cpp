/*
 * Maps the first argument to a handler through one table. Both dispatch() and printUsage() walk
 * that table, so a new entry can be run and is listed in the usage at once. The handler gets the
 * arguments after the word, and its return value is passed back unchanged as the exit status.
 */
#include "Commands.h"

#include "JsonOutput.h"

#include <array>

namespace Commands {

namespace {

// Extra arguments are ignored here, not refused.
int version(const QStringList&) {
    Output::line(QStringLiteral("Kivu RFID Bridge Agent " KIVU_AGENT_VERSION));
    return exitOk;
}

// Holds only plain pointers, to literals and functions, so that the table can be constexpr.
struct Entry {
    const char* word;
    int (*handler)(const QStringList&);
    const char* summary;
};

// The twelve words of the agent's contract; nothing else is a command.
constexpr std::array entries{
    Entry{"run", &run, "run the bridge: read badge taps and report status (started by the job)"},
    Entry{"ensure", &ensure, "install or repair the login job so that it runs this copy of the agent"},
    Entry{"restart", &restart, "restart the login job's agent"},
    Entry{"signin", &signIn, "connect this reader to a Kivu account in the browser [--json]"},
    Entry{"signout", &signOut, "disconnect this reader from its Kivu account"},
    Entry{"check-update", &checkUpdate, "look for a newer version and install it [--json]"},
    Entry{"config-set", &configSet, "store one setting: config-set KEY=VALUE (empty VALUE removes it)"},
    Entry{"status", &status, "show the job, reader, account and last tap [--json]"},
    Entry{"install", &ensure, "the same as ensure"},
    Entry{"uninstall", &uninstall, "stop and remove the login job (keeps account and settings)"},
    Entry{"version", &version, "print the agent's version"},
    Entry{"selftest", &selfTest, "check the support folder, the smart-card service and launchctl"},
};

void printUsage() {
    QString text = QStringLiteral("Usage: \"Kivu RFID Bridge Agent\" COMMAND [ARGUMENTS]\n\nCommands:\n");
    // The width of -14 pads words on the right to line up the summaries: "run" gets eleven spaces,
    // and "check-update", with twelve letters and signs, still gets two.
    for (const Entry& entry : entries)
        text +=
            QStringLiteral("  %1%2\n").arg(QLatin1String(entry.word), -14).arg(QLatin1String(entry.summary));
    // Drops the last line feed, because errorLine adds its own.
    text.chop(1);
    Output::errorLine(text);
}

} // namespace

int dispatch(const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        for (const Entry& entry : entries) {
            // The match is exact and case-sensitive, so "Run" or "stat" falls through to the
            // usage.
            if (arguments.front() == QLatin1String(entry.word))
                return entry.handler(arguments.mid(1));
        }
        Output::errorLine(QStringLiteral("Unknown command \"%1\".").arg(arguments.front()));
    }
    printUsage();
    return exitUsage;
}

} // namespace Commands
