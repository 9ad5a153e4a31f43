#pragma once

#include <QString>

#include <optional>

// How long ago something happened, in the abbreviated relative style of the platform's
// live-updating dates: "35 sec", "1 min, 35 sec", "2 hr, 5 min", "3 days, 4 hr", "2 wk, 1 day".
// At most the two largest units are shown, and a lower unit that is zero is left out.
// A moment in the future counts as no time at all.
[[nodiscard]] QString relativeAge(double seconds);

// How many seconds from an age of `seconds` until relativeAge() reads differently: a second while
// seconds are shown, a minute once it reads in hours, and so on. Absent when it never will.
[[nodiscard]] std::optional<double> relativeAgeChangesIn(double seconds);
