#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Pictures of every surface beside the main window's previews: the settings window as this
// desktop shows it, the sign-in sheet, a notice alert, the update banner, a row detail holding one
// very long word, the main window at a large text size, and the About window, each light and dark.
// They let a reviewer see every surface without running anything, and let tests look for text that
// runs past an edge. A new surface is one function drawing it and one line in the list of
// surfaces in Screens.cpp.
namespace Screens {

struct Shot {
    QString name; // for example "settings-light"
    QImage image; // `scale` pixels per point
    int margin;   // points along each side edge that the surface keeps free of content
};

[[nodiscard]] QList<Shot> renderAll(double scale);

// Writes every picture as NAME.png into the folder at two pixels per point, printing each path.
void writeAll(const QString& folder);

} // namespace Screens
