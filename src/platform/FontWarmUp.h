#pragma once

#include <functional>

namespace Platform {

// Starts reading the system's font configuration on a worker thread, so that it is ready when
// the window first measures text. Call once, before the application object exists: the main
// thread spends that time starting the window system, and would otherwise read the configuration
// itself (parsing its files is the larger part of a cold start's first text). Where the system
// keeps no such configuration, nothing happens. `done` runs once it has finished, on whichever
// thread did the reading.
void warmUpFonts(std::function<void()> done);

} // namespace Platform
