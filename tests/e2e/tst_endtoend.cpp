/*
 * Takes the application and its agent through one user's session, clicking the real windows and
 * checking the model, the job and the files behind them. The slots are steps of one story rather
 * than independent tests: Qt Test runs them in the order they are declared, and later steps build
 * on what earlier ones left in m_home and m_app. initTestCase prepares the home and starts the
 * application, or skips the whole run. Much of the state changes in other processes, so the steps
 * poll with qWaitFor up to a deadline before they compare.
 */
#include "E2eHome.h"
#include "model/BridgeModel.h"
#include "model/LiveServices.h"
#include "ui/app/KivuRFIDBridgeApp.h"
#include "ui/app/MainWindow.h"
#include "ui/app/SettingsWindow.h"

#include <QAbstractButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTest>
#include <QUrlQuery>

#include <csignal>

// One user's whole story, against the real agent stand-in, job runner (the bundle's launchd
// stand-in, or a systemd user manager: the test runs once with each), pcscd and a virtual card:
// not set up → sign in on the page → running and connected → a tap → the agent dies and comes
// back → a setting reaches the agent and restarts it once → sign out.
class TestEndToEnd : public QObject {
    Q_OBJECT

    E2eHome m_home; // first: the environment must be in place before anything reads it
    // Created in initTestCase, once the job runner is known to be there. Declared after m_home, so
    // it is also destroyed before it.
    std::unique_ptr<KivuRFIDBridgeApp> m_app;
    QNetworkAccessManager m_network;

    static constexpr int deadline = 20000;
    // Used on both sides of the tap: seedService files this UID under Ada Lovelace, and the
    // virtual card later presents the same one.
    const QString m_uid = QStringLiteral("04A1B2C3");
    const QString m_occurrence = QStringLiteral("Kivu Club \u00b7 Yoga");

    BridgeModel* model() const { return m_app->model(); }
    template<typename T> T* child(const char* name) const {
        return m_app->mainWindow()->findChild<T*>(QLatin1String(name));
    }
    // The fixed order is bridge, reader, event, account, overall.
    // theSupervisorInstallsAndTheBridgeRuns compares the joined text, so a change here has to be
    // made there as well.
    QString badges() const {
        return QStringList{model()->bridgeRow().badge, model()->readerRow().badge, model()->eventRow().badge,
                           model()->accountRow().badge, model()->overall().badge}
            .join(QStringLiteral(" | "));
    }

private Q_SLOTS:
    void initTestCase() {
        if (qgetenv("KIVU_PCSCD_RUNNING") != "1")
            QSKIP(
                "needs the private pcscd with the virtual reader that .ci/run starts (KIVU_PCSCD_RUNNING=1)");
        QVERIFY(m_home.valid());
        if (const auto why = m_home.unavailable())
            QSKIP(qPrintable(*why));
        // Seeded before the application exists, so the badge and the running occurrence are in
        // place by the agent's first start.
        m_home.seedService(m_uid, QStringLiteral("Ada Lovelace"), m_occurrence);
        m_app = std::make_unique<KivuRFIDBridgeApp>(Services::live(m_home.bundle()));
        m_app->reopen();
    }

    void cleanupTestCase() {
        m_app.reset(); // the job is unloaded when the home goes
    }

    void startsNotSetUp() {
        QCOMPARE(model()->bridgeRow().badge, QStringLiteral("Not set up"));
        QCOMPARE(model()->overall().badge, QStringLiteral("Not set up"));
        QVERIFY(child<QAbstractButton>("signInButton")->isVisible());
        QVERIFY2(!m_home.jobLoaded(), "nothing is installed before a sign-in");
    }

