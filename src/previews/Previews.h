#pragma once

#include <QString>

// Images of the main window in five sample states, each in light and then dark appearance,
// written as PNG files at two pixels per point. No agent, reader, account or network is involved.
namespace Previews {

// Writes the ten images into `folder`, creating it and any missing parents, and prints each
// file's path on standard output after each write attempt, whether or not it succeeded. Never
// fails. A QApplication must exist; no window is shown and no event loop runs.
void render(const QString& folder);

} // namespace Previews
