/*
 * Drives the application's windows and menus as a user would, on top of a FakeWorld that stands in
 * for the desktop, the agent and the clock. The tests that compare menu layouts install Menus on a
 * bare QMainWindow; the others build a KivuRFIDBridgeApp, show its windows with reopen() or
 * openSettings(), find widgets and actions by object name and send them keys or triggers. Focus
 * and shortcuts depend on the window system, so those tests wait for a window to be active or a
 * widget to have focus before going on. The settings store is emptied before each run, since the
 * main window's position is kept between application objects.
 */
#include "../model/FakeServices.h"
#include "model/BridgeModel.h"
#include "ui/app/AboutBox.h"
#include "ui/app/KivuRFIDBridgeApp.h"
#include "ui/app/MainWindow.h"
#include "ui/app/Menus.h"
#include "ui/app/SettingsWindow.h"
#include "ui/app/WebAddresses.h"
#include "ui/controls/FittingScrollArea.h"
#include "ui/controls/Theme.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/views/ContentView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>

// Lets the data tables carry a menu layout as a typed column.
Q_DECLARE_METATYPE(Platform::MenuLayout)

// The type scale for the length of one test.
class TextScale {
public:
    // The old scale is read in the initialiser, before the body replaces it; read any later, it
    // would already be the new one.
    explicit TextScale(double scale)
        : m_previous(Theme::textScale()) {
        Theme::setTextScale(scale);
    }
    // A failed QVERIFY returns from the test at once. Restoring in the destructor covers that way
    // out too, so a large scale does not leak into the tests that follow.
    ~TextScale() { Theme::setTextScale(m_previous); }
    TextScale(const TextScale&) = delete;
    TextScale& operator=(const TextScale&) = delete;

private:
    // The scale in force before this object, which need not be 1.0.
    double m_previous;
};

// Each test makes its own FakeWorld and declares it before the model or application that uses its
// services, so the world is destroyed last. Keep that order when adding a test.
class TestShell : public QObject {
    Q_OBJECT

    static QStringList names(std::initializer_list<const char*> items) {
        // The items are decoded as UTF-8 because some contain an ellipsis character, which Latin-1
        // decoding would garble.
        QStringList result;
        for (const char* item : items)
            result << QString::fromUtf8(item);
        return result;
    }

    // Finds the action by object name anywhere below the main window, so no menu has to be open. A
    // wrong name gives null, and callers use the result straight away.
    static QAction* action(const KivuRFIDBridgeApp& app, const char* name) {
        return app.mainWindow()->findChild<QAction*>(QLatin1String(name));
    }

    // Reads the text as a property, so it works for any widget class that has one, not just
    // QLabel. A missing label gives a text that no test expects, which makes a comparison fail
    // with a readable message.
    static QString labelText(const QWidget* parent, const char* name) {
        const QWidget* label = parent->findChild<QWidget*>(QLatin1String(name));
        return label ? label->property("text").toString() : QStringLiteral("<missing>");
    }

    // A menu text as it reads, without the mark of its mnemonic.
    static QString plain(QString text) { return text.remove(QLatin1Char('&')); }

    // Separators are kept as "---", so the grouping of the items is compared along with their
    // order.
    static QStringList itemTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("---") : plain(action->text()));
        return texts;
    }

    // The store is returned by value although QSettings cannot be copied: the object is built
    // directly in the caller's place.
    static QSettings store() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivu"),
                         QStringLiteral("Kivu RFID Bridge"));
    }

