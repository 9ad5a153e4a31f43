#include "LoopbackPeer.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstring>

namespace LoopbackPeer {

namespace {

constexpr qint64 largestTable = 64 * 1024 * 1024;
constexpr QByteArrayView timeWait = "06";

// The kernel prints an address as the hex of its 32-bit words in the machine's byte order, so
// each word's bytes in memory, in order, are the address's bytes in network order.
std::optional<QHostAddress> address(QByteArrayView hex) {
    if (hex.size() != 8 && hex.size() != 32)
        return std::nullopt;
    std::array<quint8, 16> bytes{};
    for (qsizetype word = 0; word * 8 < hex.size(); ++word) {
        bool ok = false;
        const quint32 value = hex.sliced(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        std::memcpy(bytes.data() + word * 4, &value, 4);
    }
    if (hex.size() == 8)
        return QHostAddress(qFromBigEndian<quint32>(bytes.data()));
    return QHostAddress(bytes.data());
}

// "ADDRESS:PORT", both in hex.
bool matches(QByteArrayView field, const Endpoint& endpoint) {
    const qsizetype colon = field.indexOf(':');
    if (colon < 0)
        return false;
    bool ok = false;
    const uint port = field.sliced(colon + 1).toUInt(&ok, 16);
    if (!ok || port != endpoint.port)
        return false;
    const auto parsed = address(field.first(colon));
    // An IPv4 peer of a dual-stack socket appears as ::ffff:a.b.c.d in the IPv6 table.
    return parsed && parsed->isEqual(endpoint.address, QHostAddress::TolerantConversion);
}

std::optional<QByteArray> readTable(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // The kernel reports these files as empty, so read until the end rather than by size.
    QByteArray table;
    for (;;) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        table += chunk;
        if (table.size() > largestTable)
            return std::nullopt;
    }
    return table;
}

} // namespace

std::optional<uint> ownerInTable(const QByteArray& table, const Endpoint& theirs, const Endpoint& ours) {
    // Columns: sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || !fields[0].endsWith(':') || fields[3] == timeWait)
            continue;
        if (!matches(fields[1], theirs) || !matches(fields[2], ours))
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

std::optional<uint> owner(const Endpoint& theirs, const Endpoint& ours) {
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (const auto table = readTable(path)) {
            if (const auto uid = ownerInTable(*table, theirs, ours))
                return uid;
        }
    }
    return std::nullopt;
}

} // namespace LoopbackPeer
