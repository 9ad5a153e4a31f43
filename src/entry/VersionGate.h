#pragma once

namespace Entry {

// Tells the user that the window needs a newer system, then ends with status 0.
int showVersionAlert(int argc, char** argv);

} // namespace Entry
