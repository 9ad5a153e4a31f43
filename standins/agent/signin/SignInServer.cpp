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

#include <array>
#include <unistd.h>

namespace {

// Only the user's own connections are kept, so only the user can fill these; when they do, the
// connection silent the longest makes room, so that a new request is always heard.
constexpr int largestConnectionCount = 256;
constexpr int finalPageTimeoutMs = 3000;

// The socket at the other end belongs to the user this agent runs as. Anything else on the
// machine can connect to a loopback port, and the address with its token travels in a browser
// opener's arguments, which every local user can read.
bool isFromOurUser(const QTcpSocket& socket) {
    const auto owner = LoopbackPeer::owner({socket.peerAddress(), socket.peerPort()},
                                           {socket.localAddress(), socket.localPort()});
    return owner && *owner == ::geteuid();
}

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
    , m_server(new QTcpServer(this))
    , m_path('/' + newToken()) {
    connect(m_server, &QTcpServer::newConnection, this, &SignInServer::accept);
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
        if (!isFromOurUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
