#include "SingleInstanceSocket.h"

#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <optional>

namespace {

const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");

class LocalSocketInstance final : public SingleInstanceSocket {
public:
    LocalSocketInstance(QString name, std::function<void()> onReopen)
        : m_name(std::move(name))
        , m_onReopen(std::move(onReopen)) {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    const QByteArray line = socket->readLine(64);
                    if (line == reopenRequest) {
                        socket->write("ok\n");
                        socket->flush();
                        m_onReopen();
                    }
                    socket->disconnectFromServer();
                });
            }
        });
    }

    Answer ask(int timeoutMs) override {
        QLocalSocket socket;
        QEventLoop loop;
        QTimer step;
        step.setSingleShot(true);
        std::optional<Answer> answer;
        const auto finish = [&answer, &loop](Answer given) {
            if (!answer) {
                answer = given;
                loop.quit();
            }
        };
        QObject::connect(&socket, &QLocalSocket::connected, &loop, [&socket, &step, timeoutMs] {
            socket.write(reopenRequest);
            step.start(timeoutMs);
        });
        QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&socket, &finish] {
            if (socket.canReadLine())
                finish(socket.readLine(64) == "ok\n" ? Answer::reopened : Answer::busy);
        });
        QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop,
                         [&finish](QLocalSocket::LocalSocketError error) {
                             // Refused or not there: nothing listens. Anything else (a full backlog, a copy
                             // that hangs up without answering) means a copy is there.
                             finish(error == QLocalSocket::ServerNotFoundError ||
                                            error == QLocalSocket::ConnectionRefusedError
                                        ? Answer::nobody
                                        : Answer::busy);
                         });
        // A copy that accepts and never answers is there, just too busy.
        QObject::connect(&step, &QTimer::timeout, &loop, [&finish] { finish(Answer::busy); });
        step.start(timeoutMs);
        socket.connectToServer(m_name);
        if (!answer)
            loop.exec();
        return *answer;
    }

    bool listen() override {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (m_server.listen(m_name))
            return true;
        // A copy that crashed leaves its socket file behind; nobody answered on it, so take it over.
        QLocalServer::removeServer(m_name);
        return m_server.listen(m_name);
    }

    void close() override { m_server.close(); }

private:
    QString m_name;
    std::function<void()> m_onReopen;
    QLocalServer m_server;
};

} // namespace

class LocalSocketPlugin : public QObject, public SingleInstanceSocketPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KivuSingleInstanceSocketPlugin_iid)
    Q_INTERFACES(SingleInstanceSocketPlugin)

public:
    std::unique_ptr<SingleInstanceSocket> create(const QString& name,
                                                 std::function<void()> onReopen) override {
        return std::make_unique<LocalSocketInstance>(name, std::move(onReopen));
    }
};

#include "SingleInstanceSocket.moc"
