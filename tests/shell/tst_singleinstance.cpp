#include "helpers/PrivateBus.h"
#include "ui/app/SingleInstance.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Both sides build the place from one id: a bus name and a socket name of its own.
SingleInstance::Place placeFor(const QString& id) {
    return {QStringLiteral("app.kivu.RFIDBridge.Test.t") + id, QStringLiteral("kivu-test-") + id,
            QStringLiteral(KIVU_SINGLE_INSTANCE_SOCKET_PLUGIN)};
}

bool networkLibraryLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Network");
}

// A socket that accepts connections and never answers, made without Qt Network: this binary runs
// as the other copies too, and they must load that library only when they need it.
class SilentSocket {
public:
    SilentSocket() = default;
    ~SilentSocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_path.constData());
        }
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool listen(const QString& path) {
        m_path = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_path.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, m_path.constData(), std::size_t(m_path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(m_fd, 8) == 0;
    }

private:
    int m_fd = -1;
    QByteArray m_path;
};

// What a copy started by the test reports, as its exit status.
enum Exit { reopened = 0, nobody = 1, busy = 2, held = 3 };

int exitFor(SingleInstance::Answer answer) {
    switch (answer) {
    case SingleInstance::Answer::reopened:
        return reopened;
    case SingleInstance::Answer::nobody:
        return nobody;
    case SingleInstance::Answer::busy:
        return busy;
    }
    return 9;
}

} // namespace

// A second copy is a second process, so the other side runs this binary again: "--ask ID" asks
// the copy that holds the place; "--take ID MS" starts as the application does, and when it takes
// the place holds it for MS milliseconds. Which session bus it finds (the test's own, or none)
// comes from its environment.
class TestSingleInstance : public QObject {
    Q_OBJECT

    PrivateBus m_daemon;

    static QString uniqueId() { return QUuid::createUuid().toString(QUuid::Id128).left(8); }

    [[nodiscard]] QString busAddress(bool bus) const {
        return bus ? m_daemon.address() : PrivateBus::nowhere();
    }

    [[nodiscard]] QDBusConnection connection(bool bus, const QString& id) const {
        return QDBusConnection::connectToBus(busAddress(bus), QStringLiteral("test-") + id);
    }

