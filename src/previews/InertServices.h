#pragma once

#include "model/Services.h"

// A world in which nothing happens: no agent, no job, no files, no timers, no desktop. Sample
// models built on it show exactly the state they were given and can never start anything.
[[nodiscard]] Services inertServices();
