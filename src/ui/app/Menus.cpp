#include "Menus.h"

#include "EditCommands.h"
#include "WebAddresses.h"
#include "model/BridgeModel.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOptionMenuItem>

namespace Menus {

namespace {

QAction* item(QMenu* menu, const QString& text, const char* name) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// The items that live in different menus on the two desktops, made once and placed by layout.
struct Items {
    QAction* about;
    QAction* checkForUpdates;
    QAction* settings;
    QAction* quit;
};

Items makeItems(QMainWindow* window, BridgeModel* model, const Actions& actions,
                Platform::MenuLayout layout) {
    Items items{};
    items.about = new QAction(QStringLiteral("&About Kivu RFID Bridge"), window);
    items.about->setObjectName(QStringLiteral("aboutAction"));
    items.about->setMenuRole(QAction::AboutRole);
    QObject::connect(items.about, &QAction::triggered, window, actions.showAbout);

    items.checkForUpdates = new QAction(QStringLiteral("Check for &Updates\u2026"), window);
    items.checkForUpdates->setObjectName(QStringLiteral("checkForUpdatesAction"));
    items.checkForUpdates->setMenuRole(QAction::ApplicationSpecificRole);
    QObject::connect(items.checkForUpdates, &QAction::triggered, model, &BridgeModel::checkForUpdates);
    const auto followCheck = [check = items.checkForUpdates, model] {
        check->setEnabled(!model->checkingForUpdates());
    };
    QObject::connect(model, &BridgeModel::changed, items.checkForUpdates, followCheck);
    followCheck();

    // A Mac calls the window Settings; Linux desktops keep it under Edit as Preferences.
    items.settings = new QAction(layout == Platform::MenuLayout::mac ? QStringLiteral("&Settings\u2026")
                                                                     : QStringLiteral("Prefere&nces\u2026"),
                                 window);
    items.settings->setObjectName(QStringLiteral("settingsAction"));
    items.settings->setMenuRole(QAction::PreferencesRole);
    items.settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Settings and Quit answer from every window of the application, as their menu items would.
    items.settings->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(items.settings, &QAction::triggered, window, actions.openSettings);

    items.quit = new QAction(layout == Platform::MenuLayout::mac ? QStringLiteral("&Quit Kivu RFID Bridge")
                                                                 : QStringLiteral("&Quit"),
                             window);
    items.quit->setObjectName(QStringLiteral("quitAction"));
    items.quit->setMenuRole(QAction::QuitRole);
    // Spelt out: some desktops define no standard key for Quit or Close.
    items.quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    items.quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(items.quit, &QAction::triggered, window, actions.quit);
    return items;
}

void addCloseWindow(QMenu* file, QMainWindow* window) {
    // Closing is the only window command: no item creates a second main window.
    QAction* close = item(file, QStringLiteral("&Close Window"), "closeWindowAction");
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
}

void addMinimize(QMenu* windows, QMainWindow* window) {
    QAction* minimize = item(windows, QStringLiteral("Mi&nimize"), "minimizeAction");
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    minimize->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(minimize, &QAction::triggered, window, [window] {
        QWidget* active = QApplication::activeWindow();
        (active ? active : window)->showMinimized();
    });
}

void addHelpItems(QMenu* help, QMainWindow* window, BridgeModel* model, Desktop& desktop) {
    QAction* helpItem = item(help, QStringLiteral("Kivu RFID Bridge &Help"), "helpAction");
    QObject::connect(helpItem, &QAction::triggered, window,
                     [&desktop] { desktop.openUrl(WebAddresses::downloads()); });
    QAction* log = item(help, QStringLiteral("Show &Log"), "showLogAction");
    QObject::connect(log, &QAction::triggered, model, &BridgeModel::showLog);
    help->addSeparator();
    QAction* site = item(help, QStringLiteral("&Open Kivu"), "openKivuAction");
    QObject::connect(site, &QAction::triggered, window,
                     [&desktop] { desktop.openUrl(WebAddresses::site()); });
}

void installMac(QMainWindow* window, BridgeModel* model, Desktop& desktop, const Actions& actions,
                const Items& items) {
    QMenuBar* bar = window->menuBar();
    QMenu* app = bar->addMenu(QStringLiteral("Kivu RFID Bridge"));
    app->setObjectName(QStringLiteral("applicationMenu"));
    app->addAction(items.about);
    app->addAction(items.checkForUpdates);
    app->addSeparator();
    app->addAction(items.settings);
    app->addSeparator();
    app->addAction(items.quit);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    addCloseWindow(file, window);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    EditCommands::fill(edit);

    QMenu* windows = bar->addMenu(QStringLiteral("&Window"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    addMinimize(windows, window);
    // The windows are as big as their content: there is nothing to zoom to, but a Mac lists it.
    QAction* zoom = item(windows, QStringLiteral("&Zoom"), "zoomAction");
    zoom->setEnabled(false);
    windows->addSeparator();
    QAction* mainItem = item(windows, QStringLiteral("Kivu RFID Bridge"), "mainWindowAction");
    QObject::connect(mainItem, &QAction::triggered, window, actions.showMainWindow);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    addHelpItems(help, window, model, desktop);
}

// Alt alone puts the menu bar under the keyboard, whatever the style thinks of it, and the item
// the keyboard is on shows, as it does while its menu is open: some styles draw it only then.
class AltKeyNavigation : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The menu bar takes the focus only while the keyboard is in it.
        if (element == CE_MenuBarItem && (option->state & State_Selected) && widget && widget->hasFocus()) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem shown(*item);
                shown.state |= State_Sunken;
                QProxyStyle::drawControl(element, &shown, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

void installFreedesktop(QMainWindow* window, BridgeModel* model, Desktop& desktop, const Items& items) {
    QMenuBar* bar = window->menuBar();
    auto* style = new AltKeyNavigation;
    style->setParent(bar);
    bar->setStyle(style);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    addCloseWindow(file, window);
    file->addSeparator();
    file->addAction(items.quit);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    EditCommands::fill(edit);
    edit->addSeparator();
    edit->addAction(items.settings);

    // There is one window and it cannot grow: minimising is the one thing to do with it.
    QMenu* windows = bar->addMenu(QStringLiteral("&Window"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    addMinimize(windows, window);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    addHelpItems(help, window, model, desktop);
    help->addSeparator();
    help->addAction(items.checkForUpdates);
    help->addAction(items.about);

    // F10 opens the first menu, as on the other applications of the desktop.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setObjectName(QStringLiteral("menuBarShortcut"));
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().constFirst());
    });
}

} // namespace

void install(QMainWindow* window, BridgeModel* model, Desktop& desktop, const Actions& actions,
             Platform::MenuLayout layout) {
    const Items items = makeItems(window, model, actions, layout);
    if (layout == Platform::MenuLayout::mac)
        installMac(window, model, desktop, actions, items);
    else
        installFreedesktop(window, model, desktop, items);
}

} // namespace Menus
