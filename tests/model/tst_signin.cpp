/*
 * Tests the sign-in flow of BridgeModel, from its start to the exit of the agent process, and
 * signing out, against fake services. signIn starts a stream whose JSON objects the tests deliver
 * through onLine and whose end they deliver through onExit; a line can set the address or a notice
 * but does not end the sign-in. The fake agent holds the callbacks of the latest stream, so a test
 * that needs earlier ones must copy them before signing in again.
 */
#include "FakeServices.h"
#include "model/BridgeModel.h"

#include <QJsonDocument>
#include <QTest>

using Notice = BridgeModel::Notice;
Q_DECLARE_METATYPE(std::optional<Notice>)

class TestSignIn : public QObject {
    Q_OBJECT

    static QJsonObject json(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

private Q_SLOTS:
    // A text url takes precedence over ok. Otherwise a boolean ok chooses between the success and
    // the failure notice, and a line with neither changes nothing.
    void lines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<Notice>>("notice");
        using N = std::optional<Notice>;
        const auto notice = [](const char* title, const QString& message) {
            return N(Notice{QString::fromUtf8(title), message});
        };
        QTest::newRow("url") << QByteArray(j("{'url':'http://127.0.0.1:5000/abc'}"))
                             << QStringLiteral("http://127.0.0.1:5000/abc") << N();
        QTest::newRow("url wins over ok") << QByteArray(j("{'url':'http://x/','ok':true,'target':'T'}"))
                                          << QStringLiteral("http://x/") << N();
        QTest::newRow("url that is not a URL") << QByteArray(j("{'url':'not a url'}")) << QString() << N();
        QTest::newRow("url of the wrong type falls through to ok")
            << QByteArray(j("{'url':5,'ok':true,'target':'T','email':'e@x'}")) << QString()
            << notice("Reader connected", QStringLiteral("T\nSigned in as e@x."));
        // The message is the target, a line break, then "Signed in as", the email and a full stop.
        // A missing field counts as empty, which leaves the line break at the start.
        QTest::newRow("success without target or email")
            << QByteArray(j("{'ok':true}")) << QString()
            << notice("Reader connected", QStringLiteral("\nSigned in as ."));
        QTest::newRow("success with non-text target")
            << QByteArray(j("{'ok':true,'target':1,'email':'e@x'}")) << QString()
            << notice("Reader connected", QStringLiteral("\nSigned in as e@x."));
        // The presence of the cancelled key suppresses the failure notice; even false as its value
        // counts.
        QTest::newRow("cancelled, whatever its value")
            << QByteArray(j("{'ok':false,'cancelled':false}")) << QString() << N();
        QTest::newRow("failure with a reason")
            << QByteArray(j("{'ok':false,'error':'Port busy'}")) << QString()
            << notice("Couldn't sign in", QStringLiteral("Port busy"));
        QTest::newRow("failure alone") << QByteArray(j("{'ok':false}")) << QString()
                                       << notice("Couldn't sign in", QStringLiteral("Something went wrong."));
        QTest::newRow("numeric error is no reason")
            << QByteArray(j("{'ok':false,'error':42}")) << QString()
            << notice("Couldn't sign in", QStringLiteral("Something went wrong."));
        QTest::newRow("ok as text changes nothing") << QByteArray(j("{'ok':'true'}")) << QString() << N();
        QTest::newRow("neither url nor ok") << QByteArray(j("{'progress':1}")) << QString() << N();
    }

    void lines() {
        QFETCH(QByteArray, line);
        QFETCH(QString, url);
        QFETCH(std::optional<Notice>, notice);
        FakeWorld world;
        BridgeModel model(world.services());
        model.signIn();
        QVERIFY(model.signingIn());
        world.agent->onLine(json(line));
        // Checked apart from the text, because value_or would make a missing address and an empty
        // one look the same.
        QCOMPARE(model.signInURL().has_value(), !url.isEmpty());
        QCOMPARE(model.signInURL().value_or(QUrl()).toString(), url);
        QCOMPARE(model.notice(), notice);
        QVERIFY2(model.signingIn(), "the sheet stays up until the process exits");
    }

    // Whether the sheet must show the address because no browser took it: the agent says so in
    // its "url" line, and "Open Browser Again" finds out for itself.
    void browserThatDidNotOpen_data() {
        // The failure flag follows the latest page the agent reports, or the latest reopening.
        // Only a boolean false in browser_opened marks a page as not opened; a missing field or a
        // text does not.
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<int>("reopens"); // "Open Browser Again" pressed this often, then answered
        QTest::addColumn<bool>("reopenWorks");
        QTest::addColumn<bool>("failed");
        const QByteArray page = j("{'url':'http://127.0.0.1:1/t'}");
        const QByteArray notOpened = j("{'url':'http://127.0.0.1:1/t','browser_opened':false}");
        QTest::newRow("an agent that says nothing of it opened it")
            << QByteArrayList{page} << 0 << true << false;
        QTest::newRow("the agent could not open it") << QByteArrayList{notOpened} << 0 << true << true;
        QTest::newRow("the agent opened it")
            << QByteArrayList{j("{'url':'http://127.0.0.1:1/t','browser_opened':true}")} << 0 << true
            << false;
        QTest::newRow("a value of the wrong type says nothing")
            << QByteArrayList{j("{'url':'http://127.0.0.1:1/t','browser_opened':'no'}")} << 0 << true
            << false;
        QTest::newRow("an address that does not parse shows no failure")
            << QByteArrayList{j("{'url':'not a url','browser_opened':false}")} << 0 << true << false;
        // The second page has no browser_opened field, yet it must clear the failure left by the
        // first, so a page has to set the flag anew and not only raise it.
        QTest::newRow("a later page that opened clears it")
            << QByteArrayList{notOpened, page} << 0 << true << false;
        QTest::newRow("opening again works") << QByteArrayList{notOpened} << 1 << true << false;
        QTest::newRow("opening again fails too") << QByteArrayList{page} << 1 << false << true;
        QTest::newRow("the outcome of an ok line leaves it")
            << QByteArrayList{notOpened, j("{'ok':true,'target':'T','email':'e'}")} << 0 << true << true;
    }