    [[nodiscard]] std::unique_ptr<QProcess> start(bool bus, const QStringList& arguments) const {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress(bus));
        child->setProcessEnvironment(environment);
        child->start(QCoreApplication::applicationFilePath(), arguments);
        return child;
    }

    [[nodiscard]] std::unique_ptr<QProcess> ask(bool bus, const QString& id) const {
        return start(bus, {QStringLiteral("--ask"), id});
    }

    static void channels() {
        QTest::addColumn<bool>("bus");
        QTest::newRow("session bus") << true;
        QTest::newRow("no session bus: local socket") << false;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!m_daemon.address().isEmpty(), "no private session bus"); }

    void secondCopyReachesTheFirst_data() { channels(); }
    void secondCopyReachesTheFirst() {
        QFETCH(bool, bus);
        const QString id = uniqueId();
        SingleInstance first(placeFor(id), connection(bus, id));
        QCOMPARE(first.usesBus(), bus);
        QVERIFY(first.listen());
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
        const auto second = ask(bus, id);
        QVERIFY(QTest::qWaitFor([&second] { return second->state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(second->exitCode(), int(reopened));
        QCOMPARE(reopen.count(), 1);
    }

    void nobodyRunning_data() { channels(); }
    void nobodyRunning() {
        QFETCH(bool, bus);
        const auto second = ask(bus, uniqueId());
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), int(nobody));
    }

    void aPlaceGivenUpIsFree_data() { channels(); }
    void aPlaceGivenUpIsFree() {
        // A copy that hands over to an installed copy gives the place up first.
        QFETCH(bool, bus);
        const QString id = uniqueId();
        SingleInstance first(placeFor(id), connection(bus, id));
        QVERIFY(first.listen());
        first.close();
        const auto second = ask(bus, id);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), int(nobody));
    }

    void leftoverSocketFileIsTakenOver() {
        const QString id = uniqueId();
        QFile leftover(QDir::tempPath() + QLatin1Char('/') + placeFor(id).socketName);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        SingleInstance first(placeFor(id), connection(false, id));
        QVERIFY(first.listen());
        const auto second = ask(false, id);
        QVERIFY(QTest::qWaitFor([&second] { return second->state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(second->exitCode(), int(reopened));
    }

    // Without a bus the place is a socket file that only this user can reach, made there whole
    // (nothing else is left beside it), and removed when the place is given up.
    void aSocketPlaceIsThisUsersAlone() {
        const QString id = uniqueId();
        QTemporaryDir folder;
        SingleInstance::Place place = placeFor(id);
        place.socketName = folder.filePath(QStringLiteral("place"));
        SingleInstance first(place, connection(false, id));
        QVERIFY(first.listen());
        QFileInfo socket(place.socketName);
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        QCOMPARE(QDir(folder.path())
                     .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("place")});
        first.close();
        QVERIFY(!QFileInfo::exists(place.socketName));
    }

    void aBusyCopyKeepsItsPlace_data() { channels(); }
    void aBusyCopyKeepsItsPlace() {
        // A copy that holds the place but is too busy to answer (this thread waits below, so
        // nothing here answers): the newcomer must not take over, and the place stays the first's.
        QFETCH(bool, bus);
        const QString id = uniqueId();
        SingleInstance first(placeFor(id), connection(bus, id));
        SilentSocket socketOnly;
        QVERIFY(bus ? first.listen()
                    : socketOnly.listen(QDir::tempPath() + QLatin1Char('/') + placeFor(id).socketName));
        const auto second = ask(bus, id);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), int(busy));
        const auto third = ask(bus, id);
        QVERIFY(QTest::qWaitFor([&third] { return third->state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(third->exitCode(), bus ? int(reopened) : int(busy));
    }

    void aLaterStartHandsOverAndEnds_data() {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<bool>("networkLoaded");
        QTest::newRow("session bus") << true << false;
        QTest::newRow("no session bus: the socket's plug-in") << false << false;
    }
    void aLaterStartHandsOverAndEnds() {
        QFETCH(bool, bus);
        QFETCH(bool, networkLoaded);
        const QString id = uniqueId();
        const auto first = start(bus, {QStringLiteral("--take"), id, QStringLiteral("20000")});
        QVERIFY(QTest::qWaitFor([&first] { return first->canReadLine(); }, 10000));
        QCOMPARE(first->readLine(), networkLoaded ? QByteArray("holds, Qt Network loaded\n")
                                                  : QByteArray("holds, no Qt Network\n"));
        const auto second = start(bus, {QStringLiteral("--take"), id, QStringLiteral("0")});
        QVERIFY(QTest::qWaitFor([&second] { return second->state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(second->exitCode(), int(reopened));
        QVERIFY(QTest::qWaitFor([&first] { return first->canReadLine(); }, 10000));
        QCOMPARE(first->readLine(), QByteArray("reopened\n"));
        first->kill();
        first->waitForFinished();
    }

    void copiesStartedTogetherLeaveOneHolder() {
        // The bus gives a name to one connection alone: however the starts interleave, one copy
        // holds the place and every other hands over to it.
        const QString id = uniqueId();
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int i = 0; i < 4; ++i)
            copies.push_back(start(true, {QStringLiteral("--take"), id, QStringLiteral("60000")}));
        const auto settled = [&copies] {
            return std::all_of(copies.begin(), copies.end(), [](const auto& copy) {
                return copy->state() == QProcess::NotRunning || copy->canReadLine();
            });
        };
        QVERIFY(QTest::qWaitFor(settled, 20000));
        int holders = 0;
        for (const auto& copy : copies) {
            if (copy->state() != QProcess::NotRunning) {
                ++holders;
                copy->kill();
                copy->waitForFinished();
            } else {
                QVERIFY2(copy->exitCode() == int(reopened) || copy->exitCode() == int(busy),
                         qPrintable(QString::number(copy->exitCode())));
            }
        }
        QCOMPARE(holders, 1);
    }

    void defaultPlaceIsThisUsersOwn() {
        const SingleInstance::Place place = SingleInstance::defaultPlace();
        QVERIFY(QFileInfo(place.socketName).fileName().startsWith(QStringLiteral("kivu-rfid-bridge-")));
        QCOMPARE(QFileInfo(place.socketName).path(),
                 QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        // The application's id, then the user; every element a valid bus name element.
        QVERIFY2(place.busName.startsWith(QStringLiteral("app.kivu.RFIDBridge.u%1.l").arg(getuid())),
                 qPrintable(place.busName));
        QDBusConnection bus = connection(true, QStringLiteral("default-place"));
        QVERIFY2(bus.registerService(place.busName), qPrintable(bus.lastError().message()));
        bus.unregisterService(place.busName);
        QVERIFY(
            place.socketPlugin.endsWith(QStringLiteral("/" KIVU_SINGLE_INSTANCE_SOCKET_PLUGIN_IN_BUNDLE)));
    }
};

int main(int argc, char** argv) {
    if (argc >= 3 && (std::strcmp(argv[1], "--ask") == 0 || std::strcmp(argv[1], "--take") == 0)) {
        QCoreApplication app(argc, argv);
        SingleInstance copy(placeFor(QString::fromLatin1(argv[2])));
        if (std::strcmp(argv[1], "--ask") == 0)
            return exitFor(copy.askRunningInstanceToReopen(1000));
        const SingleInstance::Answer answer = copy.takePlaceOrHandOver(1000);
        if (answer != SingleInstance::Answer::nobody)
            return exitFor(answer);
        std::printf("holds, %s\n", networkLibraryLoaded() ? "Qt Network loaded" : "no Qt Network");
        std::fflush(stdout);
        QObject::connect(&copy, &SingleInstance::reopenRequested, &app, [] {
            std::printf("reopened\n");
            std::fflush(stdout);
        });
        QTimer::singleShot(argc > 3 ? std::atoi(argv[3]) : 0, &app, &QCoreApplication::quit);
        QCoreApplication::exec();
        return held;
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
