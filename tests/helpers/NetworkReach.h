#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QTcpSocket>

// Whether a port of this machine can be reached from its network: tried from here, on each of the
// machine's own addresses that are not loopback.

// This machine's addresses beyond loopback. Link-local IPv6 ones are left out: reaching them needs
// an interface scope, and they are no more reachable than the others.
inline QList<QHostAddress> nonLoopbackAddresses() {
    QList<QHostAddress> found;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && !address.isLinkLocal())
            found.append(address);
    }
    return found;
}

// Whether a TCP connection to the address and port is accepted; closed again at once.
inline bool acceptsConnections(const QHostAddress& address, quint16 port, int timeoutMs = 3000) {
    QTcpSocket socket;
    socket.connectToHost(address, port);
    const bool connected = socket.waitForConnected(timeoutMs);
    socket.abort();
    return connected;
}
