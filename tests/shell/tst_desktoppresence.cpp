/*
 * Checks the tray icon in two ways. The first tests build a TrayIcon over a model held in one
 * named sample state and compare its tone, tooltip, painted dot and menu with the expected values
 * in the data rows, while the icon's callbacks only raise counters. The later tests start a whole
 * KivuRFIDBridgeApp on a FakeWorld, because they are about what the tray shares with the Settings
 * window: one Preferences object and the sections it controls. The settings store is emptied
 * before each run, so the tests do not depend on their order.
 */
#include "../model/FakeServices.h"
#include "model/BridgeModel.h"
#include "model/Preferences.h"
#include "previews/InertServices.h"
#include "previews/SampleStates.h"
#include "ui/app/DesktopPresence.h"
#include "ui/app/KivuRFIDBridgeApp.h"
#include "ui/app/MainWindow.h"
#include "ui/app/SettingsWindow.h"
#include "ui/app/TrayIcon.h"
#include "ui/controls/FormSection.h"
#include "ui/controls/Theme.h"
#include "ui/controls/ToggleSwitch.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// The data tables below hand a Tone from the row to the test through a typed column, which needs
// the type known to Qt's meta-type system.
Q_DECLARE_METATYPE(Tone)

using namespace Qt::StringLiterals;

// The tray icon for every verdict, its click and menu, and the notification switch that the
// tray menu and the Settings window share.
class TestDesktopPresence : public QObject {
    Q_OBJECT

    struct Opened {
        // How often each callback from actions() has run. Counters rather than flags, so a second
        // call for the same click would show.
        int window = 0;
        int settings = 0;
        int about = 0;
        int quit = 0;
    };

    // The callbacks keep a reference to the counters, so the Opened must outlive the TrayIcon that
    // holds them. The tests ensure this by declaring it before the tray.
    [[nodiscard]] static TrayIcon::Actions actions(Opened& opened) {
        return {[&opened] { ++opened.window; }, [&opened] { ++opened.settings; },
                [&opened] { ++opened.about; },
                [&opened] {
                    ++opened.quit;
                }};
    }

    // Looks the state up by name and builds a model on inert services with that state as its
    // preview, so no device or account is involved. An unknown name gives null, which is why tests
    // check the model before they use it.
    [[nodiscard]] static std::unique_ptr<BridgeModel> sample(const QString& name) {
        const auto states = SampleStates::all(QDateTime::currentDateTimeUtc());
        for (const auto& state : states)
            if (state.name == name)
                return std::make_unique<BridgeModel>(inertServices(), state.preview);
        return nullptr;
    }

    // One flat, opaque colour over the whole 64 by 64 picture: a pixel of any other colour can
    // then only come from the dot painted on top.
    [[nodiscard]] static QIcon baseIcon() {
        QImage plain(64, 64, QImage::Format_ARGB32_Premultiplied);
        plain.fill(QColor(0, 98, 214));
        return QIcon(QPixmap::fromImage(plain));
    }

private Q_SLOTS:
    void initTestCase() {
        // Done once before the first init(), which already clears a store.
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setWindowIcon(baseIcon());
    }

    // Runs before every test function and again before every data row. The temporary QSettings
    // writes the emptied store out when it is destroyed at the end of the statement, so a switch
    // turned off in one test is not still off in the next.
    void init() {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Kivu"_s, u"Kivu RFID Bridge"_s).clear();
    }

