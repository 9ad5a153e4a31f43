#pragma once

#include <QObject>

#include <functional>

class BridgeModel;
class QMainWindow;
class Desktop;

// The menu commands: the application menu with "Check for Updates…" and Settings, a File menu
// that can never create a second window, and the Help menu.
namespace Menus {

struct Actions {
    std::function<void()> openSettings;
    std::function<void()> quit;
};

void install(QMainWindow* window, BridgeModel* model, Desktop& desktop, const Actions& actions);

} // namespace Menus
