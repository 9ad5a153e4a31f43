#include "AgentHarness.h"

#include "helpers/NetworkReach.h"

#include "status/BridgeStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <winscard.h>

// The bridge against a real PC/SC service: a private pcscd whose only readers are virtual ones
// (vpcd), and a card simulated here that answers the reader's "get UID" command. Skipped where
// that cannot be staged: not root, the packages missing, or a pcscd already running (there can
// only be one per machine).
namespace {

const QString pcscdProgram = QStringLiteral("/usr/sbin/pcscd");
const QString vpcdDriver = QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so");
const QString pcscdSocket = QStringLiteral("/run/pcscd/pcscd.comm");
const QString pcscdPidFile = QStringLiteral("/run/pcscd/pcscd.pid");
constexpr quint16 firstReaderPort = 0x8C7B; // the reader named "… 00 00"

// A contactless card on a vpcd reader: present while connected to the reader's port. It speaks
// vpcd's framing: a two-byte big-endian length, then a one-byte control code or an APDU.
class VirtualCard : public QObject {
public:
    explicit VirtualCard(QByteArray uid)
        : m_uid(std::move(uid)) {
        connect(&m_socket, &QTcpSocket::readyRead, this, &VirtualCard::answer);
    }

    bool insert(quint16 port) {
        return QTest::qWaitFor(
            [&] {
                if (m_socket.state() == QAbstractSocket::ConnectedState)
                    return true;
                m_socket.abort();
                m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
                return m_socket.waitForConnected(200);
            },
            10000);
    }

    void remove() { m_socket.disconnectFromHost(); }

private:
    void send(const QByteArray& payload) {
        const auto size = static_cast<quint16>(payload.size());
        QByteArray frame;
        frame.append(static_cast<char>(size >> 8)).append(static_cast<char>(size & 0xFF)).append(payload);
        m_socket.write(frame);
    }

    void answer() {
        m_buffer += m_socket.readAll();
        while (m_buffer.size() >= 2) {
            const int size =
                (static_cast<unsigned char>(m_buffer[0]) << 8) | static_cast<unsigned char>(m_buffer[1]);
            if (m_buffer.size() < 2 + size)
                return;
            const QByteArray message = m_buffer.mid(2, size);
            m_buffer.remove(0, 2 + size);
            if (message.size() == 1) {
                if (message[0] == 4) // send the ATR; 0 off, 1 on and 2 reset need no answer
                    send(QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A"));
            } else if (message == QByteArray::fromHex("FFCA000000")) {
                send(m_uid + QByteArray::fromHex("9000"));
            } else {
                send(QByteArray::fromHex("6A81"));
            }
        }
    }

    QByteArray m_uid;
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// pcscd in the foreground with a configuration folder of our own; stopped by its pid.
class Pcscd {
public:
    explicit Pcscd(const QString& folder)
        : m_config(folder) {
        QDir().mkpath(m_config);
        QFile reader(m_config + QStringLiteral("/vpcd"));
        if (reader.open(QIODevice::WriteOnly))
            reader.write("FRIENDLYNAME \"ACS ACR122U PICC Interface\"\n"
                         "DEVICENAME /dev/null:0x8C7B\n"
                         "LIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\n"
                         "CHANNELID 0x8C7B\n");
    }
    ~Pcscd() { stop(); }

    // As scripts/pcscd.sh runs it: with vpcd's card ports kept on loopback.
    bool start() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KIVU_VPCD_LOOPBACK));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(pcscdProgram);
        m_process.setArguments({QStringLiteral("--foreground"), QStringLiteral("--config"), m_config});
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        return m_process.waitForStarted(5000) &&
               QTest::qWaitFor([] { return QFileInfo::exists(pcscdSocket); }, 5000);
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }

private:
    QString m_config;
    QProcess m_process;
};

// A pcscd that was killed leaves its socket and pid file behind; a new one clears them. Only a
// pid file that names a living process means another pcscd is in charge.
bool pcscdIsRunning() {
    QFile file(pcscdPidFile);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(pcscdSocket);
    bool ok = false;
    // pcscd ends the number with a line feed and a NUL.
    const pid_t pid = static_cast<pid_t>(file.readAll().split('\n').front().trimmed().toLongLong(&ok));
    return ok && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Whether pcscd itself reports a card on the first reader, asked as any client would.
bool pcscdSeesACard() {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCARD_READERSTATE state{};
    state.szReader = "ACS ACR122U PICC Interface 00 00";
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const LONG result = SCardGetStatusChange(context, 0, &state, 1);
    SCardReleaseContext(context);
    return result == SCARD_S_SUCCESS && (state.dwEventState & SCARD_STATE_PRESENT) != 0;
}

std::optional<BridgeStatus> waitForStatus(const AgentSandbox& sandbox,
                                          const std::function<bool(const BridgeStatus&)>& accept,
                                          int timeoutMs = 15000) {
    std::optional<BridgeStatus> found;
    (void)QTest::qWaitFor(
        [&] {
            const auto status = decodeBridgeStatus(sandbox.readSupportFile(QStringLiteral("status.json")));
            if (status && accept(*status))
                found = status;
            return found.has_value();
        },
        timeoutMs);
    return found;
}

bool hasReader(const BridgeStatus& s) {
    return s.readers && !s.readers->isEmpty() && s.readers->front().contains(QLatin1String("ACR122U"));
}

bool noReader(const BridgeStatus& s) {
    return s.readers && s.readers->isEmpty();
}

std::function<bool(const BridgeStatus&)> tapReads(const QString& message) {
    return [message](const BridgeStatus& s) {
        return s.last_scan && s.last_scan->message == message;
    };
}

} // namespace

