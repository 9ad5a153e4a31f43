#pragma once

#include <QString>

// How long ago something happened, in the abbreviated relative style of the platform's
// live-updating dates: "35 sec", "1 min, 35 sec", "2 hr, 5 min", "3 days, 4 hr", "2 wk, 1 day".
// At most the two largest units are shown, and a lower unit that is zero is left out.
// A moment in the future counts as no time at all.
[[nodiscard]] QString relativeAge(double seconds);
