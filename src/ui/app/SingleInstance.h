#pragma once

#include "SingleInstanceSocket.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

// One running copy per user and label. A second start asks the first to bring its window back
// (what clicking the Dock icon does on a Mac) and then ends.
//
// The place is a well-known name on the session bus, which the bus gives to one copy alone and
// takes back when that copy ends; the request is the desktop's own "activate this application"
// call. Without a session bus, the place is a local socket served by a plug-in, so that Qt
// Network is loaded only then.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    using Answer = SingleInstanceSocket::Answer;

    struct Place {
        QString busName;      // the well-known name on the session bus
        QString socketName;   // without a bus: a socket path, or a plain name in the temporary folder
        QString socketPlugin; // the plug-in that serves the socket
    };

    // `bus` is the session bus, or a connection that is not connected when there is none.
    SingleInstance(Place place, const QDBusConnection& bus, QObject* parent = nullptr);
    explicit SingleInstance(Place place, QObject* parent = nullptr); // on the session bus

    // A name derived from the application's id, the user and the agent label; a socket in this
    // user's own runtime folder; the plug-in in this program's bundle.
    [[nodiscard]] static Place defaultPlace();

    // Takes the place, or hands over to the copy that holds it: `nobody` means this copy goes on
    // (holding the place when it could be had); `reopened` and `busy` that another copy keeps it
    // and this one ends. It waits, at most timeoutMs for each step, only for the bus or the
    // running copy, and only in a copy that has no window yet.
    [[nodiscard]] Answer takePlaceOrHandOver(int timeoutMs = 5000);

    [[nodiscard]] Answer askRunningInstanceToReopen(int timeoutMs = 5000);
    // Starts answering requests from later copies. False when the place cannot be taken.
    bool listen(int timeoutMs = 5000);
    // Gives the place up, for a copy that is about to hand over to another.
    void close();

    [[nodiscard]] bool usesBus() const { return m_bus.isConnected(); }

Q_SIGNALS:
    void reopenRequested();

private:
    enum class Claim { taken, heldByAnother, failed };
    [[nodiscard]] Claim claimName(int timeoutMs);
    [[nodiscard]] SingleInstanceSocket* socket();

    Place m_place;
    QDBusConnection m_bus;
    QObject* m_application = nullptr; // what the bus calls, while this copy holds the name
    std::unique_ptr<SingleInstanceSocket> m_socket;
};
