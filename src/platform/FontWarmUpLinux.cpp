#include "FontWarmUp.h"

#include <QThreadPool>

#include <fontconfig/fontconfig.h>

namespace Platform {

void warmUpFonts(std::function<void()> done) {
    // The library keeps one configuration for the process and swaps it in atomically: Qt's own
    // first call finds it ready, or, if it comes first, reads it alongside. The pool waits for
    // the task when the program ends, however early that is.
    QThreadPool::globalInstance()->start([done = std::move(done)] {
        FcInit();
        done();
    });
}

} // namespace Platform
