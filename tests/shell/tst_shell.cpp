#include "../model/FakeServices.h"
#include "model/BridgeModel.h"
#include "ui/app/KivuRFIDBridgeApp.h"
#include "ui/app/MainWindow.h"
#include "ui/app/SettingsWindow.h"
#include "ui/app/WebAddresses.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

class TestShell : public QObject {
    Q_OBJECT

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
        QCOMPARE(menus, (QStringList{QStringLiteral("Kivu RFID Bridge"), QStringLiteral("File"),
                                     QStringLiteral("Help")}));
        QCOMPARE(itemTexts(app.mainWindow()->findChild<QMenu*>(QStringLiteral("helpMenu"))),
                 (QStringList{QStringLiteral("Kivu RFID Bridge Help"), QStringLiteral("Show Log"),
                              QStringLiteral("---"), QStringLiteral("Open Kivu")}));
        QCOMPARE(itemTexts(app.mainWindow()->findChild<QMenu*>(QStringLiteral("fileMenu"))),
                 QStringList{QStringLiteral("Close Window")});
        QCOMPARE(itemTexts(app.mainWindow()->findChild<QMenu*>(QStringLiteral("applicationMenu"))),
                 (QStringList{QStringLiteral("Check for Updates\u2026"), QStringLiteral("---"),
                              QStringLiteral("Settings\u2026"), QStringLiteral("---"),
                              QStringLiteral("Quit Kivu RFID Bridge")}));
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
