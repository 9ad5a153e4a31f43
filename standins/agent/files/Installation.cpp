#include "Installation.h"

#include "Tunables.h"

#include "agent/Locations.h"
#include "platform/Platform.h"

namespace Installation {

QString agentExecutable() {
    return Platform::executablePath();
}

QString appBundle() {
    // The agent's executable → its own bundle (three levels up) → the application bundle that
    // holds it in Contents/Helpers (three more).
    return Agent::bundleOfExecutable(Agent::bundleOfExecutable(agentExecutable()));
}

QString infoPlist() {
    return appBundle() + QStringLiteral("/Contents/Info.plist");
}

QString launchctl() {
    if (const auto override = Tunables::launchctlOverride())
        return *override;
    return Platform::launchctlPath(appBundle());
}

} // namespace Installation
