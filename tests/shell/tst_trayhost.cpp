#include "../model/FakeServices.h"
#include "ui/app/DesktopPresence.h"
#include "ui/app/KivuRFIDBridgeApp.h"
#include "ui/app/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A child started before any Qt application exists, with one pipe for the line it announces.
struct Child {
    pid_t pid = -1;
    std::string line;

    bool start(std::vector<std::string> arguments, int announceFd) {
        int ends[2];
        if (::pipe(ends) != 0)
            return false;
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            if (ends[0] != announceFd)
                ::close(ends[0]);
            if (ends[1] != announceFd) {
                ::dup2(ends[1], announceFd);
                ::close(ends[1]);
            }
            ::setpgid(0, 0);
            // A test that aborts (a sanitizer report, a crash) must not leave the display and the
            // bus holding the output that ctest waits on until its time-out.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        char c;
        while (::read(ends[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(ends[0]);
        return pid > 0 && !line.empty();
    }

    void stop() {
        if (pid <= 0)
            return;
        ::kill(-pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

Child display;
Child bus;

} // namespace

// Qt asks the desktop's StatusNotifierWatcher with blocking calls the first time it makes a tray
// icon. On a display and a session bus of the test's own (Qt looks for a tray only under X11),
// a watcher that owns its name and never answers must not hold the window, and the tray comes
// once a watcher answers.
class TestTrayHost : public QObject {
    Q_OBJECT

    QProcess m_watcher;

    void startWatcher(const QString& mode) {
        m_watcher.setProgram(QStringLiteral(FAKE_TRAY_WATCHER));
        m_watcher.setArguments({mode});
        m_watcher.start();
        QVERIFY(m_watcher.waitForStarted());
        QTRY_VERIFY(m_watcher.canReadLine());
        QCOMPARE(m_watcher.readLine().trimmed(), QByteArray("ready"));
    }

    void stopWatcher() {
        if (m_watcher.state() == QProcess::NotRunning)
            return;
        m_watcher.kill();
        m_watcher.waitForFinished();
    }

private Q_SLOTS:
    void initTestCase() {
        if (display.pid <= 0 || bus.pid <= 0)
            QSKIP("needs Xvfb and dbus-daemon");
        QStandardPaths::setTestModeEnabled(true);
    }

    void cleanup() { stopWatcher(); }

    // First in this process: Qt keeps the answer of its first check for good.
    void aSilentWatcherDoesNotHoldTheWindow() {
        startWatcher(u"silent"_s);
        FakeWorld world;
        QElapsedTimer clock;
        clock.start();
        KivuRFIDBridgeApp app(world.services());
        app.reopen();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        // The bus gives up on a silent peer after 25 s; the window must not have waited for it.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(!app.presence()->trayIcon(), "no tray while the watcher has not answered");
    }

    void anAnsweringWatcherGetsTheTray() {
        startWatcher(u"answers"_s);
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QTRY_VERIFY_WITH_TIMEOUT(app.presence()->trayIcon(), 10000);
        // Qt's own tray registers with the watcher.
        QTRY_VERIFY_WITH_TIMEOUT(m_watcher.canReadLine(), 10000);
        QVERIFY(m_watcher.readLine().startsWith("item "));
    }

    void aSilentWatcherThatGoesLetsTheTrayCome() {
        startWatcher(u"silent"_s);
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QTest::qWait(200);
        QVERIFY(!app.presence()->trayIcon());
        stopWatcher();
        QTRY_VERIFY_WITH_TIMEOUT(app.presence()->trayIcon(), 10000);
    }

    void withoutAWatcherTheTrayComesAtOnce() {
        FakeWorld world;
        KivuRFIDBridgeApp app(world.services());
        QTRY_VERIFY_WITH_TIMEOUT(app.presence()->trayIcon(), 5000);
    }
};

int main(int argc, char** argv) {
    // A display and a session bus of the test's own, before Qt reads the environment.
    const bool ran =
        display.start({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, 3) &&
        bus.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, 1);
    if (ran) {
        ::setenv("DISPLAY", (":" + display.line).c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.line.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
    } else {
        display.stop();
        bus.stop();
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        TestTrayHost test;
        status = QTest::qExec(&test, argc, argv);
    }
    bus.stop();
    display.stop();
    return status;
}

#include "tst_trayhost.moc"
