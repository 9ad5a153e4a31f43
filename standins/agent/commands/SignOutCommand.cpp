#include "Commands.h"

#include "JsonOutput.h"
#include "files/Credentials.h"
#include "files/SupportFiles.h"

namespace Commands {

// The running bridge reads the account afresh for every status it writes, so it reports itself
// signed out on its next write without being restarted.
int signOut(const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        Output::errorLine(QStringLiteral("signout takes no arguments."));
        return exitBadArgument;
    }
    if (const auto refused = SupportFiles::refusal()) {
        Output::errorLine(*refused);
        return exitFailure;
    }
    const bool wasSignedIn = Credentials::read().has_value();
    QString error;
    if (!Credentials::remove(&error)) {
        Output::errorLine(error);
        return exitFailure;
    }
    Output::line(wasSignedIn ? QStringLiteral("Signed out. Taps no longer check anyone in.")
                             : QStringLiteral("Already signed out."));
    return exitOk;
}

} // namespace Commands
