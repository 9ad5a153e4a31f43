/*
 * Tests the choice of window system at two levels. The first table starts the built application
 * with unusable options or variables and matches the last line it writes to standard error. The
 * second passes arguments and environment values straight to WindowSystemChoice::choose and
 * compares the platforms and display it returns, with no process or display involved.
 */
#include "entry/WindowSystemChoice.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Options that name a window system or a display that cannot be used end the program with a
// line that says so and exit status 2, never with the toolkit's abort.
class TestWindowOptions : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void badOptionsAreReported_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment"); // NAME=value sets, NAME alone removes
        QTest::addColumn<QString>("line");            // "*" stands for the list of this system's platforms

        // These are bare names, so the loop in the test removes them and the session running the
        // test cannot steer the choice. Rows append their own DISPLAY entry to the list.
        const QStringList noDisplay{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("WAYLAND_DISPLAY"),
                                    QStringLiteral("XDG_SESSION_TYPE")};
        QTest::newRow("-platform bogus")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("bogus")} << QStringList()
            << QStringLiteral(
                   "Couldn't open the window: there is no window system \"bogus\" (this system has *)");
        // The variable names a platform that works without a display, so if it won over the option
        // the application would start and the test would run into its time limit.
        QTest::newRow("--platform bogus, over QT_QPA_PLATFORM")
            << QStringList{QStringLiteral("--platform"), QStringLiteral("bogus")}
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}
            << QStringLiteral(
                   "Couldn't open the window: there is no window system \"bogus\" (this system has *)");
        QTest::newRow("QT_QPA_PLATFORM=bogus")
            << QStringList() << QStringList{QStringLiteral("QT_QPA_PLATFORM=bogus")}
            << QStringLiteral("Couldn't open the window: there is no window "
                              "system \"bogus\" (this system has *)");
        // DISPLAY is set to another value on purpose: the message must name :4711, which shows
        // that the option took precedence.
        QTest::newRow("-display :4711")
            << QStringList{QStringLiteral("-display"), QStringLiteral(":4711")}
            << noDisplay + QStringList{QStringLiteral("DISPLAY=:0")}
            << QStringLiteral("Couldn't open the window: the display \":4711\" can't be opened");
        QTest::newRow("-platform xcb -display :4711, over QT_QPA_PLATFORM")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-display"),
                           QStringLiteral(":4711")}
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}
            << QStringLiteral("Couldn't open the window: the display \":4711\" can't be opened");
        QTest::newRow("DISPLAY=:4711")
            << QStringList() << noDisplay + QStringList{QStringLiteral("DISPLAY=:4711")}
            << QStringLiteral("Couldn't open the window: the display \":4711\" can't be opened");
        // With a host name in front, X display 4711 means TCP port 6000 + 4711 = 10711.
        QTest::newRow("a display over TCP that nobody serves")
            << QStringList{QStringLiteral("-display"), QStringLiteral("127.0.0.1:4711")} << noDisplay
            << QStringLiteral("Couldn't open the window: the display \"127.0.0.1:4711\" can't be opened");
        QTest::newRow("no display at all")
            << QStringList() << noDisplay + QStringList{QStringLiteral("DISPLAY")}
            << QStringLiteral("Couldn't open the window: no display is set (DISPLAY is "
                              "empty and no -display was given)");
        // The platforms are tried in order and the reasons are joined with a semicolon. "Bogus" is
        // reported in lower case, as names are folded before use.
        QTest::newRow("every platform of a list fails")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("Bogus;xcb"),
                           QStringLiteral("-display"), QStringLiteral(":4711")}
            << QStringList()
            << QStringLiteral(
                   "Couldn't open the window: there is no window system \"bogus\" (this system has *); "
                   "the display \":4711\" can't be opened");
    }

    void badOptionsAreReported() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, line);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        // Home and runtime folder both point into the temporary folder, which keeps the child away
        // from the user's own files and sockets.
        variables.insert(QStringLiteral("HOME"), m_home.path());
        variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        for (const QString& change : environment) {
            // Splits at the first equals sign, so a value may contain more of them: "DISPLAY=:0"
            // gives the name DISPLAY and the value ":0". Without a sign the result is -1 and the
            // variable is removed.
            const qsizetype equals = change.indexOf(QLatin1Char('='));
            if (equals < 0)
                variables.remove(change);
            else
                variables.insert(change.left(equals), change.mid(equals + 1));
        }
        QProcess app;
        app.setProcessEnvironment(variables);
        app.start(QStringLiteral(KIVU_APP_EXECUTABLE), arguments);
        // A program still running after 20 s has accepted the options. It is killed and waited for
        // before QFAIL, which returns from the function.
        if (!app.waitForFinished(20000)) {
            app.kill();
            app.waitForFinished();
            QFAIL("the window started");
        }
        const QString err = QString::fromLocal8Bit(app.readAllStandardError());
        // An abort by the toolkit would show up here as a crash; the exit code below means
        // something only after a normal exit.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 2);
        QVERIFY(err.endsWith(QLatin1Char('\n')));
        // The final newline is cut first, since otherwise the last section would be empty. Lines
        // before the last one are allowed and not checked.
        const QString last = err.chopped(1).section(QLatin1Char('\n'), -1);
        // Escaping turns the star into a backslash and a star, and that pair is then replaced by a
        // pattern for a list that must include offscreen, such as "minimal, offscreen, xcb". Rows
        // without a star must match literally from end to end.
        const QRegularExpression expected(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(line).replace(
                QStringLiteral("\\*"), QStringLiteral("[a-z0-9, -]*offscreen[a-z0-9, -]*"))));
        // Shows all of standard error on failure, not just the line that was matched.
        QVERIFY2(expected.match(last).hasMatch(), qPrintable(err));
    }

    void theChoiceFollowsQtsOwnReading_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("qpaPlatform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QStringList>("platforms");
        QTest::addColumn<QString>("chosenDisplay");
        // A null string stands for a variable that is not set, or for no display chosen; QString
        // treats null and empty as equal when comparing.
        const QString none;
        QTest::newRow("nothing named: X11") << QStringList() << none << QStringLiteral(":0") << none
                                            << QStringList{QStringLiteral("xcb")} << QStringLiteral(":0");
        // X11 stays in the list as the second platform, so the X display is still returned beside
        // the Wayland one.
        QTest::newRow("a Wayland session tries Wayland first")
            << QStringList() << none << QStringLiteral(":0") << QStringLiteral("wayland-0")
            << QStringList{QStringLiteral("wayland"), QStringLiteral("xcb")} << QStringLiteral(":0");
        // Whatever follows the colon is meant for the platform plugin, so only "offscreen" is kept
        // as the name.
        QTest::newRow("the environment names one, with its arguments")
            << QStringList() << QStringLiteral("offscreen:fontengine=freetype") << none << none
            << QStringList{QStringLiteral("offscreen")} << none;
        // One and two dashes are equal, a later option replaces an earlier one, and "XCB" is
        // folded to lower case.
        QTest::newRow("the last -platform wins over the environment")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("minimal"),
                           QStringLiteral("--platform"), QStringLiteral("XCB")}
            << QStringLiteral("offscreen") << QStringLiteral(":0") << none
            << QStringList{QStringLiteral("xcb")} << QStringLiteral(":0");
        QTest::newRow("-display over DISPLAY")
            << QStringList{QStringLiteral("-display"), QStringLiteral("host:1.0")} << none
            << QStringLiteral(":0") << none << QStringList{QStringLiteral("xcb")}
            << QStringLiteral("host:1.0");
        // Here "-platform" is the value of "-platformtheme", which leaves "bogus" as a stray
        // argument. A scan that ignored option values would choose "bogus" instead of xcb.
        QTest::newRow("an option's value is not an option")
            << QStringList{QStringLiteral("-platformtheme"), QStringLiteral("-platform"),
                           QStringLiteral("bogus")}
            << none << QStringLiteral(":0") << none << QStringList{QStringLiteral("xcb")}
            << QStringLiteral(":0");
        QTest::newRow("a -platform with nothing after it is ignored")
            << QStringList{QStringLiteral("-platform")} << QStringLiteral("offscreen") << none << none
            << QStringList{QStringLiteral("offscreen")} << none;
        // The empty part between the two semicolons is skipped, and "Wayland" is dropped because
        // it equals the first entry once in lower case. Four parts thus leave two platforms.
        QTest::newRow("a list, in order, each once")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("wayland;;xcb;Wayland")} << none
            << none << none << QStringList{QStringLiteral("wayland"), QStringLiteral("xcb")} << none;
    }

    void theChoiceFollowsQtsOwnReading() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, qpaPlatform);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QStringList, platforms);
        QFETCH(QString, chosenDisplay);
        // The arguments start with a program name, as argv does, so the real options begin at
        // index 1. The environment values are passed in explicitly, and so the result does not
        // depend on the session running the test.
        const WindowSystemChoice::Choice choice = WindowSystemChoice::choose(
            QStringList{QStringLiteral("app")} + arguments, {qpaPlatform, display, wayland, {}});
        QCOMPARE(choice.platforms, platforms);
        QCOMPARE(choice.display, chosenDisplay);
    }
};

// Without a GUI application in this process, the platform options and variables under test affect
// only the child.
QTEST_GUILESS_MAIN(TestWindowOptions)
#include "tst_windowoptions.moc"
