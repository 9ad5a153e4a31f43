#pragma once

#include "platform/Platform.h"

#include <QObject>

#include <functional>

class BridgeModel;
class QMainWindow;
class Desktop;

// The menu commands, laid out by the conventions of the desktop in use. On a Mac: the
// application menu (About, "Check for Updates…", Settings, Quit), a File menu that can never
// create a second window, Edit, Window and Help. On a Linux desktop: File (Close Window, Quit),
// Edit (the editing commands, Preferences), Window (Minimize) and Help (the help items, "Check for
// Updates…", About). Every item has the same shortcut in both, and every menu and item a
// mnemonic for the keyboard.
namespace Menus {

struct Actions {
    std::function<void()> showAbout;
    std::function<void()> openSettings;
    std::function<void()> showMainWindow;
    std::function<void()> quit;
};

void install(QMainWindow* window, BridgeModel* model, Desktop& desktop, const Actions& actions,
             Platform::MenuLayout layout = Platform::menuLayout());

} // namespace Menus
