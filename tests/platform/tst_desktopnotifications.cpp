/*
 * Sends notifications through DesktopNotifications to a fake service on a private dbus-daemon and
 * checks what arrives and which clicks count. initTestCase starts the daemon and keeps its
 * address, from which connect() opens a separate connection for each side. A test registers its
 * own FakeNotificationService with serve(), shows notices from a client connection and waits for
 * the calls to appear in the fake. Clicks travel the other way as ActionInvoked signals. Each test
 * that serves a fake gives the service name up at its end, so the next one can take it. The last
 * test puts AttentionAlerts in front, on fake time.
 */
#include "../model/FakeServices.h"
#include "model/AttentionAlerts.h"
#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Used both to register the fake and to address its signals, so the two can't drift apart.
const QString notificationsPath = u"/org/freedesktop/Notifications"_s;
const QString notificationsInterface = u"org.freedesktop.Notifications"_s;

} // namespace

// Stands in for the desktop's notification service: records every Notify and can report clicks.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The fields stand in the order of Notify's arguments, because Notify fills the struct by
    // position.
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Call> calls;
    // The id given out last, which tests compare with the sender's current() and use to aim
    // clicks.
    uint lastId = 0;

public Q_SLOTS:
    // Qt exports this slot under its own name and derives the D-Bus signature from the parameter
    // types, so renaming it or changing a type would stop calls from reaching it.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, timeout});
        // A replacement keeps its id, a new notice gets the last id plus 40. The first is 40,
        // replacing it returns 40 again, and another new one would be 80. An id of 0 is never
        // returned, since as replacesId it means that nothing is replaced.
        lastId = replacesId != 0 ? replacesId : lastId + 40;
        return lastId;
    }
};

// The notification sender against a fake service on a private session bus of its own.
class TestDesktopNotifications : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    int m_connections = 0;

    [[nodiscard]] QDBusConnection connect(const QString& role) {
        // connectToBus hands back an existing connection when the name is already in use. The
        // counter gives names such as "service1" and "client2", so each call opens a new one.
        return QDBusConnection::connectToBus(m_address, role + QString::number(++m_connections));
    }

    // The fake registered on a connection of its own, as another program would be.
    [[nodiscard]] QDBusConnection serve(FakeNotificationService& fake) {
        QDBusConnection bus = connect(u"service"_s);
        // The object is in place before the name is claimed, so whoever sees the name can already
        // call Notify.
        if (!bus.registerObject(notificationsPath, &fake, QDBusConnection::ExportAllSlots) ||
            !bus.registerService(notificationsInterface))
            qWarning("cannot register the fake service: %s", qPrintable(bus.lastError().message()));
        return bus;
    }

    static void click(QDBusConnection& bus, uint id, const QString& action) {
        // Sent from the connection that owns the service name, as a real click would be, with the
        // notice's id and the key of the chosen action.
        QDBusMessage signal =
            QDBusMessage::createSignal(notificationsPath, notificationsInterface, u"ActionInvoked"_s);
        signal << id << action;
        bus.send(signal);
    }

    // These three values come back in the first test as the application name, the icon and the
    // desktop-entry hint.
    [[nodiscard]] static DesktopNotifications::Sender sender() {
        return {u"Kivu RFID Bridge"_s, u"file:///opt/AppIcon.svg"_s, u"app.kivu.RFIDBridge"_s};
    }