    void signsInThroughThePage() {
        child<QAbstractButton>("signInButton")->click();
        // The state changes with the click itself, while the page's address comes later and has to
        // be waited for.
        QVERIFY(model()->signingIn());
        QVERIFY(QTest::qWaitFor([this] { return model()->signInURL().has_value(); }, deadline));
        const QUrl page = *model()->signInURL();
        QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));

        QNetworkReply* get = m_network.get(QNetworkRequest(page));
        QVERIFY(QTest::qWaitFor([get] { return get->isFinished(); }, deadline));
        QCOMPARE(get->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        get->deleteLater();

        // Takes the place of a person filling in the page, since E2eHome sets
        // KIVU_AGENT_NO_BROWSER. Full encoding turns the space in "Kivu Club" into %20.
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("email"), QStringLiteral("ada@example.org"));
        form.addQueryItem(QStringLiteral("name"), QStringLiteral("Ada Lovelace"));
        form.addQueryItem(QStringLiteral("organization"), QStringLiteral("Kivu Club"));
        QNetworkRequest request(page);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* post = m_network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        QVERIFY(QTest::qWaitFor([post] { return post->isFinished(); }, deadline));
        QCOMPARE(post->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        post->deleteLater();

        QVERIFY(QTest::qWaitFor([this] { return !model()->signingIn(); }, deadline));
        QVERIFY(model()->notice());
        QCOMPARE(model()->notice()->title, QStringLiteral("Reader connected"));
        QCOMPARE(model()->notice()->message,
                 QStringLiteral("Door reader for Kivu Club\nSigned in as ada@example.org."));
        // The refresh that follows the sign-in publishes once its job probe has answered.
        QVERIFY(QTest::qWaitFor([this] { return model()->account().has_value(); }, deadline));
    }

    void theSupervisorInstallsAndTheBridgeRuns() {
        // Ready is the only badge waited for; the other four are then compared at once, so Ready
        // may not appear before they have settled.
        QVERIFY2(
            QTest::qWaitFor([this] { return model()->overall().badge == QLatin1String("Ready"); }, deadline),
            qPrintable(badges()));
        QCOMPARE(badges(), QStringLiteral("Running | Connected | Live | Signed in | Ready"));
        QVERIFY(model()->readerRow().detail.startsWith(QStringLiteral("ACS ACR122U PICC Interface")));
        QVERIFY(model()->eventRow().detail.startsWith(m_occurrence + QStringLiteral(" \u00b7 until ")));
        QVERIFY(m_home.jobLoaded());
        // The process the application shows has to be the very one the job runner reports.
        QCOMPARE(m_home.jobPid(), model()->pid());
    }

    void aCardTapShowsAsTheLastTap() {
        // E2eHome sets the tap poll to 100 ms, so a hold of 1500 ms spans about 15 polls.
        QProcess card;
        card.start(QStringLiteral(KIVU_VIRTUAL_CARD),
                   {QStringLiteral("--uid"), m_uid, QStringLiteral("--hold-ms"), QStringLiteral("1500")});
        QVERIFY(card.waitForStarted());
        const QString expected = QStringLiteral("Ada Lovelace checked in \u2014 ") + m_occurrence;
        QVERIFY(QTest::qWaitFor(
            [this, &expected] {
                const auto& status = model()->status();
                return status && status->last_scan && status->last_scan->message == expected;
            },
            deadline));
        QVERIFY(model()->status()->last_scan->ok);
        // The window gets a wait of its own because it may follow the model a little later.
        // Reading the text property avoids tying the test to a widget class.
        QVERIFY(QTest::qWaitFor(
            [this, &expected] {
                return child<QWidget>("lastTapMessage")->property("text").toString() == expected;
            },
            5000));
        QVERIFY(child<QWidget>("lastTapBlock")->isVisible());
        // The badge leaves the reader after its hold time; it may well have gone already.
        QVERIFY(card.state() == QProcess::NotRunning || card.waitForFinished(deadline));
        QCOMPARE(card.exitCode(), 0);
    }

    void aKilledAgentComesBack() {
        const qint64 before = model()->pid().value_or(0);
        // This has to hold before the kill: pid 0 would send SIGKILL to the test's whole process
        // group.
        QVERIFY(before > 0);
        QCOMPARE(::kill(static_cast<pid_t>(before), SIGKILL), 0);
        QVERIFY(QTest::qWaitFor(
            [this, before] {
                // The new process finds the reader a moment after it first reports.
                return model()->pid() && *model()->pid() != before &&
                       model()->overall().badge == QLatin1String("Ready");
            },
            deadline));
        QCOMPARE(model()->bridgeRow().badge, QStringLiteral("Running"));
    }

    void aSettingReachesTheAgentAndRestartsItOnce() {
        m_app->openSettings();
        auto* sound = m_app->settingsWindow()->findChild<QAbstractButton*>(QStringLiteral("soundSwitch"));
        QVERIFY(sound);
        // The click toggles, so the switch has to start on for KIVU_SOUND=0 to be the result.
        QVERIFY(sound->isChecked());
        // Taken before the click, so that the pid of a quick restart can't be mistaken for the old
        // one.
        const qint64 before = model()->pid().value_or(0);
        sound->click();
        QVERIFY(!sound->isChecked());
        QVERIFY(QTest::qWaitFor(
            [this] { return m_home.read(QStringLiteral("config.env")).contains("KIVU_SOUND=0"); }, deadline));
        QVERIFY(QTest::qWaitFor([this, before] { return model()->pid() && *model()->pid() != before; },
                                deadline));
        const qint64 restarted = *model()->pid();
        // Longer than the restart delay: a second restart would have shown by now.
        QTest::qWait(3000);
        QCOMPARE(model()->pid(), std::optional<qint64>(restarted));
        QVERIFY(!sound->isChecked());
        QCOMPARE(model()->overall().badge, QStringLiteral("Ready"));
    }

    void signsOut() {
        child<QAbstractButton>("signOutButton")->click();
        QVERIFY2(QTest::qWaitFor([this] { return model()->bridgeRow().badge == QLatin1String("Not set up"); },
                                 deadline),
                 qPrintable(badges()));
        // read() gives an empty result for a missing file as well, so a deleted credentials file
        // passes here.
        QVERIFY(m_home.read(QStringLiteral("credentials.json")).isEmpty());
        QVERIFY(
            QTest::qWaitFor([this] { return child<QAbstractButton>("signInButton")->isVisible(); }, 5000));
        QCOMPARE(model()->overall().badge, QStringLiteral("Not set up"));
    }
};

// Widgets need a QApplication, hence QTEST_MAIN rather than the guiless variant.
QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
