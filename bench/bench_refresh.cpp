// What one two-second tick costs: the job probe (a process start), the file reads and the
// strict decoding, measured separately and together against a temporary home and bundle.
#include "agent/Config.h"
#include "agent/LaunchState.h"
#include "helpers/ProbeOnce.h"

#include "agent/Locations.h"
#include "model/BridgeModel.h"
#include "model/LiveServices.h"
#include "status/BridgeStatus.h"
#include <QEventLoop>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "helpers/TestFiles.h"

class BenchRefresh : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_bundle;
    QByteArray m_status;

    static void write(const QString& path, const QByteArray& bytes, bool executable = false) {
        if (!writeTestFile(path, bytes, executable))
            qFatal("cannot write %s", qPrintable(path));
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        m_bundle = m_root.filePath(QStringLiteral("Bench.app"));
        write(Platform::launchctlPath(m_bundle), "#!/bin/sh\nprintf '\\tpid = 4242\\n'\n", true);
        m_status =
            "{\"pid\":4242,\"updated_at\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600) +
            ",\"auth\":\"ok\",\"mode\":\"door\",\"readers\":[\"ACS ACR122U PICC Interface 00 00\"],"
            "\"now\":[{\"label\":\"Org · "
            "Yoga\",\"start\":\"2026-12-16T10:00:00Z\",\"end\":\"2026-12-16T11:30:00Z\"}],"
            "\"last_scan\":{\"at\":1.5,\"ok\":true,\"message\":\"Ada checked in — Org · Yoga\"}}";
        write(Agent::supportDirectory() + QStringLiteral("/status.json"), m_status);
        write(Agent::supportDirectory() + QStringLiteral("/credentials.json"),
              "{\"user_email\":\"ada@example.org\"}");
        write(Agent::supportDirectory() + QStringLiteral("/config.env"),
              "KIVU_SOUND=1\nKIVU_AUTO_UPDATE=1\n");
    }

    void probe() {
        const QString tool = Platform::launchctlPath(m_bundle);
        QBENCHMARK {
            (void)probeOnce(tool, QStringLiteral("gui/0/x"));
        }
    }

    void decodeStatus() {
        QBENCHMARK {
            (void)decodeBridgeStatus(m_status);
        }
    }

    void readConfig() {
        QBENCHMARK {
            (void)Agent::readConfig();
        }
    }

    void wholeRefresh() {
        BridgeModel model(Services::live(m_bundle));
        QEventLoop loop;
        connect(&model, &BridgeModel::changed, &loop, [&loop, &model, count = 0]() mutable {
            if (++count % 6 == 0)
                loop.quit();
        });
        loop.exec(); // the first refresh
        QBENCHMARK {
            model.refresh();
            loop.exec();
        }
    }
};

QTEST_GUILESS_MAIN(BenchRefresh)
#include "bench_refresh.moc"