    // The expected tooltip is the application's name and verdict, followed on a second line by the
    // row that explains it. For "ready" there is nothing to explain and the second line is absent.
    void toneFollowsTheVerdict_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("ready: the plain icon") << u"ready"_s << Tone::good << u"Kivu RFID Bridge: Ready"_s;
        QTest::newRow("waiting: orange")
            << u"waiting"_s << Tone::waiting
            << u"Kivu RFID Bridge: Ready, waiting for an event\nEvent: Up next"_s;
        QTest::newRow("attention: red")
            << u"attention"_s << Tone::bad << u"Kivu RFID Bridge: Needs attention\nReader: Not connected"_s;
        QTest::newRow("signed out: red")
            << u"signed-out"_s << Tone::bad << u"Kivu RFID Bridge: Needs sign-in\nBridge: Signed out"_s;
        QTest::newRow("not set up: grey")
            << u"not-set-up"_s << Tone::neutral << u"Kivu RFID Bridge: Not set up\nBridge: Not set up"_s;
    }

    void toneFollowsTheVerdict() {
        QFETCH(QString, state);
        QFETCH(Tone, tone);
        QFETCH(QString, toolTip);
        const auto model = sample(state);
        QVERIFY(model);
        Preferences preferences;
        Opened opened;
        // The tray gets bare pointers to the model and the preferences. Both are declared earlier
        // in the function, so they are destroyed after it.
        TrayIcon tray(model.get(), &preferences, actions(opened));
        QCOMPARE(tray.tone(), tone);
        QCOMPARE(tray.tray()->toolTip(), toolTip);

        // The dot sits at the lower right in the badge's colour; "Ready" leaves the icon as it is.
        const QImage image = TrayIcon::image(baseIcon(), tone, 64);
        // In a 64 pixel picture, 50,50 lies about 78% of the way across and down, inside the dot;
        // 4,4 is in the opposite corner, where the base colour must survive.
        const QColor centre = image.pixelColor(50, 50);
        const QColor corner = image.pixelColor(4, 4);
        QCOMPARE(corner, QColor(0, 98, 214));
        // The pixel read back is opaque because the base icon is, so the expected colour has to be
        // made opaque too before the two can be equal.
        QColor badge = toneColor(tone, false);
        badge.setAlpha(255);
        QCOMPARE(centre, TrayIcon::showsDot(tone) ? badge : QColor(0, 98, 214));
        // The line above takes showsDot() at its word. This one ties it to the tone: no dot for
        // good, a dot for the others.
        QCOMPARE(TrayIcon::showsDot(tone), tone != Tone::good);
    }

    void clickAndMenu_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        // How many times the activation alone opens the window, before any menu item is used.
        QTest::addColumn<int>("opens");
        QTest::newRow("click opens the window") << QSystemTrayIcon::Trigger << 1;
        QTest::newRow("double click opens it too") << QSystemTrayIcon::DoubleClick << 1;
        QTest::newRow("the menu's click opens nothing") << QSystemTrayIcon::Context << 0;
        QTest::newRow("middle click opens nothing") << QSystemTrayIcon::MiddleClick << 0;
    }

    void clickAndMenu() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(int, opens);
        const auto model = sample(u"ready"_s);
        Preferences preferences;
        Opened opened;
        TrayIcon tray(model.get(), &preferences, actions(opened));
        // Emits the signal by hand in place of a real click, so the test does not need a desktop
        // that shows a tray.
        Q_EMIT tray.tray()->activated(reason);
        QCOMPARE(opened.window, opens);

        tray.menu()->findChild<QAction*>(u"trayOpenAction"_s)->trigger();
        tray.menu()->findChild<QAction*>(u"traySettingsAction"_s)->trigger();
        tray.menu()->findChild<QAction*>(u"trayAboutAction"_s)->trigger();
        tray.menu()->findChild<QAction*>(u"trayQuitAction"_s)->trigger();
        // The activation's count plus one for the menu's Open item: 1 + 1 = 2 for a click, 0 + 1 =
        // 1 for the context reason.
        QCOMPARE(opened.window, opens + 1);
        QCOMPARE(opened.settings, 1);
        QCOMPARE(opened.about, 1);
        QCOMPARE(opened.quit, 1);
    }

    // The menu as desktop tray menus have it: what is going on first, then what to do, then the
    // application's own items; sign-in as the window's actions row offers it.
    void menuFollowsTheState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("items");
        // The tail that all four rows share. Only the status line at the top and the sign-in or
        // sign-out item differ, so a row spells out four entries and appends these eight.
        const QStringList middle{u"—"_s,
                                 u"Check for Updates…"_s,
                                 u"Show Log"_s,
                                 u"Settings…"_s,
                                 u"Notify when the reader needs attention"_s,
                                 u"—"_s,
                                 u"About Kivu RFID Bridge"_s,
                                 u"Quit Kivu RFID Bridge"_s};
        QTest::newRow("ready, signed in")
            << u"ready"_s
            << QStringList{u"Ready"_s, u"—"_s, u"Open Kivu RFID Bridge"_s, u"Sign Out"_s} + middle;
        QTest::newRow("attention: the first row that is not green")
            << u"attention"_s
            << QStringList{u"Needs attention · Reader: Not connected"_s, u"—"_s, u"Open Kivu RFID Bridge"_s,
                           u"Sign Out"_s} +
                   middle;
        QTest::newRow("signed out: sign in")
            << u"signed-out"_s
            << QStringList{u"Needs sign-in · Bridge: Signed out"_s, u"—"_s, u"Open Kivu RFID Bridge"_s,
                           u"Sign in with Kivu…"_s} +
                   middle;
        QTest::newRow("not set up: sign in")
            << u"not-set-up"_s
            << QStringList{u"Not set up · Bridge: Not set up"_s, u"—"_s, u"Open Kivu RFID Bridge"_s,
                           u"Sign in with Kivu…"_s} +
                   middle;
    }

    void menuFollowsTheState() {
        QFETCH(QString, state);
        QFETCH(QStringList, items);
        const auto model = sample(state);
        QVERIFY(model);
        Preferences preferences;
        Opened opened;
        TrayIcon tray(model.get(), &preferences, actions(opened));
        QStringList shown;
        // Hidden actions are left out, so the list is what a user would read; a separator is
        // written as a dash to match the expected lists.
        for (const QAction* action : tray.menu()->actions())
            if (action->isVisible())
                shown << (action->isSeparator() ? u"—"_s : action->text());
        QCOMPARE(shown, items);
        QVERIFY2(!tray.menu()->findChild<QAction*>(u"trayStatusAction"_s)->isEnabled(),
                 "a status, not a command");
    }

    // One preference, two switches: the tray's item and the Settings window's last section.
    void notifySwitchIsSharedAndKept() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        Preferences* preferences = app.presence()->preferences();
        QVERIFY(preferences->notifyWhenAttentionNeeded());
        Opened opened;
        // A tray of the test's own, built on the application's model and preferences, so that its
        // item and the switch in Settings hang on the same Preferences object.
        TrayIcon tray(app.model(), preferences, actions(opened));
        auto* item = tray.menu()->findChild<QAction*>(u"trayNotifyAction"_s);
        auto* toggle = app.settingsWindow()->findChild<ToggleSwitch*>(u"notifySwitch"_s);
        QVERIFY(item && toggle);
        QVERIFY(item->isCheckable());
        QVERIFY(item->isChecked() && toggle->isChecked());

        // Triggering a checkable action flips it, here from on to off. The preference and the
        // other switch must follow without being touched.
        item->trigger();
        QVERIFY(!preferences->notifyWhenAttentionNeeded());
        QVERIFY(!toggle->isChecked());
        // A Preferences built afresh reads the new value as well, so the change has gone further
        // than the object the two switches hold.
        QVERIFY2(!Preferences().notifyWhenAttentionNeeded(), "kept for the next start");

        // The same in the other direction: the switch in Settings changes, the tray's item
        // follows.
        toggle->click();
        QVERIFY(preferences->notifyWhenAttentionNeeded());
        QVERIFY(item->isChecked());
        QVERIFY(Preferences().notifyWhenAttentionNeeded());
    }

    void settingsKeepTheirSectionsWithNotificationsLast() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QStringList sections;
        const auto all = app.settingsWindow()->findChildren<FormSection*>();
        for (const FormSection* section : all)
            sections << section->objectName();
        // This compares the order in the object tree, which is not proof of the order on screen;
        // the positions are compared below.
        QCOMPARE(sections, (QStringList{u"readerSection"_s, u"updatesSection"_s, u"advancedSection"_s,
                                        u"notificationsSection"_s, u"desktopSection"_s}));
        // The window has to be shown first, so that its layout has given the sections their places
        // before they are measured.
        app.openSettings();
        QVERIFY(QTest::qWaitForWindowExposed(app.settingsWindow()));
        const auto* notifications = app.settingsWindow()->findChild<QWidget*>(u"notificationsSection"_s);
        const auto* advanced = app.settingsWindow()->findChild<QWidget*>(u"advancedSection"_s);
        // Both points are mapped into the window's coordinates: the top of the notifications
        // section must lie below the bottom edge of the advanced one.
        QVERIFY(notifications->mapTo(app.settingsWindow(), QPoint()).y() >
                advanced->mapTo(app.settingsWindow(), QPoint(0, advanced->height())).y());
    }

    // Started to be seen, the window's first frame comes first and the presence after it; a
    // Settings window opened in between gets the presence's sections all the same, last.
    void presenceFollowsTheFirstFrame() {
        FakeWorld world;
        // With this argument presence() stays null after construction, whereas the tests above,
        // which leave it out, can use it at once.
        KivuRFIDBridgeApp app(world.services(), KivuRFIDBridgeApp::Presence::afterFirstFrame);
        QVERIFY(!app.presence());
        QVERIFY(!app.settingsWindow()->findChild<QWidget*>(u"notificationsSection"_s));
        // Lets the event loop run for a while with no window shown, so a presence started by a
        // mere timer or queued call would be noticed.
        QTest::qWait(50);
        QVERIFY2(!app.presence(), "nothing but the first frame brings it");

        app.reopen();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        // The presence arrives some time after the window is exposed, so this polls instead of
        // checking once.
        QTRY_VERIFY(app.presence());
        QVERIFY(app.presence()->preferences());
        QStringList sections;
        const auto all = app.settingsWindow()->findChildren<FormSection*>();
        for (const FormSection* section : all)
            sections << section->objectName();
        // Only the last two sections matter here: mid() starts two before the end of the list.
        QCOMPARE(sections.mid(sections.size() - 2),
                 (QStringList{u"notificationsSection"_s, u"desktopSection"_s}));
    }
};

QTEST_MAIN(TestDesktopPresence)
#include "tst_desktoppresence.moc"
