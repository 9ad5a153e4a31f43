#include "AgentHarness.h"
#include "SignInClient.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <pwd.h>
#include <unistd.h>

// Who may use the sign-in page. Its address travels in a browser opener's arguments, which every
// local user can read, and any local program can connect to a loopback port: the page serves its
// own user only, and nobody can hold it away from them.
class TestAgentSignInPeers : public QObject {
    Q_OBJECT

    // A shell client: connects to the port ($1), sends the request in $2 (when given) and prints
    // what comes back until the server closes the connection.
    static constexpr char client[] = R"(exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 3
[ -n "$2" ] && printf '%s' "$2" >&3
cat <&3)";

    // Holds $2 idle connections to the port ($1), says "open", then waits to be ended.
    static constexpr char holder[] =
        R"(for i in $(seq "$2"); do exec {fd}<>"/dev/tcp/127.0.0.1/$1" || exit 3; done
echo open
exec sleep 120)";

    // The program and arguments that run the shell script as this user, or as "nobody".
    static QStringList shell(const char* script, bool anotherUser, const QStringList& arguments) {
        QStringList command;
        if (anotherUser) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody)
                return {};
            command << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(nobody->pw_uid)
                    << QStringLiteral("--regid=%1").arg(nobody->pw_gid) << QStringLiteral("--clear-groups");
        }
        return command << QStringLiteral("bash") << QStringLiteral("-c") << QLatin1String(script)
                       << QStringLiteral("shell") << arguments;
    }

    static void skipUnlessAnotherUserCanRun(bool anotherUser) {
        if (anotherUser && ::geteuid() != 0)
            QSKIP("running a client as another user needs root");
        if (anotherUser && !::getpwnam("nobody"))
            QSKIP("this machine has no user \"nobody\" to run a client as");
    }

    // The page with silent connections kept far longer than any wait here, so that whatever
    // closes a connection in these tests is not the silence.
    static SignIn startPatientSignIn(AgentSandbox& sandbox) {
        sandbox.setEnv(QStringLiteral("KIVU_AGENT_SIGNIN_IDLE_MS"), QStringLiteral("120000"));
        return startSignIn(sandbox);
    }

    static void addUserColumn() {
        QTest::addColumn<bool>("anotherUser");
        QTest::newRow("its own user") << false;
        QTest::newRow("another user") << true;
    }

