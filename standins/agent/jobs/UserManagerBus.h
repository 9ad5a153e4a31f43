#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// The user's systemd manager on the session bus, for the agent's commands, which may wait: each
// call is bounded in time and says in words what went wrong.
class UserManagerBus {
public:
    static constexpr int callTimeoutMs = 20000;

    // The session bus, when there is one to connect to.
    [[nodiscard]] static std::optional<UserManagerBus> connect(QString* error);

    // Whether a user manager answers on the bus within the given time.
    [[nodiscard]] bool answers(int timeoutMs) const;

    // A method of the manager; its reply's arguments, or absent with why.
    [[nodiscard]] std::optional<QVariantList> manager(const QString& method, const QVariantList& arguments,
                                                      QString* error) const;

    // One property of a unit, by the unit's name; absent with why.
    [[nodiscard]] std::optional<QVariant> unitProperty(const QString& unit, const char* interface,
                                                       const char* name, QString* error) const;

    // One property of the manager itself; absent with why.
    [[nodiscard]] std::optional<QVariant> managerProperty(const char* name, QString* error) const;

    // Waits until the unit is neither active nor on its way in or out, at most timeoutMs.
    [[nodiscard]] bool waitUntilInactive(const QString& unit, int timeoutMs) const;

private:
    explicit UserManagerBus(QDBusConnection bus)
        : m_bus(std::move(bus)) {}

    QDBusConnection m_bus;
};
