#include "SignInServer.h"

#include "HttpResponse.h"
#include "LoopbackPeer.h"
#include "SignInPage.h"
#include "files/Tunables.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <array>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Only the user's own connections are kept, so only the user can fill these; when they do, the
// connection silent the longest makes room, so that a new request is always heard.
constexpr int largestConnectionCount = 256;
constexpr int finalPageTimeoutMs = 3000;
// Room for a burst of connections that arrive before the agent gets to them: another user's
// connect loop must not fill the queue and have the kernel drop the user's own. The kernel
// holds it to net.core.somaxconn.
constexpr int listenBacklog = 4096;
// Connections taken from the queue before they are screened together; bounds the descriptors
// held at once however fast others connect.
constexpr qsizetype largestScreening = 256;

LoopbackPeer::Endpoint endpointOf(const sockaddr_storage& address) {
    QHostAddress host;
    host.setAddress(reinterpret_cast<const sockaddr*>(&address));
    quint16 port = 0;
    if (address.ss_family == AF_INET)
        port = qFromBigEndian(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
        port = qFromBigEndian(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return {host, port};
}

// Both ends of an accepted connection, as the kernel names them.
std::optional<LoopbackPeer::Connection> endsOf(int fd) {
    sockaddr_storage theirs{};
    sockaddr_storage ours{};
    socklen_t theirLength = sizeof theirs;
    socklen_t ourLength = sizeof ours;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirLength) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &ourLength) != 0)
        return std::nullopt;
    return LoopbackPeer::Connection{endpointOf(theirs), endpointOf(ours)};
}

// Closes at once with a reset: nothing is read from or sent to a refused peer, and no state of
// the connection is kept for the closing handshake.
void refuse(int fd) {
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

} // namespace

// Screens connections before anything else is done with them: they are taken from the queue,
// then checked together once the queue is empty, so that another user's flood costs a lookup per
// connection and nothing more (no socket object, no notifier). Only the user's own become
// pending connections of the server.
class SignInServer::Listener : public QTcpServer {
public:
    explicit Listener(QObject* parent)
        : QTcpServer(parent) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        m_arrived.append(static_cast<int>(descriptor));
        if (m_arrived.size() >= largestScreening)
            screen();
        else if (m_arrived.size() == 1)
            QTimer::singleShot(0, this, [this] { screen(); });
    }

private:
    void screen() {
        const QList<int> arrived = std::exchange(m_arrived, {});
        QList<int> descriptors;
        QList<LoopbackPeer::Connection> connections;
        for (const int fd : arrived) {
            if (const auto ends = endsOf(fd)) {
                descriptors.append(fd);
                connections.append(*ends);
            } else {
                refuse(fd); // gone before it could be looked at
            }
        }
        const QList<std::optional<uint>> owners = LoopbackPeer::owners(connections);
        for (qsizetype i = 0; i < descriptors.size(); ++i) {
            if (owners[i] != ::geteuid()) {
                refuse(descriptors[i]);
                continue;
            }
            auto* socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(descriptors[i])) {
                refuse(descriptors[i]);
                delete socket;
                continue;
            }
            addPendingConnection(socket);
        }
    }

    QList<int> m_arrived;
};

namespace {

QByteArray newToken() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex();
}

// Compares in a time that does not depend on where the texts first differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

SignInServer::SignInServer(SubmitHandler onSubmit, QObject* parent)
    : QObject(parent)
    , m_onSubmit(std::move(onSubmit))
    , m_server(new Listener(this))
    , m_path('/' + newToken()) {
    m_server->setListenBacklogSize(listenBacklog);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &SignInServer::accept);
}

bool SignInServer::listen(quint16 port, QString* error) {
    if (m_server->listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error =
            QStringLiteral("Couldn't open the sign-in page on 127.0.0.1: %1").arg(m_server->errorString());
    return false;
}

QString SignInServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(m_server->serverPort())
        .arg(QString::fromLatin1(m_path));
}

