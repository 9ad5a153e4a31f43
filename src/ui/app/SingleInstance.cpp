#include "SingleInstance.h"

#include "agent/Locations.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {
const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name)) {
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine(64);
                if (line == reopenRequest) {
                    socket->write("ok\n");
                    socket->flush();
                    Q_EMIT reopenRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

QString SingleInstance::defaultName() {
    // The label may hold any characters; a hash keeps the socket name short and safe. The
    // runtime folder belongs to this user alone, so nobody else can take the name first.
    const QByteArray label =
        QCryptographicHash::hash(Agent::label().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name =
        QStringLiteral("kivu-rfid-bridge-%1-%2").arg(getuid()).arg(QString::fromLatin1(label));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : runtime + QLatin1Char('/') + name;
}

SingleInstance::Answer SingleInstance::askRunningInstanceToReopen(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) {
        // Refused or not there: nothing listens. Anything else (a full backlog, a slow start)
        // means a copy is there.
        const auto error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? Answer::nobody
                   : Answer::busy;
    }
    socket.write(reopenRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return Answer::busy;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return Answer::busy;
    }
    return socket.readLine(64) == "ok\n" ? Answer::reopened : Answer::busy;
}

void SingleInstance::close() {
    m_server.close();
}

bool SingleInstance::listen() {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_name))
        return true;
    // A copy that crashed leaves its socket file behind; nobody answered on it, so take it over.
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}