    void browserThatDidNotOpen() {
        QFETCH(QByteArrayList, lines);
        QFETCH(int, reopens);
        QFETCH(bool, reopenWorks);
        QFETCH(bool, failed);
        FakeWorld world;
        world.desktop->opens = reopenWorks;
        BridgeModel model(world.services());
        model.signIn();
        for (const QByteArray& line : lines)
            world.agent->onLine(json(line));
        for (int i = 0; i < reopens; ++i)
            model.reopenSignInPage();
        QCOMPARE(model.signInBrowserFailed(), failed);
        QCOMPARE(world.desktop->opened.size(), reopens);

        // A new sign-in starts with no failure to show.
        world.agent->onExit(0);
        // signIn starts nothing while one is running, so the exit above has to come first for this
        // to be a new sign-in.
        model.signIn();
        QVERIFY(!model.signInBrowserFailed());
    }

    // The answer to the first sign-in's reopening is held back until a second sign-in is running.
    // It reports a failure that belongs to the earlier page, so the current sign-in must not show
    // it.
    void anAnswerAfterTheSignInEndedIsIgnored() {
        FakeWorld world;
        world.desktop->opens = false;
        world.desktop->answerAtOnce = false;
        BridgeModel model(world.services());
        model.signIn();
        world.agent->onLine(json(j("{'url':'http://127.0.0.1:1/t'}")));
        model.reopenSignInPage();
        world.agent->onExit(0);
        model.signIn();
        world.desktop->unanswered.takeFirst()(false);
        QVERIFY(!model.signInBrowserFailed());
    }

    void startsOnceAndEndsOnExit() {
        FakeWorld world;
        BridgeModel model(world.services());
        model.signIn();
        world.agent->onLine(json(j("{'url':'http://127.0.0.1:1/t'}")));
        // Ignored while the first runs: no second stream starts, and the address already received
        // is kept.
        model.signIn();
        QCOMPARE(world.agent->streamsStarted, 1);
        QVERIFY(model.signInURL());

        model.reopenSignInPage();
        QCOMPARE(world.desktop->opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:1/t"))});

        model.cancelSignIn();
        QVERIFY(world.agent->lastStream->terminated);

        // Written before the exit and with the clock left alone, so a passing tick can't be what
        // makes the account appear.
        world.writeAccount();
        world.agent->onExit(15);
        QVERIFY(!model.signingIn());
        QVERIFY2(model.account(), "the exit refreshes at once");
        QVERIFY(!model.notice());
        QVERIFY2(model.signInURL(), "the address stays until the next sign-in");

        model.signIn();
        QVERIFY(!model.signInURL());
    }

    void anEarlierSignInsExitDoesNotEndTheCurrentOne() {
        FakeWorld world;
        BridgeModel model(world.services());
        model.signIn();
        // Copies of the callbacks, since the second signIn replaces the ones held by the fake.
        // They let the first process speak after it has been superseded.
        const auto firstExit = world.agent->onExit;
        const auto firstLine = world.agent->onLine;
        model.setSigningIn(false); // the sheet let go while the first process still ran
        model.signIn();
        QCOMPARE(world.agent->streamsStarted, 2);
        firstLine(json(j("{'ok':false,'error':'old'}")));
        firstExit(0);
        QVERIFY(model.signingIn());
        QVERIFY(!model.notice());
        // The late exit must not release the second stream either, or this cancel would have
        // nothing to terminate.
        model.cancelSignIn();
        QVERIFY2(world.agent->lastStream->terminated, "the current sign-in can still be cancelled");
        world.agent->onExit(15);
        QVERIFY(!model.signingIn());
    }

    void agentThatCannotStart() {
        FakeWorld world;
        world.agent->streamFails = true;
        BridgeModel model(world.services());
        model.signIn();
        QVERIFY(!model.signingIn());
        QCOMPARE(model.notice(), (std::optional<Notice>(Notice{
                                     QStringLiteral("Couldn't sign in"),
                                     QStringLiteral("The bridge agent inside the app couldn't start.")})));
        model.cancelSignIn(); // nothing to cancel: no crash
        // No address was received, so there is no page to open and the desktop records nothing.
        model.reopenSignInPage();
        QVERIFY(world.desktop->opened.isEmpty());
    }

    void signOutRefreshesWhenDone() {
        FakeWorld world;
        world.writeAccount();
        BridgeModel model(world.services());
        QVERIFY(model.account());
        model.signOut();
        QCOMPARE(world.agent->calls.last().arguments, QStringList{QStringLiteral("signout")});
        world.agent->files.erase(QStringLiteral("credentials.json"));
        // The file is gone, but the model has not read it again, so the old account still shows.
        // Finishing the signout call, the latest in the list, is what brings the refresh.
        QVERIFY(model.account());
        world.agent->finish(static_cast<int>(world.agent->calls.size() - 1));
        QVERIFY(!model.account());
    }
};

QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
