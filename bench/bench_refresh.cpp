// What one two-second tick costs, whole and in parts: the job probe (the bundle's own launchctl
// against the agent it loaded), the file reads, the strict decoding, and the tick as the window
// lives it, from refresh() to the window having synced and painted whatever changed.
//
// It runs in the world bench/refresh.sh sets up (a private home with a signed-in agent loaded and
// writing its status); started on its own it says so and stops.

#include "agent/Config.h"
#include "agent/LaunchState.h"
#include "agent/Locations.h"
#include "helpers/ProbeOnce.h"
#include "model/BridgeModel.h"
#include "model/LiveServices.h"
#include "platform/Platform.h"
#include "status/BridgeStatus.h"
#include "ui/views/ContentView.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTest>

#include <unistd.h>

class BenchRefresh : public QObject {
    Q_OBJECT

    const QString m_bundle = QStringLiteral(KIVU_BUNDLE_DIR);
    QString m_target;
    QByteArray m_status;

    // Waits for the model's next publication, then lets the window do everything that it posted:
    // layout, and the paint of whatever it marked dirty.
    static void tickWhole(BridgeModel& model) {
        QEventLoop loop;
        const QMetaObject::Connection done =
            connect(&model, &BridgeModel::changed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        model.refresh();
        loop.exec();
        disconnect(done);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase() {
        m_target = QStringLiteral("gui/%1/%2").arg(::getuid()).arg(Agent::label());
        const Agent::LaunchState state = probeOnce(Platform::launchctlPath(m_bundle), m_target);
        if (!state.pid)
            qFatal("no agent is running as %s: run this through bench/refresh.sh", qPrintable(m_target));
        QFile status(Agent::supportDirectory() + QStringLiteral("/status.json"));
        if (!status.open(QIODevice::ReadOnly))
            qFatal("the agent wrote no status.json: run this through bench/refresh.sh");
        m_status = status.readAll();
    }

    void probe() {
        const QString tool = Platform::launchctlPath(m_bundle);
        QBENCHMARK {
            (void)probeOnce(tool, m_target);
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

    // The tick the window lives every two seconds, with the window shown and synced.
    void wholeTick() {
        BridgeModel model(Services::live(m_bundle));
        ContentView view(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        tickWhole(model); // the first refresh builds what the window shows
        QBENCHMARK {
            tickWhole(model);
        }
    }
};

QTEST_MAIN(BenchRefresh)
#include "bench_refresh.moc"
