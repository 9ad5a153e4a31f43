#include "PcscSession.h"

#include "helpers/NetworkReach.h"

#include <QTest>

// The private pcscd's virtual reader takes cards only from this machine: vpcd's card ports
// accept connections on loopback and on no other address, so no peer on the network can put a
// card on the reader and present badge taps.
class TestPcscPorts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (const auto missing = privatePcscdMissing())
            QSKIP(qPrintable(*missing));
    }

    void cardPortsOnLoopbackOnly_data() {
        QTest::addColumn<quint16>("port");
        QTest::newRow("first reader") << firstReaderPort;
        QTest::newRow("second reader") << secondReaderPort;
    }

    void cardPortsOnLoopbackOnly() {
        QFETCH(quint16, port);
        // A card knocks on the port from here; the reader drops it again when it closes.
        QVERIFY2(acceptsConnections(QHostAddress::LocalHost, port), "vpcd does not listen on 127.0.0.1");
        const QList<QHostAddress> addresses = nonLoopbackAddresses();
        if (addresses.isEmpty())
            QSKIP("this machine has no address beyond loopback to try");
        for (const QHostAddress& address : addresses)
            QVERIFY2(!acceptsConnections(address, port), qPrintable(address.toString()));
    }
};

QTEST_GUILESS_MAIN(TestPcscPorts)
#include "tst_pcsc_ports.moc"
