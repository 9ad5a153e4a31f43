// The agent stand-in reading badge taps from the virtual card through pcscd, end to end: the
// reader shows up in status.json, and a tap becomes a last_scan, as the application reads them.

#include "CardProcess.h"
#include "PcscSession.h"

#include "status/BridgeStatus.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

constexpr int statusTimeoutMs = 20000; // a tap usually shows within a second
// Goes into the agent's config.env and into the expected messages, so the two cannot drift apart.
const QString eventName = QStringLiteral("Spring Gala");

// Unix time in seconds with a fraction, to be compared with last_scan->at.
double secondsNow() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The agent run as `run` in a home of its own, signed in, in event mode (so that a check-in does
// not depend on the time of day), with a service that knows two badges. Stopped with the test.
class Agent {
public:
    Agent() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Taken out so that values set in the caller's shell cannot reach the agent.
        for (const char* name :
             {"KIVU_RFID_LABEL", "KIVU_LAUNCHCTL", "PCSCLITE_CSOCK_NAME", "KIVU_AGENT_SIGNIN_PORT"})
            environment.remove(QLatin1String(name));
        // The agent finds its files through HOME, so this keeps it off the real ones.
        // supportFile() builds its paths from the same folder.
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("KIVU_AGENT_STATUS_INTERVAL_MS"), QStringLiteral("200"));
        environment.insert(QStringLiteral("KIVU_AGENT_PCSC_RETRY_MS"), QStringLiteral("100"));
        environment.insert(QStringLiteral("KIVU_AGENT_NO_BROWSER"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral(KIVU_AGENT_EXECUTABLE));
        m_process.setArguments({QStringLiteral("run")});
        m_process.setStandardInputFile(QProcess::nullDevice());
        // Both streams go into one, so log() shows them in the order they came. Reading empties
        // the buffer: a second log() returns only what was printed since the first.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Has to come before start(), as the child takes the modifier along when it is started.
        endWithTheTest(m_process);
    }

    // After a successful stop() nothing is left to do. This is for a failed check, which returns
    // from the test early with the agent still running: SIGTERM first, and SIGKILL if ten seconds
    // were not enough.
    ~Agent() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    [[nodiscard]] bool isValid() const { return m_home.isValid(); }

    [[nodiscard]] QString supportFile(const QString& relative) const {
        return m_home.path() + QStringLiteral("/Library/Application Support/com.kivu.rfid-bridge/") +
               relative;
    }

    bool write(const QString& relative, const QByteArray& content) const {
        const QString path = supportFile(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes under a temporary name and renames on commit(). If the write falls
        // short, commit() is not reached and no partial file appears under the real name.
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
    }

    // Called before start(), so that the agent finds its account, mode and badges on its first
    // look. One badge is listed as plain hex and the other with colons, because the taps below
    // must match both spellings.
    bool prepare() const {
        return write(QStringLiteral("credentials.json"), R"({"user_email": "desk@example.org"})") &&
               write(QStringLiteral("config.env"),
                     "KIVU_MODE=event\nKIVU_EVENT=" + eventName.toUtf8() + "\n") &&
               write(QStringLiteral("service/badges.json"),
                     R"({"04A1B2C3": {"name": "Ada"}, "04:11:22:33:44:55:66": "Grace"})");
    }

    bool start() {
        m_process.start();
        return m_process.waitForStarted(5000);
    }

    // Stricter than the card's isRunning(): a process that is still starting does not count.
    [[nodiscard]] bool isRunning() const { return m_process.state() == QProcess::Running; }

    // The first status.json written by this agent process that passes the application's strict
    // decoder and satisfies accept.
    [[nodiscard]] std::optional<BridgeStatus>
    waitForStatus(const std::function<bool(const BridgeStatus&)>& accept, int timeoutMs = statusTimeoutMs) {
        // Polls the file until a status is accepted or the agent has ended. Stopping in the second
        // case reports a crashed agent at once, with nothing found, instead of after the full
        // twenty seconds.
        std::optional<BridgeStatus> found;
        (void)QTest::qWaitFor(
            [&] {
                QFile file(supportFile(QStringLiteral("status.json")));
                // Normal until the agent has written its first status, so it only means to try
                // again.
                if (!file.open(QIODevice::ReadOnly))
                    return !isRunning();
                const auto status = decodeBridgeStatus(file.readAll());
                // Kept as a copy, since the agent goes on replacing the file while the test looks
                // at the result.
                if (status && status->pid == m_process.processId() && accept(*status))
                    found = status;
                return found.has_value() || !isRunning();
            },
            timeoutMs);
        return found;
    }

    // The agent's log, for failure messages.
    [[nodiscard]] QByteArray log() { return "agent said:\n" + m_process.readAll(); }

    // Unlike the destructor, this is a check: the agent must end by itself on SIGTERM with status
    // 0. One already known to have ended fails it too, as waitForFinished() is then false.
    bool stop() {
        m_process.terminate();
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    // Declared before the process and so destroyed after it: the folder goes only when nothing
    // runs in it any more.
    QTemporaryDir m_home;
    QProcess m_process;
};

bool listsVirtualReader(const BridgeStatus& status) {
    // A status without a reader list counts as not listing it. The lambda is there for the default
    // slot, "00 00", which isVirtualReader could not apply if passed by name.
    return status.readers && std::any_of(status.readers->begin(), status.readers->end(),
                                         [](const QString& name) { return isVirtualReader(name); });
}

QStringList tapArguments(const QString& uid) {
    // The port belongs to the reader in slot "00 00", the same one that initTestCase() looks up
    // and listsVirtualReader() waits for.
    return {QStringLiteral("--uid"), uid, QStringLiteral("--port"), QString::number(firstReaderPort)};
}

} // namespace

class TestPcscAgent : public QObject {
    Q_OBJECT

    std::unique_ptr<PcscSession> m_pcsc;
    // Set once in initTestCase() and used by readerIsEmpty() before each tap.
    QString m_reader;

    // Waits until the reader is empty: a badge already lying there when the agent first sees the
    // reader is, rightly, no tap.
    [[nodiscard]] bool readerIsEmpty() { return m_pcsc->waitForCard(m_reader, false, 15000).has_value(); }

    // Starts the agent and waits until it follows the virtual reader.
    [[nodiscard]] bool startAgent(Agent& agent) {
        // The order matters: the files are written before the process starts, and a step that
        // fails stops the ones after it.
        return agent.isValid() && agent.prepare() && agent.start() && agent.waitForStatus(listsVirtualReader);
    }

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase() skips the whole class, so no test runs without m_pcsc and
        // m_reader.
        if (const auto missing = privatePcscdMissing())
            QSKIP(qPrintable(*missing));
        m_pcsc = std::make_unique<PcscSession>();
        QVERIFY2(m_pcsc->isValid(),
                 qPrintable(QStringLiteral("no PC/SC service although KIVU_PCSCD_RUNNING=1: ") +
                            pcscError(m_pcsc->error())));
        m_reader = m_pcsc->waitForVirtualReader(QStringLiteral("00 00"), 10000).value_or(QString());
        // On failure the message lists the readers that were found instead.
        QVERIFY2(!m_reader.isEmpty(), qPrintable(m_pcsc->readers().join(QStringLiteral(", "))));
    }

    void listsTheVirtualReaders() {
        Agent agent;
        QVERIFY(agent.isValid() && agent.prepare() && agent.start());
        const auto status = agent.waitForStatus(listsVirtualReader);
        QVERIFY2(status, agent.log().constData());
        QVERIFY(status->readers->contains(QStringLiteral("ACS ACR122U PICC Interface 00 00")));
        QVERIFY(status->readers->contains(QStringLiteral("ACS ACR122U PICC Interface 00 01")));
        // No card has been presented in this test, so a scan here could not come from a tap.
        QVERIFY(!status->last_scan);
        QVERIFY2(agent.stop(), agent.log().constData());
    }

    void tapBecomesTheLastScan_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");

        QTest::newRow("known badge, 4-byte UID")
            << QStringLiteral("04A1B2C3") << true << QStringLiteral("Ada checked in — ") + eventName;
        // badges.json lists this one as 04:11:22:33:44:55:66, while the card is given the digits
        // without colons.
        QTest::newRow("known badge, 7-byte UID listed with colons")
            << QStringLiteral("04112233445566") << true << QStringLiteral("Grace checked in — ") + eventName;
        // Not in badges.json, so the scan is reported as failed and the message names the UID
        // itself.
        QTest::newRow("unknown badge")
            << QStringLiteral("DEADBEEF") << false << QStringLiteral("Unknown badge DEADBEEF");
    }

    void tapBecomesTheLastScan() {
        QFETCH(QString, uid);
        QFETCH(bool, ok);
        QFETCH(QString, message);

        // Reader empty, agent following it, and only then the card: in any other order the card
        // could be there before the agent looks, and no scan would come.
        QVERIFY(readerIsEmpty());
        Agent agent;
        QVERIFY2(startAgent(agent), agent.log().constData());
        const double before = secondsNow();
        CardProcess card(tapArguments(uid));
        const auto tapped =
            agent.waitForStatus([](const BridgeStatus& s) { return s.last_scan.has_value(); });
        QVERIFY2(tapped, (agent.log() + card.transcript()).constData());
        QCOMPARE(tapped->last_scan->message, message);
        QCOMPARE(tapped->last_scan->ok, ok);
        // The time must lie between just before the card was started and now, with a second of
        // slack on either side.
        QVERIFY(tapped->last_scan->at >= before - 1 && tapped->last_scan->at <= secondsNow() + 1);
        // The card's own side of the tap: it must report that its UID was read, not only the
        // agent.
        QVERIFY(card.waitForLine(QStringLiteral("uid read"), 5000));
        QVERIFY2(card.remove(), card.transcript().constData());
        QVERIFY2(agent.stop(), agent.log().constData());
    }

    // One badge after another, each lifted before the next: each tap replaces the last.
    void tapsFollowOneAnother() {
        QVERIFY(readerIsEmpty());
        Agent agent;
        QVERIFY2(startAgent(agent), agent.log().constData());

        CardProcess ada(tapArguments(QStringLiteral("04A1B2C3")));
        const auto first = agent.waitForStatus([](const BridgeStatus& s) { return s.last_scan.has_value(); });
        QVERIFY2(first, (agent.log() + ada.transcript()).constData());
        QVERIFY(first->last_scan->ok);
        QVERIFY2(ada.remove(), ada.transcript().constData());
        // The first card has to be gone from the reader before the second is put on it, or the
        // agent would see no new tap.
        QVERIFY(readerIsEmpty());

        CardProcess stranger(tapArguments(QStringLiteral("0A0B0C0D")));
        // The first scan is still in status.json at this point, so a later time is required;
        // asking only for a last_scan would return the first one again.
        const auto second = agent.waitForStatus([&first](const BridgeStatus& s) {
            return s.last_scan && s.last_scan->at > first->last_scan->at;
        });
        QVERIFY2(second, (agent.log() + stranger.transcript()).constData());
        QCOMPARE(second->last_scan->ok, false);
        QCOMPARE(second->last_scan->message, QStringLiteral("Unknown badge 0A0B0C0D"));
        QVERIFY2(stranger.remove(), stranger.transcript().constData());

        // The reader stays listed through it all.
        QVERIFY(listsVirtualReader(*second));
        QVERIFY2(agent.stop(), agent.log().constData());
    }

    // The same badge held up twice by one card program: two check-ins.
    void repeatedTapsCountTwice() {
        QVERIFY(readerIsEmpty());
        Agent agent;
        QVERIFY2(startAgent(agent), agent.log().constData());
        // One process makes both taps, holding the card for 1.5 s and leaving 1.5 s between them,
        // so the second starts about 3 s after the first.
        CardProcess card(tapArguments(QStringLiteral("04A1B2C3")) +
                         QStringList{QStringLiteral("--taps"), QStringLiteral("2"),
                                     QStringLiteral("--hold-ms"), QStringLiteral("1500"),
                                     QStringLiteral("--gap-ms"), QStringLiteral("1500")});
        const auto first = agent.waitForStatus([](const BridgeStatus& s) { return s.last_scan.has_value(); });
        QVERIFY2(first, (agent.log() + card.transcript()).constData());
        // Both taps give the same message, so only the later time tells the second from the first.
        const auto second = agent.waitForStatus([&first](const BridgeStatus& s) {
            return s.last_scan && s.last_scan->at > first->last_scan->at;
        });
        QVERIFY2(second, (agent.log() + card.transcript()).constData());
        QVERIFY(second->last_scan->ok);
        QCOMPARE(second->last_scan->message, QStringLiteral("Ada checked in — ") + eventName);
        // The card ends by itself after its taps, so the test waits for that instead of calling
        // remove().
        QVERIFY(card.waitForExit(15000));
        QVERIFY2(card.exitedCleanly(), card.transcript().constData());
        // Exactly two, one for each tap. The card has ended by now, so no further line can come.
        QCOMPARE(card.lineCount(QStringLiteral("uid read")), 2);
        QVERIFY2(agent.stop(), agent.log().constData());
    }
};

QTEST_GUILESS_MAIN(TestPcscAgent)
#include "tst_pcsc_agent.moc"
