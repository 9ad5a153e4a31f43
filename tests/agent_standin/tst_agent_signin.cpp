/*
 * Runs the agent's signin and signout commands as separate processes and judges them from outside,
 * by the lines they print, the HTTP answers on the loopback port, the exit code and the files left
 * in the sandbox. Tests that need a live page call startSignIn, take the port and the token path
 * from its address, send raw requests through exchange, and then read the next JSON line or wait
 * for the process to end. Tests whose command ends by itself use sandbox.run and read the whole
 * output afterwards. A slot ending in _data fills the table whose rows Qt Test feeds, one by one,
 * to the slot of the same name.
 */
#include "AgentHarness.h"
#include "SignInClient.h"

#include "status/BridgeStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

// Has no data members: each test builds its sandbox as a local, so tests can run alone or in any
// order without seeing one another's files or settings.
class TestAgentSignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printsTheAddressOfItsPage() {
        AgentSandbox sandbox;
        const SignIn signIn = startSignIn(sandbox);
        const QString url = signIn.url.toString();
        // Anchored at both ends, so the path must be exactly 64 lowercase hex digits, which is 32
        // bytes of token, with no query or further folder.
        QVERIFY2(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/[0-9a-f]{64}$"))
                     .match(url)
                     .hasMatch(),
                 qPrintable(url));
        const Response page = exchange(signIn.port(), get(signIn.path(), signIn.port()));
        QCOMPARE(page.status, 200);
        QVERIFY(page.head.contains("Content-Type: text/html; charset=utf-8"));
        // The token is part of the page's address, so the browser must not pass that address on in
        // a Referer header.
        QVERIFY(page.head.contains("Referrer-Policy: no-referrer"));
        // The form posts back to the token path itself, so a submission carries the token just as
        // the page request did.
        QVERIFY(page.body.contains("<form method=\"post\" action=\"" + signIn.path().toUtf8() + "\">"));
        for (const char* field :
             {"name=\"email\"", "name=\"name\"", "name=\"organization\"", "name=\"event\""})
            QVERIFY2(page.body.contains(field), field);
        QVERIFY(page.body.contains("Connect reader"));
    }

    // The "url" line says whether a browser took the page, with the desktop's opener replaced by
    // a script on PATH; the opener's own words (which name the address) reach no output.
    void reportsWhetherTheBrowserOpened_data() {
        QTest::addColumn<QString>("opener"); // the script's body; empty: no opener at all
        QTest::addColumn<bool>("browserWanted");
        QTest::addColumn<bool>("opened");
        // Writes the address to both output streams, so the checks for "opening" at the end of the
        // test notice a leak through either one.
        const QString chatty = QStringLiteral("echo \"opening $1\"; echo \"opening $1\" >&2; ");
        QTest::newRow("a browser takes it") << chatty + QStringLiteral("exit 0") << true << true;
        QTest::newRow("no browser is set") << chatty + QStringLiteral("exit 3") << true << false;
        QTest::newRow("no opener on this system") << QString() << true << false;
        // exec turns the script into the sleep itself, which at 5 s outlasts the 3 s page limit
        // set below. The row expects true, so the agent must not take a slow opener for a failed
        // one.
        QTest::newRow("the opener waits on the browser")
            << chatty + QStringLiteral("exec sleep 5") << true << true;
        // The opener here would succeed; false has to come from the agent not asking for a browser
        // at all.
        QTest::newRow("no browser wanted") << chatty + QStringLiteral("exit 0") << false << false;
    }

    // Nobody submits the form in this test, so each run ends at the time limit and prints two
    // lines: the address first, then the outcome.
    void reportsWhetherTheBrowserOpened() {
        QFETCH(QString, opener);
        QFETCH(bool, browserWanted);
        QFETCH(bool, opened);
        AgentSandbox sandbox;
        const QString bin = sandbox.home() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        if (!opener.isEmpty()) {
            QFile script(bin + QStringLiteral("/xdg-open"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n" + opener.toUtf8() + "\n");
            script.close();
            // The lookup on PATH passes over files that are not executable, and a newly written
            // file is not.
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner));
        }
        // The sandbox's folder comes first so that its xdg-open hides the system's. The system
        // folders stay because the script needs sleep from them.
        sandbox.setEnv(QStringLiteral("PATH"), bin + QStringLiteral(":/bin:/usr/bin"));
        // With no script written, PATH is cut down to the empty folder; otherwise an xdg-open
        // installed on the machine would be found.
        if (opener.isEmpty())
            sandbox.setEnv(QStringLiteral("PATH"), bin);
        // The row that wants no browser keeps the sandbox's own value of this variable.
        if (browserWanted)
            sandbox.setEnv(QStringLiteral("KIVU_AGENT_NO_BROWSER"), QStringLiteral("0"));
        sandbox.setEnv(QStringLiteral("KIVU_AGENT_SIGNIN_TIMEOUT_MS"), QStringLiteral("3000"));
        const auto result = sandbox.run({QStringLiteral("signin"), QStringLiteral("--json")});
        const auto lines = jsonLines(result.out);
        QVERIFY2(lines.size() == 2, result.out.constData());
        QVERIFY(lines[0].value(QLatin1String("url")).isString());
        QCOMPARE(lines[0].value(QLatin1String("browser_opened")), QJsonValue(opened));
        QVERIFY2(!result.out.contains("opening"), result.out.constData());
        QVERIFY2(!result.err.contains("opening"), result.err.constData());
    }

    void everyOtherRequestIsNotFound_data() {
        QTest::addColumn<QString>("path"); // %1: the token
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("root") << QStringLiteral("/") << QByteArray();
        QTest::newRow("favicon") << QStringLiteral("/favicon.ico") << QByteArray();
        QTest::newRow("token without its last digit") << QStringLiteral("<short>") << QByteArray();
        QTest::newRow("token with one digit changed") << QStringLiteral("<changed>") << QByteArray();
        QTest::newRow("token below another folder") << QStringLiteral("/x<token>") << QByteArray();
        QTest::newRow("token with a trailing slash") << QStringLiteral("<token>/") << QByteArray();
        QTest::newRow("right token, foreign host name")
            << QStringLiteral("<token>") << QByteArray("attacker.example");
    }

    // The token exists only once the sign-in runs, so the rows hold placeholders (<short>,
    // <changed>, <token>) that are filled in here.
    void everyOtherRequestIsNotFound() {
        QFETCH(QString, path);
        QFETCH(QByteArray, host);
        AgentSandbox sandbox;
        const SignIn signIn = startSignIn(sandbox);
        // Includes the leading slash, so it is 65 characters long, and "/x<token>" becomes "/x/"
        // followed by the digits.
        const QString token = signIn.path();
        QString changed = token;
        // A last digit 0 becomes 1 and any other becomes 0, so the result differs from the real
        // token whatever it ends in.
        changed[changed.size() - 1] =
            changed.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        path.replace(QLatin1String("<short>"), token.chopped(1));
        path.replace(QLatin1String("<changed>"), changed);
        path.replace(QLatin1String("/x<token>"), QStringLiteral("/x") + token);
        path.replace(QLatin1String("<token>"), token);
        QCOMPARE(exchange(signIn.port(), get(path, signIn.port(), host)).status, 404);
        // And the page itself still works afterwards.
        QCOMPARE(exchange(signIn.port(), get(token, signIn.port())).status, 200);
    }

    void everySignInHasItsOwnToken() {
        AgentSandbox first;
        AgentSandbox second;
        // Both sign-ins run at the same time, each in its own sandbox.
        const SignIn a = startSignIn(first);
        const SignIn b = startSignIn(second);
        QVERIFY(!a.path().isEmpty());
        QVERIFY(a.path() != b.path());
    }

    void connectsTheReader_data() {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QJsonObject>("credentials");
        QTest::newRow("organization and event")
            << QByteArray(
                   "email=desk%40kivu.example&name=Front+Desk&organization=Kivu+Club&event=Spring+Gala")
            << QStringLiteral("Kivu Club · Spring Gala") << QStringLiteral("desk@kivu.example")
            << QJsonObject{{QStringLiteral("user_email"), QStringLiteral("desk@kivu.example")},
                           {QStringLiteral("user_name"), QStringLiteral("Front Desk")},
                           {QStringLiteral("organization_name"), QStringLiteral("Kivu Club")},
                           {QStringLiteral("event_name"), QStringLiteral("Spring Gala")}};
        // The empty organization field counts as not given: it is missing from both the target
        // text and the stored account.
        QTest::newRow("event only") << QByteArray("email=a%40b.c&event=Open+Day&organization=")
                                    << QStringLiteral("Open Day") << QStringLiteral("a@b.c")
                                    << QJsonObject{
                                           {QStringLiteral("user_email"), QStringLiteral("a@b.c")},
                                           {QStringLiteral("event_name"), QStringLiteral("Open Day")}};
        QTest::newRow("organization only")
            << QByteArray("organization=Kivu+Club&email=a%40b.c")
            << QStringLiteral("Door reader for Kivu Club") << QStringLiteral("a@b.c")
            << QJsonObject{{QStringLiteral("user_email"), QStringLiteral("a@b.c")},
                           {QStringLiteral("organization_name"), QStringLiteral("Kivu Club")}};
        // "+++" decodes to three spaces and trims to nothing, so a field of blanks is treated like
        // an empty one and leaves no key in the account.
        QTest::newRow("neither: every organization")
            << QByteArray("email=a%40b.c&name=&organization=+++&event=")
            << QStringLiteral("Door reader for every organization you manage") << QStringLiteral("a@b.c")
            << QJsonObject{{QStringLiteral("user_email"), QStringLiteral("a@b.c")}};
        QTest::newRow("encoded UTF-8, a literal plus, surrounding spaces trimmed")
            << QByteArray("email=+z%2Bq%40b.c+&name=Ren%C3%A9e+%C3%96&organization=Caf%C3%A9")
            << QStringLiteral("Door reader for Café") << QStringLiteral("z+q@b.c")
            << QJsonObject{{QStringLiteral("user_email"), QStringLiteral("z+q@b.c")},
                           {QStringLiteral("user_name"), QStringLiteral("Renée Ö")},
                           {QStringLiteral("organization_name"), QStringLiteral("Café")}};
    }

    void connectsTheReader() {
        QFETCH(QByteArray, form);
        QFETCH(QString, target);
        QFETCH(QString, email);
        QFETCH(QJsonObject, credentials);
        AgentSandbox sandbox;
        const SignIn signIn = startSignIn(sandbox);
        const Response page = exchange(signIn.port(), post(signIn.path(), signIn.port(), form));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Reader connected"));

        // startSignIn has already taken the "url" line, so the next one is the outcome.
        const auto line = nextJsonLine(signIn.process);
        QVERIFY(line);
        // Compares the whole object, so an additional key in the line fails the test too.
        QCOMPARE(*line, (QJsonObject{{QStringLiteral("ok"), true},
                                     {QStringLiteral("target"), target},
                                     {QStringLiteral("email"), email}}));
        QVERIFY(waitForEnd(signIn.process, 5000));
        QCOMPARE(signIn.process->exitCode(), 0);

        const QByteArray written = sandbox.readSupportFile(QStringLiteral("credentials.json"));
        // Also a whole-object comparison: a field left blank must be absent, not stored as an
        // empty string.
        QCOMPARE(QJsonDocument::fromJson(written).object(), credentials);
        const auto account = decodeAccount(written);
        QVERIFY(account);
        // The target worked out from the stored account must be the same text that the sign-in
        // printed.
        QCOMPARE(account->target(), target);
        struct stat info {};
        QCOMPARE(
            ::stat(QFile::encodeName(sandbox.supportFile(QStringLiteral("credentials.json"))).constData(),
                   &info),
            0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode
        // must be exactly read and write for the owner.
        QCOMPARE(info.st_mode & 07777, 0600u);
    }

    // Two submissions racing each other: one connects the reader, the other finds no page.
    void acceptsOneSubmissionOnly() {
        AgentSandbox sandbox;
        const SignIn signIn = startSignIn(sandbox);
        QTcpSocket first;
        QTcpSocket second;
        // Both connections stand before either request is written, so neither submission is late
        // merely because it had to connect.
        for (QTcpSocket* socket : {&first, &second}) {
            socket->connectToHost(QStringLiteral("127.0.0.1"), signIn.port());
            QVERIFY(socket->waitForConnected(5000));
        }
        first.write(post(signIn.path(), signIn.port(), "email=one%40b.c"));
        second.write(post(signIn.path(), signIn.port(), "email=two%40b.c"));
        QByteArray a;
        QByteArray b;
        // The server closes each connection after its answer, so two unconnected sockets mean both
        // answers are complete. Reading comes before the state check so that the last bytes are
        // collected as well.
        QVERIFY(QTest::qWaitFor(
            [&] {
                a += first.readAll();
                b += second.readAll();
                return first.state() == QAbstractSocket::UnconnectedState &&
                       second.state() == QAbstractSocket::UnconnectedState;
            },
            10000));
        const bool firstWon = a.startsWith("HTTP/1.1 200");
        // Either submission may win; comparing the two results with != demands that exactly one of
        // them got a 200.
        QVERIFY2(firstWon != b.startsWith("HTTP/1.1 200"), (a.left(40) + " | " + b.left(40)).constData());
        QVERIFY((firstWon ? b : a).startsWith("HTTP/1.1 404"));
        QVERIFY(waitForEnd(signIn.process, 5000));
        const auto lines = jsonLines(signIn.process->readAllStandardOutput());
        QCOMPARE(lines.size(), 1);
        // The account reported must be the one whose sender was told it worked, not the loser's.
        QCOMPARE(lines.front().value(QLatin1String("email")).toString(),
                 firstWon ? QStringLiteral("one@b.c") : QStringLiteral("two@b.c"));
    }

    // A form that cannot be used is shown again with what was typed, escaped, and the page stays.
    void invalidFormIsShownAgain_data() {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("problem");
        QTest::newRow("no e-mail") << QByteArray("name=%3Cscript%3Ealert(1)%3C%2Fscript%3E")
                                   << QByteArray("Enter the e-mail");
        // The name decodes to a quote, a closing bracket and an img tag, which would break out of
        // the field's value attribute if it were put back unescaped.
        QTest::newRow("e-mail without @")
            << QByteArray("email=nobody&name=%22%3E%3Cimg+src%3Dx%3E") << QByteArray("Enter the e-mail");
        QTest::newRow("line break in a field")
            << QByteArray("email=a%40b.c&name=a%0Ab") << QByteArray("control characters");
        // 201 characters, just past what the form accepts.
        QTest::newRow("overlong field")
            << QByteArray("email=a%40b.c&event=" + QByteArray(201, 'x')) << QByteArray("under 200");
        // The byte FF occurs nowhere in valid UTF-8, so the field cannot be decoded and must be
        // refused rather than stored with a replacement character.
        QTest::newRow("not UTF-8") << QByteArray("email=a%40b.c&name=%FF") << QByteArray("arrived damaged");
    }

    void invalidFormIsShownAgain() {
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, problem);
        AgentSandbox sandbox;
        const SignIn signIn = startSignIn(sandbox);
        const Response page = exchange(signIn.port(), post(signIn.path(), signIn.port(), form));
        QCOMPARE(page.status, 400);
        QVERIFY2(page.body.contains(problem), page.body.constData());
        QVERIFY(!page.body.contains("<script>"));
        QVERIFY(!page.body.contains("<img"));
        if (form.contains("%3Cscript"))
            QVERIFY(page.body.contains("value=\"&lt;script&gt;alert(1)&lt;/script&gt;\""));
        QVERIFY(!QFileInfo::exists(sandbox.supportFile(QStringLiteral("credentials.json"))));
        QCOMPARE(signIn.process->state(), QProcess::Running);
        // The same address then takes a valid form: a refused submission does not use up the one
        // that the page accepts.
        QCOMPARE(exchange(signIn.port(), post(signIn.path(), signIn.port(), "email=a%40b.c")).status, 200);
    }

    void refusesOddRequests_data() {
        QTest::addColumn<QByteArray>("request"); // <path> and <port> are filled in
        QTest::addColumn<int>("status");
        // Announces 4097 bytes and sends none, so the 413 has to come from the header alone,
        // without waiting for the body.
        QTest::newRow("body over the limit")
            << QByteArray("POST <path> HTTP/1.1\r\nHost: 127.0.0.1:<port>\r\nContent-Type: "
                          "application/x-www-form-urlencoded\r\nContent-Length: 4097\r\n\r\n")
            << 413;
        // Twenty nines exceed the largest unsigned 64-bit number, 18446744073709551615. The row
        // expects 400, a malformed length, rather than 413, a length that is too big.
        QTest::newRow("absurd length")
            << QByteArray("POST <path> HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n") << 400;
        // With two different lengths nobody can say where the body ends, so neither may be picked.
        QTest::newRow("two lengths")
            << QByteArray("POST <path> HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << 400;
        QTest::newRow("chunked body")
            << QByteArray("POST <path> HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 501;
        QTest::newRow("headers over the limit")
            << QByteArray("GET <path> HTTP/1.1\r\nX-Fill: " + QByteArray(9000, 'a') + "\r\n\r\n") << 431;
        // The header line never ends, so the refusal must come from the amount received; a server
        // waiting for the blank line would not answer. The row above covers a header block that is
        // complete but too long.
        QTest::newRow("endless header line")
            << QByteArray("GET <path> HTTP/1.1\r\nX-Fill: " + QByteArray(20000, 'a')) << 431;
        QTest::newRow("JSON instead of a form")
            << QByteArray(
                   "POST <path> HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}")
            << 415;
        QTest::newRow("other method") << QByteArray("DELETE <path> HTTP/1.1\r\n\r\n") << 405;
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("header without a name") << QByteArray("GET <path> HTTP/1.1\r\n: x\r\n\r\n") << 400;
    }

    void refusesOddRequests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        AgentSandbox sandbox;
        const SignIn signIn = startSignIn(sandbox);
        // The requests are sent as raw bytes, since the get and post helpers are meant for
        // ordinary requests; just the path and port are filled in.
        request.replace("<path>", signIn.path().toUtf8())
            .replace("<port>", QByteArray::number(signIn.port()));
        QCOMPARE(exchange(signIn.port(), request).status, status);
        QCOMPARE(signIn.process->state(), QProcess::Running);
        // An odd request costs its own connection at most: the process lives on and the page is
        // still served.
        QCOMPARE(exchange(signIn.port(), get(signIn.path(), signIn.port())).status, 200);
    }

    void cancelledOnTerminate() {
        AgentSandbox sandbox;
        const SignIn signIn = startSignIn(sandbox);
        QVERIFY(!signIn.path().isEmpty());
        signIn.process->terminate();
        QVERIFY(waitForEnd(signIn.process, 5000));
        // terminate() sends SIGTERM. A normal exit shows that the agent handled the signal and
        // left by itself, which it must do to print the "cancelled" line.
        QCOMPARE(signIn.process->exitStatus(), QProcess::NormalExit);
        QVERIFY(signIn.process->exitCode() != 0);
        const auto lines = jsonLines(signIn.process->readAllStandardOutput());
        QCOMPARE(lines,
                 (QList<QJsonObject>{{{QStringLiteral("ok"), false}, {QStringLiteral("cancelled"), true}}}));
        QVERIFY(!QFileInfo::exists(sandbox.supportFile(QStringLiteral("credentials.json"))));
    }

    void outageFailsTheSignIn() {
        AgentSandbox sandbox;
        // The file has no content; its being there is what makes the service unreachable. It is
        // written before the sign-in starts.
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/outage"), {}));
        const SignIn signIn = startSignIn(sandbox);
        const Response page = exchange(signIn.port(), post(signIn.path(), signIn.port(), "email=a%40b.c"));
        QCOMPARE(page.status, 503);
        QVERIFY(page.body.contains("Couldn't connect the reader"));
        const auto line = nextJsonLine(signIn.process);
        QVERIFY(line);
        QCOMPARE(line->value(QLatin1String("ok")), QJsonValue(false));
        QCOMPARE(line->value(QLatin1String("error")).toString(),
                 QStringLiteral("Can't reach Kivu right now. Try again in a moment."));
        // Unlike a form with mistakes, an outage ends the sign-in: the browser gets the 503 page,
        // the caller gets the error line, and the process exits with 1.
        QVERIFY(waitForEnd(signIn.process, 5000));
        QCOMPARE(signIn.process->exitCode(), 1);
        QVERIFY(!QFileInfo::exists(sandbox.supportFile(QStringLiteral("credentials.json"))));
    }

    void portInUseIsAnError() {
        QTcpServer occupant;
        // No port is given, so the system picks a free one. The occupant stays in scope until the
        // run is over, which keeps the port taken.
        QVERIFY(occupant.listen(QHostAddress::LocalHost));
        AgentSandbox sandbox;
        sandbox.setEnv(QStringLiteral("KIVU_AGENT_SIGNIN_PORT"), QString::number(occupant.serverPort()));
        const auto result = sandbox.run({QStringLiteral("signin"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 1);
        const auto lines = jsonLines(result.out);
        // One line and no "url" line before it: an address is not announced unless the page could
        // be opened.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.front().value(QLatin1String("ok")), QJsonValue(false));
        QVERIFY2(lines.front()
                     .value(QLatin1String("error"))
                     .toString()
                     .startsWith(QLatin1String("Couldn't open the sign-in page on 127.0.0.1")),
                 result.out.constData());
    }

    void givesUpAfterTheTimeLimit() {
        AgentSandbox sandbox;
        // Nobody submits here, so the command ends by itself after 300 ms, with the address as its
        // first line and the error as its second.
        sandbox.setEnv(QStringLiteral("KIVU_AGENT_SIGNIN_TIMEOUT_MS"), QStringLiteral("300"));
        const auto result = sandbox.run({QStringLiteral("signin"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 1);
        const auto lines = jsonLines(result.out);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains(QLatin1String("url")));
        QCOMPARE(lines[1].value(QLatin1String("error")).toString(),
                 QStringLiteral("The sign-in page timed out. Start signing in again."));
    }

    void humanReadableWithoutJson() {
        AgentSandbox sandbox;
        QProcess* process = sandbox.start({QStringLiteral("signin")});
        QVERIFY(QTest::qWaitFor([process] { return process->canReadLine(); }, 10000));
        const QString line = QString::fromUtf8(process->readLine());
        QVERIFY2(
            line.startsWith(QLatin1String("Open this address in your browser to sign in: http://127.0.0.1:")),
            qPrintable(line));
        // fromJson gives a null document for text that does not parse, which shows the line is
        // plain prose rather than JSON.
        QVERIFY(QJsonDocument::fromJson(line.toUtf8()).isNull());
    }

    void signOutRemovesTheAccount() {
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), R"({"user_email": "a@b.c"})"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), "KIVU_SOUND=0\n"));
        const auto result = sandbox.run({QStringLiteral("signout")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains("Signed out."));
        QVERIFY(!QFileInfo::exists(sandbox.supportFile(QStringLiteral("credentials.json"))));
        // Signing out removes the account and leaves the settings next to it unchanged, byte for
        // byte.
        QCOMPARE(sandbox.readSupportFile(QStringLiteral("config.env")), QByteArray("KIVU_SOUND=0\n"));
    }
};

// Creates a QCoreApplication, which gives the sockets and processes an event loop without needing
// a display. The .moc include below is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestAgentSignIn)
#include "tst_agent_signin.moc"
