// A per-user job runner that answers the launchctl commands the application and its agent use,
// for the calling user's own domain "gui/UID".

#include "Autostart.h"
#include "Commands.h"
#include "ServiceTarget.h"
#include "Supervisor.h"

#include <QStringList>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Returns the status rather than exiting, so that main can pass it on for each command line it
// cannot make sense of.
int usage() {
    std::fputs("Usage: launchctl <subcommand> ...\n"
               "  print gui/<uid>/<label>\n"
               "  bootstrap gui/<uid> <plist-path>\n"
               "  bootout gui/<uid>/<label> | gui/<uid> <plist-path>\n"
               "  kickstart [-k] gui/<uid>/<label>\n"
               "  load-user-jobs\n",
               stderr);
    return Commands::exitUsage;
}

// The command that the words after the target complete, or nothing when they make none.
std::function<int()> commandFor(const QString& name, bool killFirst, const ServiceTarget& target,
                                const QStringList& rest) {
    // The target's form selects the set of commands: a label takes no further word, while a bare
    // domain needs exactly one, a plist path. Only bootout exists in both.
    if (target.label) {
        const QString label = *target.label;
        if (!rest.isEmpty() || (killFirst && name != QLatin1String("kickstart")))
            return {};
        // The lambdas capture by value because they run after this call has returned and its
        // locals are gone.
        if (name == QLatin1String("print"))
            return [label] {
                return Commands::print(label);
            };
        if (name == QLatin1String("bootout"))
            return [label] {
                return Commands::bootoutLabel(label);
            };
        if (name == QLatin1String("kickstart"))
            return [label, killFirst] {
                return Commands::kickstart(label, killFirst);
            };
        // An empty function tests as false in main, which then prints the usage.
        return {};
    }
    if (rest.size() != 1 || killFirst)
        return {};
    const QString plistPath = rest.first();
    if (name == QLatin1String("bootstrap"))
        return [plistPath] {
            return Commands::bootstrap(plistPath);
        };
    if (name == QLatin1String("bootout"))
        return [plistPath] {
            return Commands::bootoutPlist(plistPath);
        };
    return {};
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // Taken before the ordinary parsing, since the words that follow are a folder and a label, not
    // a target. With any other number of words the name falls through and ends in the usage.
    if (arguments.size() == 3 && arguments.first() == QLatin1String(Supervisor::command))
        return Supervisor::run(arguments.at(1), arguments.at(2));

    if (arguments == QStringList{QString::fromLatin1(Autostart::command)})
        return Autostart::loadUserJobs();
    if (arguments.isEmpty())
        return usage();
    const QString name = arguments.takeFirst();
    // Accepted after any name at this point; commandFor turns it down for everything but kickstart
    // on a label.
    const bool killFirst = !arguments.isEmpty() && arguments.first() == QLatin1String("-k");
    if (killFirst)
        arguments.removeFirst();
    // Taking the target out leaves in arguments just the words after it, which the next line
    // passes on as rest.
    const auto target = arguments.isEmpty() ? std::nullopt : ServiceTarget::parse(arguments.takeFirst());
    const auto command = target ? commandFor(name, killFirst, *target, arguments) : std::function<int()>();
    if (!command)
        return usage();
    // The commands are not given a uid, so this check is what keeps a request for another user's
    // domain from acting on the caller's jobs. It comes after the form check: a malformed line
    // gets the usage whatever uid it names.
    if (target->uid != ::getuid()) {
        std::fprintf(stderr, "launchctl: %s is the domain of another user; this user's is gui/%u\n",
                     qPrintable(target->domain()), ::getuid());
        return Commands::exitNotPermitted;
    }
    return command();
}
