/*
 * Runs the model with its live services against real files, child processes and timers in a
 * temporary home. initTestCase sets the environment and writes the scripts first, because the
 * paths the services use follow from HOME and the bundle. The tests steer the scripts through
 * job.pid, which decides whether a job seems to run, and read back from calls.log what the agent
 * was asked. These files outlive a test: the slots run in the order they are declared, and the
 * first one needs job.pid not to exist yet.
 */
#include "agent/Locations.h"
#include "model/BridgeModel.h"
#include "model/LiveServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <sys/stat.h>

#include "helpers/Json.h"
#include "helpers/TestFiles.h"

namespace {

// Runs what is asked for later, but never the every-two-seconds refresh: whatever the model
// shows after its first refresh came from watching the files.
class NoTicks final : public Scheduler {
public:
    std::shared_ptr<ScheduledItem> after(double seconds, const QObject* context,
                                         std::function<void()> work) override {
        return m_timers.after(seconds, context, std::move(work));
    }
    // The work is dropped unrun. The caller still gets a real object, so it can cancel what it
    // holds without checking for null.
    std::shared_ptr<ScheduledItem> every(double, const QObject*, std::function<void()>) override {
        struct Never final : ScheduledItem {
            void cancel() override {}
        };
        return std::make_shared<Never>();
    }

private:
    TimerScheduler m_timers;
};

} // namespace

