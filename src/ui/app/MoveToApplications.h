#pragma once

#include "platform/Platform.h"

#include <QString>

#include <functional>

// Offers to move a copy that runs from a disk image or a quarantined download into an
// Applications folder, installs it there and starts it in place of this one.
class MoveToApplications {
public:
    struct Environment {
        QString source; // the running bundle
        QString systemApplications = QStringLiteral("/Applications");
        QString home;
        std::function<bool()> confirm; // true: "Move to Applications"
        std::function<void(const QString& error)> showError;
        std::function<void(const Platform::Command&)> runAndWait;
        std::function<void(const QString& destination)> openInstalledCopy;
        std::function<void()> terminate;
    };

    enum class Outcome { notNeeded, declined, moved, failed };

    [[nodiscard]] static bool isNeeded(const QString& bundlePath);
    static Outcome run(const Environment& environment);

    // The whole tree at `from` copied to `to`, symbolic links kept as links. Empty on success.
    [[nodiscard]] static QString copyTree(const QString& from, const QString& to);
    // Puts `replacement` where `target` is, then removes what was there. Empty on success.
    [[nodiscard]] static QString replaceItem(const QString& target, const QString& replacement);
};