void SignInServer::accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_connections.size() >= largestConnectionCount)
            closeQuietest();
        // Bounds what the socket buffers before we read it; the request itself is bounded too.
        socket->setReadBufferSize(HttpRequest::largestHead + HttpRequest::largestBody);
        // A browser sends its request at once; a connection that stays silent is closed.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(Tunables::signInIdleTimeout());
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        idle->start();
        m_connections.insert(socket, Connection{HttpRequest(), idle, ++m_activity});
        connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
    }
}

void SignInServer::closeQuietest() {
    auto quietest = m_connections.end();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (quietest == m_connections.end() || it->lastActivity < quietest->lastActivity)
            quietest = it;
    }
    if (quietest != m_connections.end()) {
        QTcpSocket* socket = quietest.key();
        m_connections.erase(quietest);
        socket->abort();
        socket->deleteLater();
    }
}

void SignInServer::receive(QTcpSocket* socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->idle->start(); // heard from: the silence starts anew
    it->lastActivity = ++m_activity;
    HttpRequest& request = it->request;
    if (request.state() != HttpRequest::State::Incomplete) {
        socket->readAll(); // already answered; whatever else arrives is dropped
        return;
    }
    switch (request.feed(socket->read(HttpRequest::largestHead + HttpRequest::largestBody))) {
    case HttpRequest::State::Incomplete:
        if (socket->bytesAvailable() > 0)
            QTimer::singleShot(0, socket, [this, socket] { receive(socket); });
        return;
    case HttpRequest::State::Failed:
        respond(socket, HttpResponse::text(request.failureStatus(),
                                           HttpResponse::reasonPhrase(request.failureStatus())));
        return;
    case HttpRequest::State::Complete:
        respond(socket, answer(request, socket));
        return;
    }
}

void SignInServer::respond(QTcpSocket* socket, const QByteArray& response) {
    socket->write(response);
    socket->disconnectFromHost(); // sends what is queued, then closes
}

bool SignInServer::isOurs(const HttpRequest& request) const {
    if (!sameBytes(request.path(), m_path))
        return false;
    // A browser sends the name it connected to; anything else means a page on another site
    // rebound its own name to this address.
    if (!request.hasHeader("host"))
        return true;
    const QByteArray port = QByteArray::number(m_server->serverPort());
    const QByteArray host = request.header("host").toLower();
    return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

QByteArray SignInServer::answer(const HttpRequest& request, QTcpSocket* socket) {
    if (!isOurs(request) || m_used)
        return HttpResponse::text(404, "Not Found");
    if (request.method() == "GET")
        return HttpResponse::html(200, SignInPage::form(m_path));
    if (request.method() == "POST")
        return submit(request, socket);
    return HttpResponse::build(405, "text/plain; charset=utf-8", "Method Not Allowed",
                               "Allow: GET, POST\r\n");
}

QByteArray SignInServer::submit(const HttpRequest& request, QTcpSocket* socket) {
    const QByteArray type = request.header("content-type").split(';').front().trimmed().toLower();
    if (type != "application/x-www-form-urlencoded")
        return HttpResponse::text(415, "Unsupported Media Type");
    const auto fields = SignInForm::parse(request.body());
    if (!fields)
        return HttpResponse::html(400,
                                  SignInPage::form(m_path, {}, QStringLiteral("The form arrived damaged.")));
    const auto checked = SignInForm::validate(*fields);
    if (const auto* problem = std::get_if<QString>(&checked))
        return HttpResponse::html(400, SignInPage::form(m_path, *fields, *problem));

    m_used = true;
    m_server->close();
    const Outcome outcome = m_onSubmit(std::get<Account>(checked));

    // Report once the page is on its way, or after a short while if the browser went away.
    auto* done = new QTimer(this);
    done->setSingleShot(true);
    connect(done, &QTimer::timeout, this, [this, outcome, done] {
        done->deleteLater();
        Q_EMIT finished(outcome);
    });
    connect(socket, &QTcpSocket::disconnected, done, [done] { done->start(0); });
    done->start(finalPageTimeoutMs);

    if (outcome.ok)
        return HttpResponse::html(200, SignInPage::connected(outcome.target, outcome.email));
    return HttpResponse::html(503, SignInPage::failed(outcome.error));
}
