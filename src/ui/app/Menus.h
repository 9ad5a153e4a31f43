#pragma once

#include <QObject>

#include <functional>

class BridgeModel;
class QMainWindow;
class Desktop;

// The menu commands: the application menu (About, "Check for Updates…", Settings, Quit), a File
// menu that can never create a second window, Edit, Window and Help.
namespace Menus {

struct Actions {
    std::function<void()> showAbout;
    std::function<void()> openSettings;
    std::function<void()> showMainWindow;
    std::function<void()> quit;
};

void install(QMainWindow* window, BridgeModel* model, Desktop& desktop, const Actions& actions);

} // namespace Menus