// The model with its real services, against a throwaway bundle whose agent and launchctl are
// small shell scripts, in a temporary home.
class TestLiveServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_bundle;
    QString m_support;

    void write(const QString& path, const QByteArray& bytes, bool executable = false) {
        QVERIFY(writeTestFile(path, bytes, executable));
    }

    // Reads the log afresh at each call, so a wait can poll it; before the agent has run, the
    // result is empty. Lines pile up over the tests.
    QString calls() {
        QFile file(m_root.filePath(QStringLiteral("calls.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        qunsetenv(Agent::labelVariable);
        // The bundle's job runner here is a script that stands in for launchctl.
        qputenv("KIVU_SERVICE_MANAGER", "launchd");
        qputenv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        m_bundle = m_root.filePath(QStringLiteral("Kivu RFID Bridge.app"));
        // Asked for only after HOME points into the temporary directory; the check below stops the
        // run before a test can write to the user's own support directory.
        m_support = Agent::supportDirectory();
        QVERIFY(m_support.startsWith(m_root.path()));
        const QByteArray log = m_root.filePath(QStringLiteral("calls.log")).toUtf8();
        const QByteArray pidFile = m_root.filePath(QStringLiteral("job.pid")).toUtf8();
        // Exits with 113 while job.pid is missing. With 4242 in the file it prints a tab and pid =
        // 4242, then exits with 0. The arguments are not looked at.
        write(Platform::launchctlPath(m_bundle),
              "#!/bin/sh\n[ -f '" + pidFile +
                  "' ] || exit 113\necho \"gui/x = {\"\nprintf '\\tpid = %s\\n' \"$(cat '" + pidFile +
                  "')\"\n",
              true);
        // Logs its arguments on one line, then answers signin with two lines of JSON, first the
        // address to open and then the outcome. With other words, such as ensure, it prints
        // nothing and exits with 0.
        write(Agent::agentExecutableIn(m_bundle),
              "#!/bin/sh\necho \"$*\" >> '" + log +
                  "'\nif [ \"$1\" = signin ]; then\n  echo '{\"url\":\"http://127.0.0.1:9/t\"}'\n"
                  "  echo '{\"ok\":true,\"target\":\"Door reader for "
                  "Org\",\"email\":\"ada@example.org\"}'\nfi\n",
              true);
        write(m_bundle + QStringLiteral("/Contents/Info.plist"),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key>"
              "<string>9.9.9</string></dict></plist>");
    }

    void notLoadedWithAnAccountRunsEnsure() {
        // With job.pid absent the probe finds no job, and these credentials are the account:
        // together they make the model run ensure.
        write(m_support + QStringLiteral("/credentials.json"), j("{'user_email':'ada@example.org'}"));
        write(m_support + QStringLiteral("/config.env"), "KIVU_SOUND=0\n");
        BridgeModel model(Services::live(m_bundle));
        QVERIFY(QTest::qWaitFor([&model] { return model.hasRefreshed(); }, 5000));
        QVERIFY(!model.loaded());
        QVERIFY(model.account());
        QCOMPARE(model.config().value(QStringLiteral("KIVU_SOUND")), QStringLiteral("0"));
        QCOMPARE(model.version(), QStringLiteral("9.9.9"));
        // The agent is a process of its own and may write its line after the refresh is over, so
        // the log is polled.
        QVERIFY(QTest::qWaitFor([this] { return calls().contains(QStringLiteral("ensure")); }, 5000));
    }

    void runningJobWithFreshStatus() {
        write(m_root.filePath(QStringLiteral("job.pid")), "4242\n");
        // The status is accepted because its pid is the one the launchctl script prints and its
        // time is current. updated_at is in seconds with three decimals: 1800000000123 ms becomes
        // 1800000000.123.
        write(m_support + QStringLiteral("/status.json"),
              QByteArray("{\"pid\":4242,\"updated_at\":") +
                  QByteArray::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 3) +
                  ",\"readers\":[\"ACS ACR122U PICC Interface\"]}");
        BridgeModel model(Services::live(m_bundle));
        QVERIFY(QTest::qWaitFor([&model] { return model.hasRefreshed(); }, 5000));
        QVERIFY(model.loaded());
        QCOMPARE(model.pid(), std::optional<qint64>(4242));
        QVERIFY(model.status());
        QCOMPARE(model.readerRow().badge, QStringLiteral("Connected"));
    }

    void aStatusRenamedIntoPlaceShowsWithoutATick() {
        write(m_root.filePath(QStringLiteral("job.pid")), "4242\n");
        const auto status = [](const QByteArray& extra) {
            return QByteArray("{\"pid\":4242,\"updated_at\":") +
                   QByteArray::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 3) + extra + "}";
        };
        const QString path = m_support + QStringLiteral("/status.json");
        write(path, status({}));
        Services services = Services::live(m_bundle);
        services.scheduler = std::make_shared<NoTicks>();
        BridgeModel model(services);
        QVERIFY(QTest::qWaitFor([&model] { return model.hasRefreshed(); }, 5000));
        QVERIFY(model.status());
        QVERIFY(!model.status()->last_scan);

        // As the agent writes it: whole, under another name, then renamed over the old one.
        const QString next = m_support + QStringLiteral("/.status.json.tmp");
        write(next, status(",\"last_scan\":{\"at\":1,\"ok\":true,\"message\":\"Ada\"}"));
        // The POSIX call replaces an existing target in one step; QFile::rename would refuse
        // because status.json is already there.
        QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0);
        QVERIFY(QTest::qWaitFor([&model] { return model.status() && model.status()->last_scan; }, 5000));
        QCOMPARE(model.status()->last_scan->message, QStringLiteral("Ada"));
    }

    void versionWithoutShortVersionString() {
        const QString bare = m_root.filePath(QStringLiteral("Bare.app"));
        write(bare + QStringLiteral("/Contents/Info.plist"),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleVersion</key>"
              "<string>7</string></dict></plist>");
        QCOMPARE(Services::live(bare).version, QStringLiteral("0.0.0"));
    }

    void filesThatAreNotFilesReadAsMissing() {
        const QString status = m_support + QStringLiteral("/status.json");
        QFile::remove(status);
        // A plain open for reading would block on this pipe, as it has no writer. The old file
        // goes first because mkfifo fails on a path that exists.
        QVERIFY(mkfifo(QFile::encodeName(status).constData(), 0600) == 0);
        LiveAgentControl agent(QFile::encodeName(m_bundle));
        QCOMPARE(agent.readSupportFile(QStringLiteral("status.json")), std::optional<QByteArray>());
        QFile::remove(status);
        // Reading /dev/zero has no end, so the reader has to notice through the link that the
        // target is not a regular file.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), status));
        QCOMPARE(agent.readSupportFile(QStringLiteral("status.json")), std::optional<QByteArray>());
        QFile::remove(status);
    }

    void aHungProbeKeepsTheWindowResponsive() {
        const QString bundle = m_root.filePath(QStringLiteral("Hung.app"));
        // exec turns the shell into the sleep itself, so ending the started process ends the sleep
        // too and leaves no child behind.
        write(Platform::launchctlPath(bundle), "#!/bin/sh\nexec sleep 600\n", true);
        BridgeModel model(Services::liveNative(QFile::encodeName(bundle)));
        QVERIFY(!model.hasRefreshed());
        // The event loop keeps turning while the probe hangs; the first refresh publishes at
        // the time limit, with the job as unknown as before.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(50);
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start();
        QVERIFY(QTest::qWaitFor([&model] { return model.hasRefreshed(); }, 8000));
        // At one tick per 50 ms, 20 ticks take about a second, so a model that blocked the event
        // loop until its probe ended would fall short.
        QVERIFY2(ticks >= 20, "timers must keep firing while the probe hangs");
        QVERIFY(!model.loaded());
    }

    void signInThroughTheAgent() {
        BridgeModel model(Services::live(m_bundle));
        model.signIn();
        // Already true before the event loop has turned; it goes back to false when the agent is
        // done.
        QVERIFY(model.signingIn());
        QVERIFY(QTest::qWaitFor([&model] { return !model.signingIn(); }, 5000));
        QCOMPARE(model.signInURL(), std::optional<QUrl>(QUrl(QStringLiteral("http://127.0.0.1:9/t"))));
        QCOMPARE(model.notice()->title, QStringLiteral("Reader connected"));
        QCOMPARE(model.notice()->message,
                 QStringLiteral("Door reader for Org\nSigned in as ada@example.org."));
        QVERIFY(calls().contains(QStringLiteral("signin --json")));
    }
};

QTEST_GUILESS_MAIN(TestLiveServices)
#include "tst_liveservices.moc"
