#pragma once

#include "ui/controls/Theme.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

// Pictures of what the application shows on a Linux desktop beside its windows: the tray menu,
// a notice as the notification service receives it, and the sign-in sheet when no browser
// could be opened.
namespace DesktopScreens {

using Shoot = std::function<QImage(QWidget& surface, Appearance appearance, double scale)>;

struct Surface {
    QString name;
    int margin;
    std::function<QImage(Appearance, double)> draw;
};

[[nodiscard]] QList<Surface> surfaces(const Shoot& shoot);

} // namespace DesktopScreens