class TestAgentReader : public QObject {
    Q_OBJECT

    QString m_skipReason;

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0)
            m_skipReason = QStringLiteral("pcscd needs root");
        else if (!QFileInfo(pcscdProgram).isExecutable() || !QFileInfo::exists(vpcdDriver))
            m_skipReason = QStringLiteral("pcscd or the vpcd driver is not installed");
        else if (pcscdIsRunning())
            m_skipReason = QStringLiteral("another pcscd is running");
    }

    void init() {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
    }

    // The bridge starts before the service, follows it as it comes and goes, and reads each card
    // presence once.
    void followsReadersAndCards() {
        AgentSandbox sandbox;
        sandbox.environment().remove(QStringLiteral("PCSCLITE_CSOCK_NAME"));
        QVERIFY(
            sandbox.writeSupportFile(QStringLiteral("credentials.json"), R"({"user_email": "desk@b.c"})"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/badges.json"),
                                         R"({"04A1B2C3": {"name": "Ada"}})"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"),
                                         QStringLiteral(R"([{"label": "Yoga", "start": "%1", "end": "%2"}])")
                                             .arg(isoFromNow(-60), isoFromNow(3600))
                                             .toUtf8()));
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        QVERIFY(waitForStatus(sandbox, noReader));

        Pcscd pcscd(sandbox.home() + QStringLiteral("/pcscd"));
        QVERIFY(pcscd.start());
        const auto connected = waitForStatus(sandbox, hasReader);
        QVERIFY2(connected, "the reader never showed up");
        QCOMPARE(connected->readers->front(), QStringLiteral("ACS ACR122U PICC Interface 00 00"));

        VirtualCard ada(QByteArray::fromHex("04A1B2C3"));
        QVERIFY(ada.insert(firstReaderPort));
        const auto checkedIn = waitForStatus(sandbox, tapReads(QStringLiteral("Ada checked in — Yoga")));
        QVERIFY(checkedIn);
        QVERIFY(checkedIn->last_scan->ok);

        // While the card stays, several more writes come and none is a new tap.
        const double tapAt = checkedIn->last_scan->at;
        const double later = secondsNow() + 1.0;
        const auto afterwards =
            waitForStatus(sandbox, [later](const BridgeStatus& s) { return s.updated_at > later; });
        QVERIFY(afterwards);
        QCOMPARE(afterwards->last_scan->at, tapAt);

        ada.remove();
        VirtualCard stranger(QByteArray::fromHex("DEADBEEF"));
        QVERIFY(stranger.insert(firstReaderPort));
        QVERIFY(waitForStatus(sandbox, tapReads(QStringLiteral("Unknown badge DEADBEEF"))));
        stranger.remove();

        pcscd.stop();
        QVERIFY2(waitForStatus(sandbox, noReader), "readers stayed after pcscd stopped");
        QVERIFY(pcscd.start());
        QVERIFY2(waitForStatus(sandbox, hasReader), "the reader did not come back with pcscd");
        QCOMPARE(agent->state(), QProcess::Running);
        pcscd.stop();
    }

    // No peer on the network can put a card on this pcscd's reader.
    void readerPortsStayOnLoopback() {
        AgentSandbox sandbox;
        Pcscd pcscd(sandbox.home() + QStringLiteral("/pcscd"));
        QVERIFY(pcscd.start());
        QVERIFY(QTest::qWaitFor([] { return acceptsConnections(QHostAddress::LocalHost, firstReaderPort); },
                                5000));
        const QList<QHostAddress> addresses = nonLoopbackAddresses();
        if (addresses.isEmpty())
            QSKIP("this machine has no address beyond loopback to try");
        for (const QHostAddress& address : addresses)
            QVERIFY2(!acceptsConnections(address, firstReaderPort), qPrintable(address.toString()));
        pcscd.stop();
    }

    // A badge lying on the reader when the bridge first sees it is no tap; lifting it and
    // putting it back is.
    void cardAlreadyOnTheReaderIsNoTap() {
        AgentSandbox sandbox;
        sandbox.environment().remove(QStringLiteral("PCSCLITE_CSOCK_NAME"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), "KIVU_MODE=keyboard\n"));
        Pcscd pcscd(sandbox.home() + QStringLiteral("/pcscd"));
        QVERIFY(pcscd.start());
        VirtualCard card(QByteArray::fromHex("0102030405060708"));
        QVERIFY(card.insert(firstReaderPort));
        QVERIFY(QTest::qWaitFor([] { return pcscdSeesACard(); }, 10000));
        sandbox.start({QStringLiteral("run")});
        const auto seen = waitForStatus(sandbox, hasReader);
        QVERIFY(seen);
        const double later = secondsNow() + 1.0;
        const auto afterwards =
            waitForStatus(sandbox, [later](const BridgeStatus& s) { return s.updated_at > later; });
        QVERIFY(afterwards);
        QVERIFY(!afterwards->last_scan);

        card.remove();
        VirtualCard again(QByteArray::fromHex("0102030405060708"));
        QVERIFY(again.insert(firstReaderPort));
        QVERIFY(waitForStatus(sandbox, tapReads(QStringLiteral("Typed 0102030405060708"))));
        again.remove();

        const auto selftest = [&sandbox] {
            sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"), QStringLiteral("/bin/true"));
            return sandbox.run({QStringLiteral("selftest")});
        }();
        QCOMPARE(selftest.exitCode, 0);
        QVERIFY2(selftest.out.contains("readers: ACS ACR122U PICC Interface 00 00"),
                 selftest.out.constData());
        pcscd.stop();
    }
};

QTEST_GUILESS_MAIN(TestAgentReader)
#include "tst_agent_reader.moc"
