#include "RepaintsOverTheConnection.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
constexpr char variable[] = "QT_XCB_NO_MITSHM";
}

RepaintsOverTheConnection::RepaintsOverTheConnection(bool chosenAlready)
    : m_chosenAlready(chosenAlready) {}

std::shared_ptr<RepaintsOverTheConnection> RepaintsOverTheConnection::choose() {
    auto choice = std::make_shared<RepaintsOverTheConnection>(qEnvironmentVariableIsSet(variable));
    if (!choice->m_chosenAlready)
        qputenv(variable, "1");
    return choice;
}

void RepaintsOverTheConnection::connectionMade() {
    const std::lock_guard lock(m_mutex);
    m_connected = true;
    if (m_readersDone)
        putBack();
}

void RepaintsOverTheConnection::readersDone() {
    const std::lock_guard lock(m_mutex);
    m_readersDone = true;
    // Connected means the application object exists, and the main thread runs its queue once
    // it is done starting; one that ends first leaves the variable to end with the process.
    if (m_connected) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = shared_from_this()] { self->putBack(); },
            Qt::QueuedConnection);
    }
}

void RepaintsOverTheConnection::putBack() const {
    if (!m_chosenAlready)
        qunsetenv(variable);
}
