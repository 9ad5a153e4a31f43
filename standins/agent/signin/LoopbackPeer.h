#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <optional>

// Who is at the other end of a loopback connection. The kernel lists every TCP socket of the
// machine, with the user that owns it, in /proc/net/tcp and /proc/net/tcp6; the peer of a
// connection we accepted is the socket whose local end is the peer's address and port and whose
// remote end is ours.
namespace LoopbackPeer {

struct Endpoint {
    QHostAddress address;
    quint16 port = 0;
};

// The owner's uid in the table text (in the format of /proc/net/tcp or /proc/net/tcp6), or
// nothing when no live socket there matches. Sockets in TIME_WAIT are skipped: they belong to no
// one any more and the table shows them as root's.
[[nodiscard]] std::optional<uint> ownerInTable(const QByteArray& table, const Endpoint& theirs,
                                               const Endpoint& ours);

// The owner's uid from the kernel's tables, or nothing when the peer is not found (it may have
// gone already).
[[nodiscard]] std::optional<uint> owner(const Endpoint& theirs, const Endpoint& ours);

} // namespace LoopbackPeer
