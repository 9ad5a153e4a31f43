#include "../model/FakeServices.h"
#include "model/BridgeModel.h"
#include "ui/app/AboutBox.h"
#include "ui/app/KivuRFIDBridgeApp.h"
#include "ui/app/MainWindow.h"
#include "ui/app/SettingsWindow.h"
#include "ui/app/WebAddresses.h"
#include "ui/controls/WrappingLabel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolTip>

class TestShell : public QObject {
    Q_OBJECT

    static QStringList names(std::initializer_list<const char*> items) {
        QStringList result;
        for (const char* item : items)
            result << QLatin1String(item);
        return result;
    }

    static QAction* action(const KivuRFIDBridgeApp& app, const char* name) {
        return app.mainWindow()->findChild<QAction*>(QLatin1String(name));
    }

    static QString labelText(const QWidget* parent, const char* name) {
        const QWidget* label = parent->findChild<QWidget*>(QLatin1String(name));
        return label ? label->property("text").toString() : QStringLiteral("<missing>");
    }

    static QStringList itemTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }

private Q_SLOTS:
    void menusInOrder() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QMenuBar* bar = app.mainWindow()->menuBar();
        QStringList menus;
        for (QAction* action : bar->actions())
            menus << action->text();
        QCOMPARE(menus,
                 (QStringList{QStringLiteral("Kivu RFID Bridge"), QStringLiteral("File"),
                              QStringLiteral("Edit"), QStringLiteral("Window"), QStringLiteral("Help")}));
        QCOMPARE(itemTexts(app.mainWindow()->findChild<QMenu*>(QStringLiteral("helpMenu"))),
                 (QStringList{QStringLiteral("Kivu RFID Bridge Help"), QStringLiteral("Show Log"),
                              QStringLiteral("---"), QStringLiteral("Open Kivu")}));
        QCOMPARE(itemTexts(app.mainWindow()->findChild<QMenu*>(QStringLiteral("fileMenu"))),
                 QStringList{QStringLiteral("Close Window")});
        QCOMPARE(
            itemTexts(app.mainWindow()->findChild<QMenu*>(QStringLiteral("applicationMenu"))),
            (QStringList{QStringLiteral("About Kivu RFID Bridge"), QStringLiteral("Check for Updates\u2026"),
                         QStringLiteral("---"), QStringLiteral("Settings\u2026"), QStringLiteral("---"),
                         QStringLiteral("Quit Kivu RFID Bridge")}));
        QCOMPARE(itemTexts(app.mainWindow()->findChild<QMenu*>(QStringLiteral("editMenu"))),
                 (QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("---"),
                              QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                              QStringLiteral("Select All")}));
        QCOMPARE(itemTexts(app.mainWindow()->findChild<QMenu*>(QStringLiteral("windowMenu"))),
                 (QStringList{QStringLiteral("Minimize"), QStringLiteral("Zoom"), QStringLiteral("---"),
                              QStringLiteral("Kivu RFID Bridge")}));
        QVERIFY(!action(app, "zoomAction")->isEnabled());
        QCOMPARE(action(app, "quitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }

    // The sheet blocks its window, not the application: every menu item stays as it was, and the
    // application's shortcuts still answer.
    void menusWorkWhileTheSheetIsUp() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        app.model()->setSigningIn(true);
        QVERIFY(QTest::qWaitFor(
            [&app] { return app.mainWindow()->findChild<QDialog*>(QStringLiteral("signInSheet")); }));
        QDialog* sheet = app.mainWindow()->findChild<QDialog*>(QStringLiteral("signInSheet"));
        QVERIFY(sheet->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        for (const char* name :
             {"aboutAction", "checkForUpdatesAction", "settingsAction", "quitAction", "minimizeAction",
              "mainWindowAction", "helpAction", "showLogAction", "openKivuAction"})
            QVERIFY2(action(app, name)->isEnabled(), name);
        QVERIFY(app.mainWindow()->menuBar()->isEnabled());
        QTest::keySequence(app.mainWindow(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QVERIFY(app.settingsWindow()->isVisible());
        action(app, "aboutAction")->trigger();
        QVERIFY(app.aboutBox() && app.aboutBox()->isVisible());
        QVERIFY(sheet->isVisible());
    }

    // The About window shows the version the bundle carries.
    void aboutShowsTheBundlesVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::newRow("release") << "2.0.0";
        QTest::newRow("long pre-release") << "3.1.0-beta.12+build.20261216.abcdef0123456789";
    }

    void aboutShowsTheBundlesVersion() {
        QFETCH(QString, version);
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services(version));
        action(app, "aboutAction")->trigger();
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
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("nothing that edits") << ""
                                            << "" << QStringList{};
        QTest::newRow("empty token field") << "tokenField"
                                           << "" << names({"pasteAction"});
        QTest::newRow("typed token") << "tokenField"
                                     << "secret" << names({"undoAction", "pasteAction", "selectAllAction"});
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
        QWidget* target = nullptr;
        if (focus == QLatin1String("tokenField")) {
            app.openSettings();
            auto* field = app.settingsWindow()->findChild<QLineEdit*>(QStringLiteral("tokenField"));
            field->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(field, typed);
            field->selectAll();
            target = field;
        } else if (focus == QLatin1String("detail")) {
            auto* detail = app.mainWindow()->findChild<WrappingLabel*>(QStringLiteral("detail"));
            detail->setFocus(Qt::MouseFocusReason);
            detail->selectAll();
            target = detail;
        }
        if (target)
            QVERIFY(QTest::qWaitFor([target] { return QApplication::focusWidget() == target; }));
        QMenu* edit = app.mainWindow()->findChild<QMenu*>(QStringLiteral("editMenu"));
        Q_EMIT edit->aboutToShow();
        QStringList found;
        for (QAction* item : edit->actions())
            if (!item->isSeparator() && item->isEnabled())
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
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        // Each item is chosen from the menu, which reads the field's state as it opens.
        QMenu* edit = app.mainWindow()->findChild<QMenu*>(QStringLiteral("editMenu"));
        const auto choose = [&](const char* name) {
            Q_EMIT edit->aboutToShow();
            action(app, name)->trigger();
        };
        choose("pasteAction");
        QCOMPARE(field->text(), QStringLiteral("pasted"));
        choose("selectAllAction");
        QCOMPARE(field->selectionLength(), 6);
        choose("undoAction");
        QCOMPARE(field->text(), QString());
    }

    // No focus ring until the keyboard moves focus: opening a window never shows one, Tab does.
    void focusRingOnlyAfterTab_data() {
        QTest::addColumn<bool>("sheet");
        QTest::newRow("settings window") << false;
        QTest::newRow("sign-in sheet") << true;
    }

    void focusRingOnlyAfterTab() {
        QFETCH(bool, sheet);
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        QWidget* window = nullptr;
        if (sheet) {
            app.model()->setSigningIn(true);
            QVERIFY(QTest::qWaitFor(
                [&app] { return app.mainWindow()->findChild<QDialog*>(QStringLiteral("signInSheet")); }));
            window = app.mainWindow()->findChild<QDialog*>(QStringLiteral("signInSheet"));
        } else {
            app.openSettings();
            window = app.settingsWindow();
        }
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first);
        QVERIFY(!first->property("kivuKeyboardFocus").toBool());
        // Before anything is typed, the sheet's only enabled button has nowhere to Tab to.
        if (sheet)
            return;
        QTest::keyClick(first, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        QVERIFY(next && next != first);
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
        QCOMPARE(QFontInfo(menu->font()).family(), QStringLiteral("Inter"));
        QCOMPARE(QToolTip::font().family(), QStringLiteral("Inter"));
        QCOMPARE(app.settingsWindow()->font().family(), QStringLiteral("Inter"));
    }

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
        check->trigger();
        QCOMPARE(world.agent->calls.size(), 1);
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
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->height(), window->centralWidget()->height() + window->menuBar()->height());
        QVERIFY2(!QApplication::quitOnLastWindowClosed(), "closing the window must not end the process");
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
        const int before = window->height();
        world.writeAccount();
        world.agent->state = {true, 7};
        world.writeStatus(
            7, 0, j("'readers':['R'],'mode':'keyboard','last_scan':{'at':1,'ok':true,'message':'M'}"));
        world.time->advance(2.0);
        QVERIFY(QTest::qWaitFor([window, before] { return window->height() != before; }, 2000));
        QCOMPARE(window->height(), window->centralWidget()->height() + window->menuBar()->height());
    }

    void settingsOpenOnce() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QAction* settings = app.mainWindow()->findChild<QAction*>(QStringLiteral("settingsAction"));
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settings->trigger();
        settings->trigger();
        QVERIFY(app.settingsWindow()->isVisible());
        QCOMPARE(QApplication::topLevelWidgets().count(app.settingsWindow()), 1);
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