private Q_SLOTS:
    void initTestCase() {
        // Skipping in initTestCase skips the whole class, as every test needs the bus.
        if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            QSKIP("dbus-daemon is not installed");
        // With --nofork the daemon stays the very process that QProcess started, so kill() in
        // cleanupTestCase ends it. The address is printed on descriptor 1, which QProcess reads.
        m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY(m_daemon.waitForStarted());
        // Waits for a complete line, because a partial read would give a cut-off address.
        QTRY_VERIFY(m_daemon.canReadLine());
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase() {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    void eachNoticeReplacesTheLast() {
        FakeNotificationService fake;
        QDBusConnection service = serve(fake);
        DesktopNotifications notifications(connect(u"client"_s), sender());
        notifications.show(u"Reader · Not connected"_s, u"Plug the USB reader in."_s);
        // The call crosses the bus asynchronously, so the check repeats while the event loop runs.
        QTRY_COMPARE(fake.calls.size(), 1);
        const FakeNotificationService::Call first = fake.calls.first();
        QCOMPARE(first.appName, u"Kivu RFID Bridge"_s);
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.appIcon, u"file:///opt/AppIcon.svg"_s);
        QCOMPARE(first.summary, u"Reader · Not connected"_s);
        QCOMPARE(first.body, u"Plug the USB reader in."_s);
        // "default" is the action key that the notification specification ties to a click on the
        // notice itself.
        QCOMPARE(first.actions.value(0), u"default"_s);
        QCOMPARE(first.hints.value(u"desktop-entry"_s).toString(), u"app.kivu.RFIDBridge"_s);
        // A timeout of -1 leaves it to the service how long the notice stays.
        QCOMPARE(first.timeout, -1);

        // The reply carrying the id arrives on its own time.
        QTRY_COMPARE(notifications.current(), fake.lastId);
        // Shown only once the id is known. Sent earlier, it would have no id to replace and would
        // appear as a second notice.
        notifications.show(u"Ready"_s, u"Running again."_s);
        QTRY_COMPARE(fake.calls.size(), 2);
        QCOMPARE(fake.calls.at(1).replacesId, fake.lastId);
        // Qt keeps a named connection open after this handle is gone, so the name has to be
        // released by hand.
        service.unregisterService(notificationsInterface);
    }

    void clickOpensTheWindow_data() {
        QTest::addColumn<bool>("ourId");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a click on our notice") << true << u"default"_s << true;
        QTest::newRow("another action of ours") << true << u"snooze"_s << false;
        QTest::newRow("a click on another program's notice") << false << u"default"_s << false;
    }

    void clickOpensTheWindow() {
        QFETCH(bool, ourId);
        QFETCH(QString, action);
        QFETCH(bool, opens);
        FakeNotificationService fake;
        QDBusConnection service = serve(fake);
        DesktopNotifications notifications(connect(u"client"_s), sender());
        QSignalSpy activated(&notifications, &DesktopNotifications::activated);
        notifications.show(u"Reader · Not connected"_s, u"Plug it in."_s);
        QTRY_COMPARE(fake.calls.size(), 1);
        // The sender can tell its own notice by id only after the reply has arrived, so clicking
        // before this would prove nothing.
        QTRY_COMPARE(notifications.current(), fake.lastId);

        // With a fresh fake our id is 40, so 41 belongs to a notice that this sender didn't show.
        click(service, ourId ? fake.lastId : fake.lastId + 1, action);
        // Signals arrive in order: once this click is seen, the one before it has been judged.
        click(service, fake.lastId, u"default"_s);
        // The second click always counts, so the total is 2 when the first one opens the window
        // and 1 when it is ignored.
        QTRY_COMPARE(activated.size(), opens ? 2 : 1);
        service.unregisterService(notificationsInterface);
    }

    void withoutAServiceNothingHappens() {
        DesktopNotifications notifications(connect(u"client"_s), sender());
        QSignalSpy activated(&notifications, &DesktopNotifications::activated);
        notifications.show(u"Reader · Not connected"_s, u"Plug it in."_s);
        // Time for an error reply to come back, since there is no event to wait for when nothing
        // should happen.
        QTest::qWait(100);
        QVERIFY(activated.isEmpty());
    }

    // The whole path on fake time: a verdict that keeps flapping under 10 s reaches nobody,
    // the first red that lasts is the service's first notice from the bridge.
    void flappingNeverReachesTheService() {
        FakeNotificationService fake;
        QDBusConnection service = serve(fake);
        const auto time = std::make_shared<FakeTime>();
        // One FakeTime serves as both arguments, so advance() moves all the time the alerts see.
        AttentionAlerts alerts(time, time);
        DesktopNotifications notifications(connect(u"client"_s), sender());
        QObject::connect(
            &alerts, &AttentionAlerts::alert, &notifications,
            [&](const AttentionAlerts::Alert& alert) { notifications.show(alert.title, alert.body); });
        Verdict ready;
        ready.overall = {Tone::good, u"Ready"_s, {}};
        ready.known = true;
        Verdict red;
        red.overall = {Tone::bad, u"Needs attention"_s, {}};
        // The alert is made from this row: its title becomes "Reader · Not connected" and its body
        // "Plug it in."
        red.firstRed = TitledRow{u"Reader"_s, {Tone::bad, u"Not connected"_s, u"Plug it in."_s}};
        red.known = true;

        alerts.observe(ready);
        // Each round stays red for 9 seconds, 27 in total. Adding up the red time would pass 10
        // seconds, so this also shows that a return to ready starts the count again.
        for (int round = 0; round < 3; ++round) {
            time->advance(1);
            alerts.observe(red);
            time->advance(9);
            alerts.observe(ready);
        }
        // Messages on one connection keep their order: anything the flapping sent comes first.
        notifications.show(u"sentinel"_s, {});
        QTRY_COMPARE(fake.calls.size(), 1);
        QCOMPARE(fake.calls.first().summary, u"sentinel"_s);
        time->advance(1);
        alerts.observe(red);
        // Red now lasts the full 10 seconds without a break, so exactly one notice follows the
        // sentinel.
        time->advance(10);
        QTRY_COMPARE(fake.calls.size(), 2);
        QCOMPARE(fake.calls.last().summary, u"Reader · Not connected"_s);
        QCOMPARE(fake.calls.last().body, u"Plug it in."_s);
        service.unregisterService(notificationsInterface);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