private Q_SLOTS:
    // Another user who read the address submits their own account first: their connection is
    // closed at once, unanswered, and the page stays for its user.
    void servesItsOwnUserOnly_data() { addUserColumn(); }

    void servesItsOwnUserOnly() {
        QFETCH(bool, anotherUser);
        skipUnlessAnotherUserCanRun(anotherUser);
        AgentSandbox sandbox;
        const SignIn signIn = startPatientSignIn(sandbox);
        QVERIFY(signIn.port() > 0);
        const QByteArray intrusion = post(signIn.path(), signIn.port(), "email=taker%40example.org");
        QStringList command =
            shell(client, anotherUser, {QString::number(signIn.port()), QString::fromLatin1(intrusion)});
        QProcess process;
        process.start(command.takeFirst(), command);
        QVERIFY(process.waitForFinished(30000)); // not held open until the silence runs out
        const QByteArray answer = process.readAllStandardOutput();

        if (!anotherUser) {
            QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(200).constData());
            return;
        }
        QVERIFY2(answer.isEmpty(), answer.left(200).constData());
        QVERIFY(!QFileInfo::exists(sandbox.supportFile(QStringLiteral("credentials.json"))));
        QCOMPARE(signIn.process->state(), QProcess::Running);
        const Response page =
            exchange(signIn.port(), post(signIn.path(), signIn.port(), "email=owner%40example.org"));
        QCOMPARE(page.status, 200);
        const auto line = nextJsonLine(signIn.process);
        QVERIFY(line);
        QCOMPARE(line->value(QLatin1String("email")).toString(), QStringLiteral("owner@example.org"));
    }

    // Forty connections that say nothing, from the user or from anyone else, do not keep the
    // user's submission from being answered.
    void idleConnectionsCannotHoldThePage_data() { addUserColumn(); }

    void idleConnectionsCannotHoldThePage() {
        QFETCH(bool, anotherUser);
        skipUnlessAnotherUserCanRun(anotherUser);
        constexpr int idleCount = 40;
        AgentSandbox sandbox;
        const SignIn signIn = startPatientSignIn(sandbox);
        QVERIFY(signIn.port() > 0);

        std::vector<std::unique_ptr<QTcpSocket>> ownIdle;
        QProcess holding;
        if (anotherUser) {
            QStringList command =
                shell(holder, true, {QString::number(signIn.port()), QString::number(idleCount)});
            holding.start(command.takeFirst(), command);
            QVERIFY(QTest::qWaitFor(
                [&] { return holding.canReadLine() || holding.state() == QProcess::NotRunning; }, 20000));
            QCOMPARE(holding.readLine(), QByteArray("open\n"));
        } else {
            for (int i = 0; i < idleCount; ++i) {
                ownIdle.push_back(std::make_unique<QTcpSocket>());
                ownIdle.back()->connectToHost(QStringLiteral("127.0.0.1"), signIn.port());
                QVERIFY(ownIdle.back()->waitForConnected(5000));
            }
        }

        const Response page =
            exchange(signIn.port(), post(signIn.path(), signIn.port(), "email=owner%40example.org"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Reader connected"));
        const auto line = nextJsonLine(signIn.process);
        QVERIFY(line);
        QCOMPARE(line->value(QLatin1String("ok")), QJsonValue(true));
        if (anotherUser) {
            holding.kill();
            holding.waitForFinished(5000);
        }
    }

    // Another user who connects again and again, as fast as they can, is refused each time and
    // never answered, while the user's own requests are served throughout.
    void aConnectLoopOfAnotherUserIsRefusedThroughout() {
        skipUnlessAnotherUserCanRun(true);
        AgentSandbox sandbox;
        const SignIn signIn = startPatientSignIn(sandbox);
        QVERIFY(signIn.port() > 0);
        // Each connection asks for the page; "answered" is printed for any answer at all.
        static constexpr char loop[] = R"(trap '' PIPE
while :; do
  exec 3<>"/dev/tcp/127.0.0.1/$1" || continue
  printf '%s' "$2" >&3 2>/dev/null
  IFS= read -r -t 1 line <&3 && echo answered
  exec 3>&-
done)";
        QStringList command =
            shell(loop, true,
                  {QString::number(signIn.port()), QString::fromLatin1(get(signIn.path(), signIn.port()))});
        QProcess looping;
        looping.start(command.takeFirst(), command);
        QVERIFY(looping.waitForStarted(5000));
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(exchange(signIn.port(), get(signIn.path(), signIn.port())).status, 200);
            QTest::qWait(20);
        }
        QCOMPARE(looping.state(), QProcess::Running);
        looping.kill();
        looping.waitForFinished(5000);
        QCOMPARE(looping.readAllStandardOutput(), QByteArray());
        QCOMPARE(signIn.process->state(), QProcess::Running);
    }

    // A connection that goes silent, before or in the middle of its request, is closed, and the
    // page still answers.
    void silentConnectionsAreClosed_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing sent") << QByteArray();
        QTest::newRow("half a request") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }

    void silentConnectionsAreClosed() {
        QFETCH(QByteArray, sent);
        AgentSandbox sandbox;
        sandbox.setEnv(QStringLiteral("KIVU_AGENT_SIGNIN_IDLE_MS"), QStringLiteral("200"));
        const SignIn signIn = startSignIn(sandbox);
        QTcpSocket silent;
        silent.connectToHost(QStringLiteral("127.0.0.1"), signIn.port());
        QVERIFY(silent.waitForConnected(5000));
        silent.write(sent);
        QVERIFY(QTest::qWaitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 10000));
        QVERIFY(silent.readAll().isEmpty());
        QCOMPARE(exchange(signIn.port(), get(signIn.path(), signIn.port())).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestAgentSignInPeers)
#include "tst_agent_signin_peers.moc"