private Q_SLOTS:
    void initTestCase() {
        // The window remembers its place in the application's own store: a scratch one here.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Also runs before every data row. Without it, the place saved by one test would decide where
    // the window opens in the next.
    void init() { store().clear(); }

    // The menu bar of each desktop, as the user reads it (mnemonics taken out).
    void menusInOrder_data() {
        QTest::addColumn<Platform::MenuLayout>("layout");
        QTest::addColumn<QStringList>("menus");
        // One list for each menu, in the same order as the titles in the column before.
        QTest::addColumn<QList<QStringList>>("items");
        // Used as it is for the Mac; the Linux row adds a separator and Preferences at the end.
        const QStringList edit = names({"Undo", "Redo", "---", "Cut", "Copy", "Paste", "Select All"});
        const QStringList help = names({"Kivu RFID Bridge Help", "Show Log", "---", "Open Kivu"});
        QTest::newRow("mac: application menu, Window menu")
            << Platform::MenuLayout::mac << names({"Kivu RFID Bridge", "File", "Edit", "Window", "Help"})
            << QList<QStringList>{names({"About Kivu RFID Bridge", "Check for Updates\u2026", "---",
                                         "Settings\u2026", "---", "Quit Kivu RFID Bridge"}),
                                  names({"Close Window"}), edit,
                                  names({"Minimize", "Zoom", "---", "Kivu RFID Bridge"}), help};
        // What the Mac keeps in its application menu is spread out here: Quit goes to File,
        // Preferences to Edit, and the update check and About to Help.
        QTest::newRow("Linux: File \u203a Quit, Edit \u203a Preferences, Help \u203a About")
            << Platform::MenuLayout::freedesktop << names({"File", "Edit", "Window", "Help"})
            << QList<QStringList>{names({"Close Window", "---", "Quit"}),
                                  edit + names({"---", "Preferences\u2026"}), names({"Minimize"}),
                                  help + names({"---", "Check for Updates\u2026", "About Kivu RFID Bridge"})};
    }

    void menusInOrder() {
        QFETCH(Platform::MenuLayout, layout);
        QFETCH(QStringList, menus);
        QFETCH(QList<QStringList>, items);
        FakeWorld world;
        BridgeModel model(world.services());
        // A plain window with the layout passed in, so both layouts can be checked on whichever
        // system runs the tests.
        QMainWindow window;
        // The four callbacks do nothing, because only the texts are compared and no item is
        // triggered.
        Menus::install(&window, &model, *world.desktop,
                       {[] {}, [] {}, [] {},
                        [] {
                        }},
                       layout);
        QStringList titles;
        QList<QStringList> found;
        // The bar holds one action for each menu; the menu itself hangs on that action.
        for (QAction* menu : window.menuBar()->actions()) {
            titles << plain(menu->text());
            found << itemTexts(menu->menu());
        }
        QCOMPARE(titles, menus);
        QCOMPARE(found, items);
    }

    // The application uses the layout of the desktop it runs on.
    void applicationFollowsTheDesktop() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QStringList titles;
        for (QAction* menu : app.mainWindow()->menuBar()->actions())
            titles << plain(menu->text());
        // Both sides are true on a Mac and both false elsewhere, so the one comparison serves
        // every desktop.
        QCOMPARE(titles.contains(QStringLiteral("Kivu RFID Bridge")),
                 Platform::menuLayout() == Platform::MenuLayout::mac);
    }

    // Every menu and item can be reached with a mnemonic, no two alike in one menu; every item
    // keeps its shortcut whatever the layout; and the Linux menus hold no item that is always
    // disabled.
    void keyboardReachesEveryItem_data() {
        QTest::addColumn<Platform::MenuLayout>("layout");
        QTest::newRow("mac") << Platform::MenuLayout::mac;
        QTest::newRow("Linux") << Platform::MenuLayout::freedesktop;
    }

    void keyboardReachesEveryItem() {
        QFETCH(Platform::MenuLayout, layout);
        FakeWorld world;
        BridgeModel model(world.services());
        QMainWindow window;
        Menus::install(&window, &model, *world.desktop,
                       {[] {}, [] {}, [] {},
                        [] {
                        }},
                       layout);
        // Checks one level of the menus at a time. A failed check leaves only this lambda, so the
        // remaining menus are still gone through and a run can report more than one clash.
        const auto mnemonics = [](const QList<QAction*>& actions, const QString& where) {
            // Starts empty for each call: the same letter may be used in two different menus, but
            // not twice in one.
            QSet<QChar> seen;
            for (QAction* action : actions) {
                // The application menu of a Mac is named after the application and is reached
                // from the system's own keys.
                if (action->isSeparator() || action->text() == QLatin1String("Kivu RFID Bridge"))
                    continue;
                const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
                QVERIFY2(!mnemonic.isEmpty(), qPrintable(where + QStringLiteral(": ") + action->text()));
                // The letter after the ampersand, in lower case, because mnemonics ignore case.
                // "&File" has its mark at 0, so the character at 1 is taken and F becomes f.
                const QChar key = action->text().at(action->text().indexOf(QLatin1Char('&')) + 1).toLower();
                QVERIFY2(!seen.contains(key), qPrintable(where + QStringLiteral(": ") + action->text()));
                seen.insert(key);
            }
        };
        mnemonics(window.menuBar()->actions(), QStringLiteral("menu bar"));
        for (QAction* menu : window.menuBar()->actions())
            mnemonics(menu->menu()->actions(), menu->text());

        // Expected shortcuts by object name. They are the same for both layouts, although the
        // items sit in different menus; on a Mac, Qt reads CTRL as the Command key.
        const QMap<QString, QKeySequence> shortcuts = {
            {QStringLiteral("settingsAction"), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
            {QStringLiteral("quitAction"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
            {QStringLiteral("closeWindowAction"), QKeySequence(Qt::CTRL | Qt::Key_W)},
            {QStringLiteral("minimizeAction"), QKeySequence(Qt::CTRL | Qt::Key_M)},
        };
        for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
            auto* action = window.findChild<QAction*>(it.key());
            // Checked before use, since the next line goes through the pointer.
            QVERIFY2(action, qPrintable(it.key()));
            QCOMPARE(action->shortcut(), it.value());
        }

        // The rule about disabled items is for the Linux menus alone, so the Mac row ends here.
        if (layout != Platform::MenuLayout::freedesktop)
            return;
        // The editing commands follow the focused field; everything else is always there to use.
        const QStringList followFocus =
            names({"undoAction", "redoAction", "cutAction", "copyAction", "pasteAction", "selectAllAction"});
        // Names any disabled item by its text without the ampersand. Only the six editing commands
        // are excused.
        for (QAction* menu : window.menuBar()->actions())
            for (QAction* item : menu->menu()->actions())
                if (!item->isSeparator() && !followFocus.contains(item->objectName()))
                    QVERIFY2(item->isEnabled(), qPrintable(plain(item->text())));
    }

    // The sheet blocks its window, not the application: every menu item stays as it was, and the
    // application's shortcuts still answer.
    void menusWorkWhileTheSheetIsUp() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        app.model()->setSigningIn(true);
        // The sheet is waited for rather than looked up at once, since it need not exist yet when
        // setSigningIn() returns.
        QVERIFY(QTest::qWaitFor(
            [&app] { return app.mainWindow()->findChild<QDialog*>(QStringLiteral("signInSheet")); }));
        QDialog* sheet = app.mainWindow()->findChild<QDialog*>(QStringLiteral("signInSheet"));
        QVERIFY(sheet->isVisible());
        // A modal dialog would be reported here, and it would hold back input to the windows it
        // blocks, including the keys sent below.
        QVERIFY(!QApplication::activeModalWidget());
        for (const char* name : {"aboutAction", "checkForUpdatesAction", "settingsAction", "quitAction",
                                 "minimizeAction", "helpAction", "showLogAction", "openKivuAction"})
            QVERIFY2(action(app, name)->isEnabled(), name);
        QVERIFY(app.mainWindow()->menuBar()->isEnabled());
        // The keys go to the main window, the very one the sheet covers, so Settings opening
        // proves that the shortcut gets past it.
        QTest::keySequence(app.mainWindow(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QVERIFY(app.settingsWindow()->isVisible());
        action(app, "aboutAction")->trigger();
        // aboutBox() is tested for null first, as the box may not have been made.
        QVERIFY(app.aboutBox() && app.aboutBox()->isVisible());
        QVERIFY(sheet->isVisible());
    }

    // The About window shows the version the bundle carries.
    void aboutShowsTheBundlesVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::newRow("release") << "2.0.0";
        // Longer than a usual version on purpose: the whole text must be shown and the window must
        // still keep its fixed width.
        QTest::newRow("long pre-release") << "3.1.0-beta.12+build.20261216.abcdef0123456789";
    }

    void aboutShowsTheBundlesVersion() {
        QFETCH(QString, version);
        FakeWorld world;
        // The version is handed in through the services, so the test decides what the About window
        // has to show.
        KivuRFIDBridgeApp app(world.services(version));
        action(app, "aboutAction")->trigger();
        // Chosen twice to show that the second time brings back the same window; the count of
        // top-level windows below must stay at 1.
        action(app, "aboutAction")->trigger();
        AboutBox* about = app.aboutBox();
        QVERIFY(about->isVisible());
        QCOMPARE(QApplication::topLevelWidgets().count(about), 1);
        QCOMPARE(labelText(about, "aboutName"), QStringLiteral("Kivu RFID Bridge"));
        QCOMPARE(labelText(about, "aboutVersion"), QStringLiteral("Version ") + version);
        QVERIFY(labelText(about, "aboutLicences").contains(QStringLiteral("Inter")));
        QVERIFY(labelText(about, "aboutLicences").contains(QStringLiteral("Phosphor")));
        QVERIFY(about->findChild<QWidget*>(QStringLiteral("aboutIcon")));
        QCOMPARE(about->width(), AboutBox::contentWidth);
    }

    // The Edit items act on the focused text and are enabled only where they would do something
    // there; the token field is secure, so it never gives its text away.
    void editItemsFollowTheFocusedField_data() {
        // The object name of the widget that gets the focus, or empty to leave the focus as it is.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("typed");
        // The object names of the enabled items in menu order, since the two lists are compared
        // entry by entry.
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("nothing that edits") << ""
                                            << "" << QStringList{};
        QTest::newRow("empty token field") << "tokenField"
                                           << "" << names({"pasteAction"});
        // All of the typed text is selected here, yet cut and copy are not in the list. In an
        // ordinary field they would be.
        QTest::newRow("typed token") << "tokenField"
                                     << "secret" << names({"undoAction", "pasteAction", "selectAllAction"});
        // The row's detail can be read and selected but not changed, so nothing that edits is
        // offered.
        QTest::newRow("selected row detail") << "detail"
                                             << "" << names({"copyAction", "selectAllAction"});
    }

    void editItemsFollowTheFocusedField() {
        QFETCH(QString, focus);
        QFETCH(QString, typed);
        QFETCH(QStringList, enabled);
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        // Stays null in the row without a focus name, which then skips the wait for focus.
        QWidget* target = nullptr;
        if (focus == QLatin1String("tokenField")) {
            app.openSettings();
            auto* field = app.settingsWindow()->findChild<QLineEdit*>(QStringLiteral("tokenField"));
            field->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(field, typed);
            // Without a selection, cut and copy would be disabled in any field and the test would
            // say nothing about the secure one.
            field->selectAll();
            target = field;
        } else if (focus == QLatin1String("detail")) {
            auto* detail = app.mainWindow()->findChild<WrappingLabel*>(QStringLiteral("detail"));
            detail->setFocus(Qt::MouseFocusReason);
            detail->selectAll();
            target = detail;
        }
        // Focus arrives only once the window system has made the window active, which may take a
        // few turns of the event loop.
        if (target)
            QVERIFY(QTest::qWaitFor([target] { return QApplication::focusWidget() == target; }));
        QMenu* edit = app.mainWindow()->findChild<QMenu*>(QStringLiteral("editMenu"));
        // The items are brought up to date as the menu is about to open. Emitting the signal does
        // that without a real pop-up, which would take the keyboard away from the field.
        Q_EMIT edit->aboutToShow();
        QStringList found;
        // Settings is in the Edit menu only in the Linux layout and does not follow the focus, so
        // it is left out and the rows hold for both layouts.
        for (QAction* item : edit->actions())
            if (!item->isSeparator() && item->isEnabled() &&
                item->objectName() != QLatin1String("settingsAction"))
                found << item->objectName();
        QCOMPARE(found, enabled);
    }

    void editItemsActOnTheFocusedField() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.openSettings();
        auto* field = app.settingsWindow()->findChild<QLineEdit*>(QStringLiteral("tokenField"));
        field->setFocus(Qt::MouseFocusReason);
        QVERIFY(QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }));
        // Set before the first item is chosen, so that Paste has something to insert.
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        // Each item is chosen from the menu, which reads the field's state as it opens.
        QMenu* edit = app.mainWindow()->findChild<QMenu*>(QStringLiteral("editMenu"));
        // Refreshes the items before each use. A disabled action ignores trigger(), so with a
        // state left over from the step before, the choice could have no effect.
        const auto choose = [&](const char* name) {
            Q_EMIT edit->aboutToShow();
            action(app, name)->trigger();
        };
        choose("pasteAction");
        QCOMPARE(field->text(), QStringLiteral("pasted"));
        choose("selectAllAction");
        // Six is the length of "pasted".
        QCOMPARE(field->selectionLength(), 6);
        // The paste counts as one step, so a single undo leaves the field empty.
        choose("undoAction");
        QCOMPARE(field->text(), QString());
    }

    // No focus ring until the keyboard is used: opening a window never shows one, Tab does, even
    // where the focused control is the only stop and focus stays on it.
    void focusRingOnlyAfterTab_data() {
        // Which window is put under test: the main window, the sheet over it or Settings.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("ringed"); // the window's only stop, which keeps the focus
        QTest::newRow("settings window") << "settings"
                                         << "";
        QTest::newRow("sign-in sheet, one enabled button") << "sheet"
                                                           << "cancelButton";
        QTest::newRow("first screen, one button") << "main"
                                                  << "signInButton";
    }

    void focusRingOnlyAfterTab() {
        QFETCH(QString, window);
        QFETCH(QString, ringed);
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        // The main window is the default and serves the "main" row; the other two rows replace it.
        QWidget* shown = app.mainWindow();
        if (window == QLatin1String("sheet")) {
            app.model()->setSigningIn(true);
            QVERIFY(QTest::qWaitFor(
                [&app] { return app.mainWindow()->findChild<QDialog*>(QStringLiteral("signInSheet")); }));
            shown = app.mainWindow()->findChild<QDialog*>(QStringLiteral("signInSheet"));
        } else if (window == QLatin1String("settings")) {
            app.openSettings();
            shown = app.settingsWindow();
        }
        // Without an active window there is no focus widget, and the check for one below would
        // fail for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(shown));
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first);
        // The ring is drawn from this dynamic property, so the test reads the flag instead of
        // comparing pixels.
        QVERIFY(!first->property("kivuKeyboardFocus").toBool());
        if (!ringed.isEmpty())
            QCOMPARE(first->objectName(), ringed);
        // In a window with one stop the focus comes back to the same widget, so the ring cannot
        // rely on the focus moving. In Settings, which has several stops, it must move.
        QTest::keyClick(first, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        QVERIFY(next);
        if (!ringed.isEmpty())
            QCOMPARE(next->objectName(), ringed);
        else
            QVERIFY(next != first);
        QVERIFY(next->property("kivuKeyboardFocus").toBool());
    }

    // Inter at the body size everywhere, menus and tooltips included.
    void oneTypeface() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QCOMPARE(QApplication::font().family(), QStringLiteral("Inter"));
        QCOMPARE(QApplication::font().pixelSize(), 13);
        QMenu* menu = app.mainWindow()->findChild<QMenu*>(QStringLiteral("helpMenu"));
        QCOMPARE(menu->font().family(), QStringLiteral("Inter"));
        // font() returns only what was asked for, while QFontInfo names the font really used. This
        // fails if Inter was not loaded and the system put another in its place.
        QCOMPARE(QFontInfo(menu->font()).family(), QStringLiteral("Inter"));
        QCOMPARE(QToolTip::font().family(), QStringLiteral("Inter"));
        QCOMPARE(app.settingsWindow()->font().family(), QStringLiteral("Inter"));
    }

    // The fake desktop records the addresses instead of opening a browser. The list is in the
    // order of the two triggers: help first, then the site.
    void helpItemsOpenTheSite() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.mainWindow()->findChild<QAction*>(QStringLiteral("helpAction"))->trigger();
        app.mainWindow()->findChild<QAction*>(QStringLiteral("openKivuAction"))->trigger();
        QCOMPARE(world.desktop->opened, (QList<QUrl>{WebAddresses::downloads(), WebAddresses::site()}));
        QCOMPARE(world.desktop->opened.first().path(), QStringLiteral("/downloads/rfid-bridge"));
        QCOMPARE(world.desktop->opened.last().path(), QStringLiteral("/"));
    }

    void checkForUpdatesIsDisabledWhileItRuns() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QAction* check = app.mainWindow()->findChild<QAction*>(QStringLiteral("checkForUpdatesAction"));
        QVERIFY(check->isEnabled());
        check->trigger();
        QVERIFY(!check->isEnabled());
        // A second trigger while the item is disabled must be ignored; the agent's single recorded
        // call proves it.
        check->trigger();
        QCOMPARE(world.agent->calls.size(), 1);
        // Completes the pending check with an answer that says there was nothing to update. The
        // item comes back whether or not an update was found, so this plain answer is enough.
        world.agent->finish(0, {0, QStringLiteral("{\"ok\":true,\"updated\":false}")});
        QVERIFY(check->isEnabled());
    }

    void windowIsContentSizedAndComesBack() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        MainWindow* window = app.mainWindow();
        app.reopen();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Kivu RFID Bridge"));
        QCOMPARE(window->width(), MainWindow::contentWidth);
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        // The window's height is exactly its content and the menu bar, with no slack in between.
        QCOMPARE(window->height(), window->centralWidget()->height() + window->menuBar()->height());
        QVERIFY2(!QApplication::quitOnLastWindowClosed(), "closing the window must not end the process");
        // Kept for the comparison after reopening: the same pointer shows that closing merely hid
        // the window and the model lived on.
        BridgeModel* model = app.model();
        window->close();
        QVERIFY(!window->isVisible());
        app.reopen();
        QVERIFY(window->isVisible());
        QCOMPARE(app.model(), model);
        app.reopen(); // already open: still the one window
        QCOMPARE(QApplication::topLevelWidgets().count(window), 1);
    }

    void windowFollowsItsContent() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        MainWindow* window = app.mainWindow();
        app.reopen();
        // Taken while there is no account, so the rows that appear afterwards have to change the
        // height.
        const int before = window->height();
        world.writeAccount();
        world.agent->state = {true, 7};
        world.writeStatus(
            7, 0, j("'readers':['R'],'mode':'keyboard','last_scan':{'at':1,'ok':true,'message':'M'}"));
        // Moves the fake clock on instead of sleeping. The window then has up to 2000 ms of real
        // time to take its new height.
        world.time->advance(2.0);
        QVERIFY(QTest::qWaitFor([window, before] { return window->height() != before; }, 2000));
        // A changed height alone could still be wrong, so it is measured against the content
        // again.
        QCOMPARE(window->height(), window->centralWidget()->height() + window->menuBar()->height());
    }

    // F10 opens the first menu and Alt alone puts the menu bar under the keyboard, as in the
    // desktop's other applications; Alt with a menu's mnemonic opens that menu.
    void menusOpenFromTheKeyboard_data() {
        QTest::addColumn<QList<int>>("keys"); // pressed and released in turn; a modifier is held
        QTest::addColumn<QString>("menu");    // the menu that opens, or empty
        QTest::addColumn<bool>("barActive");  // the menu bar takes the keyboard
        // In the application's Linux layout File is the first menu, which is the one F10 opens.
        QTest::newRow("F10") << QList<int>{Qt::Key_F10} << QStringLiteral("fileMenu") << true;
        QTest::newRow("Alt alone") << QList<int>{Qt::Key_Alt} << QString() << true;
        QTest::newRow("Alt+H") << QList<int>{Qt::Key_Alt, Qt::Key_H} << QStringLiteral("helpMenu") << true;
    }

    void menusOpenFromTheKeyboard() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, menu);
        QFETCH(bool, barActive);
        if (Platform::menuLayout() != Platform::MenuLayout::freedesktop)
            QSKIP("a Mac's menu bar is the system's");
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        MainWindow* window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Keys have to be sent to a widget: the focused one if there is one, otherwise the window
        // itself.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        // With two keys the first is the modifier, so just the second is clicked with Alt held:
        // {Alt, H} becomes Alt+H.
        if (keys.size() == 2) {
            QTest::keyClick(target, static_cast<Qt::Key>(keys[1]), Qt::AltModifier);
        } else if (keys.first() == Qt::Key_Alt) {
            // Alt on its own counts only when it is released with no other key pressed in between,
            // so press and release are sent separately, the release without the modifier.
            QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(target, Qt::Key_Alt, Qt::NoModifier);
        } else {
            QTest::keyClick(target, static_cast<Qt::Key>(keys.first()));
        }
        QMenuBar* bar = window->menuBar();
        if (barActive)
            QTRY_VERIFY(bar->activeAction());
        if (!menu.isEmpty()) {
            auto* opened = window->findChild<QMenu*>(menu);
            QTRY_VERIFY(opened->isVisible());
            // An open menu holds on to the keyboard and mouse, so it is closed before the
            // application goes away.
            opened->close();
        }
    }

    // Settings closes as any window of the desktop does.
    void settingsCloseFromTheKeyboard_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }

    // The main window is opened as well, because Ctrl+W is also its shortcut: the keys must close
    // Settings and leave the window behind it open.
    void settingsCloseFromTheKeyboard() {
        QFETCH(QKeySequence, key);
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        app.openSettings();
        SettingsWindow* settings = app.settingsWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        // From wherever the focus is in it, the token field included.
        auto* field = settings->findChild<QLineEdit*>(QStringLiteral("tokenField"));
        field->setFocus(Qt::MouseFocusReason);
        // A text field handles many keys itself, so it is the hardest place from which to close
        // the window.
        QTest::keySequence(field, key);
        QVERIFY(!settings->isVisible());
        QVERIFY(app.mainWindow()->isVisible());
    }

    void settingsOpenCentredOnTheMainWindow() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        // Moved before Settings opens, and to an uneven spot, so that a window centred on the
        // screen instead would be off.
        app.mainWindow()->move(40, 30);
        app.openSettings();
        // The centres are compared by the sum of both distances: 3 across and 2 down make 5 and
        // pass, 4 and 3 make 7 and fail.
        const QPoint settings = app.settingsWindow()->frameGeometry().center();
        const QPoint main = app.mainWindow()->frameGeometry().center();
        // Within the few pixels a frame of the window system may add.
        QVERIFY2((settings - main).manhattanLength() <= 6,
                 qPrintable(QStringLiteral("settings centred at %1,%2, the window at %3,%4")
                                .arg(settings.x())
                                .arg(settings.y())
                                .arg(main.x())
                                .arg(main.y())));
    }

    // Both windows take the size of their content: neither offers to maximise.
    void fixedWindowsOfferNoMaximise() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        // The casts give both pointers one type, which the braced list needs since the windows are
        // of different classes.
        for (QWidget* window :
             {static_cast<QWidget*>(app.mainWindow()), static_cast<QWidget*>(app.settingsWindow())}) {
            QVERIFY2(!(window->windowFlags() & Qt::WindowMaximizeButtonHint),
                     qPrintable(window->objectName()));
            // Only maximising is withheld. Setting window flags by hand can drop the other buttons
            // as well, so close and minimise are checked too.
            QVERIFY2(window->windowFlags() & Qt::WindowCloseButtonHint, qPrintable(window->objectName()));
            QVERIFY2(window->windowFlags() & Qt::WindowMinimizeButtonHint, qPrintable(window->objectName()));
        }
    }

    // The window opens where the user left it in the last run; a place no screen shows any more
    // is brought back onto the screen.
    void mainWindowReopensWhereItWasLeft_data() {
        QTest::addColumn<QPoint>("left");
        // Whether the window must return to exactly the same point, or merely somewhere visible.
        QTest::addColumn<bool>("sameSpot");
        QTest::newRow("on the screen") << QPoint(137, 41) << true;
        // Stands for a place on a screen that has since been unplugged.
        QTest::newRow("beyond every screen") << QPoint(9000, 7000) << false;
    }

    void mainWindowReopensWhereItWasLeft() {
        QFETCH(QPoint, left);
        QFETCH(bool, sameSpot);
        {
            // The first run has a block of its own, so its application is destroyed before the
            // second is built, as between two real starts. Only the settings store carries over,
            // because init() does not run in the middle of a test.
            FakeWorld world;
            KivuRFIDBridgeApp app(world.services());
            app.reopen();
            app.mainWindow()->move(left);
            // Makes sure that the move took effect; otherwise the second run would be compared
            // with a place the window never had.
            QCOMPARE(app.mainWindow()->pos(), left);
            app.mainWindow()->close();
        }
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        const QRect frame = app.mainWindow()->frameGeometry();
        // A place on the screen must come back to the pixel. For the other it is enough that the
        // window's frame overlaps the usable part of its screen.
        if (sameSpot)
            QCOMPARE(frame.topLeft(), left);
        else
            QVERIFY2(app.mainWindow()->screen()->availableGeometry().intersects(frame),
                     qPrintable(QStringLiteral("at %1,%2").arg(frame.x()).arg(frame.y())));
    }

    // Large text makes a window taller than the screen: it stays within the screen and scrolls,
    // and the keyboard brings every control into view.
    void mainWindowNeverTallerThanTheScreen() {
        // Declared first, so the application is built at double size and is gone again before the
        // old scale returns.
        const TextScale large(2.0);
        FakeWorld world;
        world.writeAccount();
        world.agent->state = {true, 7};
        world.writeStatus(
            7, 0, j("'readers':['R'],'mode':'keyboard','last_scan':{'at':1,'ok':true,'message':'M'}"));
        KivuRFIDBridgeApp app(world.services());
        world.time->advance(2.0);
        app.reopen();
        MainWindow* window = app.mainWindow();
        ContentView* content = window->content();
        // The test means something only if the content really is taller than the screen, so that
        // is established first.
        QTRY_VERIFY(content->height() > window->screen()->availableGeometry().height());
        QVERIFY(window->frameGeometry().height() <= window->screen()->availableGeometry().height());
        FittingScrollArea* area = window->scrollArea();
        QVERIFY(area->scrolls());
        // The content is as wide as the visible area, so the scroll bar hides none of it and no
        // sideways scrolling is needed.
        QCOMPARE(area->viewport()->width(), content->width());
        auto* signOut = content->findChild<QWidget*>(QStringLiteral("signOutButton"));
        QVERIFY(signOut->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* focus = QApplication::focusWidget();
        // At most four presses of Tab. The limit keeps the loop from going round for ever if the
        // button cannot be reached, and the comparison after it then fails.
        for (int i = 0; i < 4 && focus != signOut; ++i) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
        }
        QCOMPARE(focus, signOut);
        // The button's rectangle in the coordinates of the visible area. It must lie wholly
        // inside, so a button that is half scrolled into view fails.
        const QRect shown(signOut->mapTo(area->viewport(), QPoint()), signOut->size());
        QVERIFY2(area->viewport()->rect().contains(shown),
                 qPrintable(
                     QStringLiteral("Sign Out at %1 of %2").arg(shown.y()).arg(area->viewport()->height())));
    }

    // The same for Settings: within the screen, scrolling, its last control brought into view.
    void settingsNeverTallerThanTheScreen() {
        const TextScale large(2.0);
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.openSettings();
        SettingsWindow* settings = app.settingsWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QVERIFY(settings->frameGeometry().height() <= settings->screen()->availableGeometry().height());
        QVERIFY(settings->scrollArea()->scrolls());
        auto* field = settings->findChild<QWidget*>(QStringLiteral("tokenField"));
        // The walk starts at the sound switch and goes on with Tab to the token field, at most six
        // presses away.
        QWidget* focus = settings->findChild<QWidget*>(QStringLiteral("soundSwitch"));
        // Given the focus as if Tab had brought it there, so the walk is by keyboard from its
        // first step.
        focus->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 6 && focus != field; ++i) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
        }
        QCOMPARE(focus, field);
        const QRect shown(field->mapTo(settings->scrollArea()->viewport(), QPoint()), field->size());
        QVERIFY(settings->scrollArea()->viewport()->rect().contains(shown));
    }

    void settingsOpenOnce() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QAction* settings = app.mainWindow()->findChild<QAction*>(QStringLiteral("settingsAction"));
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settings->trigger();
        // The second trigger must bring up the window that is already there, hence the count of
        // one below.
        settings->trigger();
        QVERIFY(app.settingsWindow()->isVisible());
        QCOMPARE(QApplication::topLevelWidgets().count(app.settingsWindow()), 1);
    }
};

// These tests need widgets, fonts and a clipboard, so they run under a full QApplication.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
