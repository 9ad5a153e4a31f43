#include "ui/app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <cstring>

// A second copy is a second process, so the asking side runs this binary again with "--ask".
class TestSingleInstance : public QObject {
    Q_OBJECT

    static QString uniqueName() {
        return QStringLiteral("kivu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    }

    static QProcess* ask(const QString& name) {
        auto* child = new QProcess;
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ask"), name});
        return child;
    }

private Q_SLOTS:
    void secondCopyReachesTheFirst() {
        const QString name = uniqueName();
        SingleInstance first(name);
        QVERIFY(first.listen());
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);
        std::unique_ptr<QProcess> second(ask(name));
        QVERIFY(QTest::qWaitFor([&second] { return second->state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(reopen.count(), 1);
    }

    void nobodyRunning() {
        std::unique_ptr<QProcess> second(ask(uniqueName()));
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 1);
    }

    void leftoverSocketFileIsTakenOver() {
        const QString name = uniqueName();
        const QString path = QDir::tempPath() + QLatin1Char('/') + name;
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        SingleInstance first(name);
        QVERIFY(first.listen());
        std::unique_ptr<QProcess> second(ask(name));
        QVERIFY(QTest::qWaitFor([&second] { return second->state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(second->exitCode(), 0);
    }

    void aBusyCopyKeepsItsPlace() {
        // A copy that accepts the connection but is too busy to answer: the newcomer must not
        // take over, and the place stays the first copy's.
        const QString name = uniqueName();
        QLocalServer busy;
        QVERIFY(busy.listen(name));
        std::unique_ptr<QProcess> second(ask(name));
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 2);
        QVERIFY(busy.isListening());
    }

    void defaultNameIsInThisUsersRuntimeFolder() {
        const QString name = SingleInstance::defaultName();
        QVERIFY(QFileInfo(name).fileName().startsWith(QStringLiteral("kivu-rfid-bridge-")));
        QCOMPARE(QFileInfo(name).path(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--ask") == 0) {
        QCoreApplication app(argc, argv);
        SingleInstance second(QString::fromLocal8Bit(argv[2]));
        switch (second.askRunningInstanceToReopen(1000)) {
        case SingleInstance::Answer::reopened:
            return 0;
        case SingleInstance::Answer::nobody:
            return 1;
        case SingleInstance::Answer::busy:
            return 2;
        }
        return 3;
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
