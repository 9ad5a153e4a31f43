/*
 * Runs done at once on the calling thread, before returning.
 */
#include "FontWarmUp.h"

namespace Platform {

void warmUpFonts(std::function<void()> done) {
    done();
}

} // namespace Platform
