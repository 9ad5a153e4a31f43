#pragma once

#include <QtGlobal>

// While it lives and until the first application object has started its window system, a
// window system that cannot be started (an unknown -platform or QT_QPA_PLATFORM, a display that
// cannot be opened, no display at all) ends the process with a line on standard error saying
// why, and exit status 2, where Qt would abort. Qt is the judge of what starts: nothing is tried
// twice and the good path costs nothing.
class WindowSystemGuard {
public:
    WindowSystemGuard(int argc, char** argv);
    ~WindowSystemGuard();

    WindowSystemGuard(const WindowSystemGuard&) = delete;
    WindowSystemGuard& operator=(const WindowSystemGuard&) = delete;

    static constexpr int exitStatus = 2;
};
