#pragma once

#include "HttpRequest.h"
#include "SignInForm.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;
class QTimer;

// The sign-in page, served on 127.0.0.1 only at a path made of a one-time token of 256 random
// bits. Requests for any other path get 404, so only whoever was given the address can reach
// the form, and the form is accepted once: after a good submission the page is gone. Only
// connections from the agent's own user are served; others are reset at once, before anything
// is read from them, so that no other user of the machine can submit the form or hold the page,
// whatever they learned or flood it with, and refusing them stays cheap.
class SignInServer : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        bool ok = false;
        QString error;  // when not ok: why, in words for the person
        QString target; // when ok: what the reader is now connected to
        QString email;
    };
    using SubmitHandler = std::function<Outcome(const Account&)>;

    explicit SignInServer(SubmitHandler onSubmit, QObject* parent = nullptr);

    // Starts listening; port 0 picks a free one. On failure, error says why.
    [[nodiscard]] bool listen(quint16 port, QString* error);

    [[nodiscard]] QString url() const;

Q_SIGNALS:
    // The one accepted submission has been handled and its page delivered (or given up on).
    void finished(const SignInServer::Outcome& outcome);

private:
    struct Connection {
        HttpRequest request;
        QTimer* idle = nullptr;
        quint64 lastActivity = 0; // when it was last heard from, in the order of m_activity
    };

    class Listener;

    void accept();
    void closeQuietest();
    void receive(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& response);
    [[nodiscard]] QByteArray answer(const HttpRequest& request, QTcpSocket* socket);
    [[nodiscard]] QByteArray submit(const HttpRequest& request, QTcpSocket* socket);
    [[nodiscard]] bool isOurs(const HttpRequest& request) const;

    SubmitHandler m_onSubmit;
    Listener* m_server = nullptr;
    QByteArray m_path; // "/" followed by the token
    bool m_used = false;
    QHash<QTcpSocket*, Connection> m_connections;
    quint64 m_activity = 0; // counts accepted connections and arrivals of bytes
};
