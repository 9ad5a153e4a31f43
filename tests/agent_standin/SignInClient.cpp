/*
 * Talks to a running agent from the test's side, reading JSON lines from its output and sending
 * raw HTTP/1.1 over a socket to 127.0.0.1. startSignIn() yields the address, get() or post()
 * builds the request bytes, and exchange() sends them. Waits run through QTest::qWaitFor, which
 * keeps events flowing so that process and socket advance.
 */
#include "SignInClient.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

std::optional<QJsonObject> nextJsonLine(QProcess* process, int timeoutMs) {
    std::optional<QJsonObject> line;
    (void)QTest::qWaitFor(
        [&] {
            while (!line && process->canReadLine()) {
                const QJsonDocument document = QJsonDocument::fromJson(process->readLine());
                if (document.isObject())
                    line = document.object();
            }
            // An ended process stops the wait early, after the loop above has taken its buffered
            // lines.
            return line.has_value() || process->state() == QProcess::NotRunning;
        },
        timeoutMs);
    return line;
}

Response exchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray received;
    (void)QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    Response response;
    // With no blank line, all that arrived is head and body stays empty.
    response.head = received.first(end < 0 ? received.size() : end);
    response.body = end < 0 ? QByteArray() : received.sliced(end + 4);
    const QList<QByteArray> statusLine = response.head.split('\r').front().split(' ');
    // "HTTP/1.1 200 OK" gives 200; an empty reply gives 0.
    response.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    return response;
}

QByteArray get(const QString& path, quint16 port, const QByteArray& host) {
    return "GET " + path.toUtf8() +
           " HTTP/1.1\r\nHost: " + (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) +
           "\r\n\r\n";
}

QByteArray post(const QString& path, quint16 port, const QByteArray& body, const QByteArray& type) {
    return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

SignIn startSignIn(AgentSandbox& sandbox) {
    SignIn signIn;
    signIn.process = sandbox.start({QStringLiteral("signin"), QStringLiteral("--json")});
    const auto line = nextJsonLine(signIn.process);
    // With no line the URL stays empty, and port() turns QUrl's -1 into 65535.
    if (line)
        signIn.url = QUrl(line->value(QLatin1String("url")).toString());
    return signIn;
}
