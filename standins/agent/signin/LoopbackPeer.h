#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <optional>

// Who is at the other end of a loopback connection: the peer of a connection we accepted is the
// socket whose local end is the peer's address and port and whose remote end is ours, and the
// kernel knows the user that owns it. It is asked for that one socket through its socket
// diagnostics (NETLINK_SOCK_DIAG), which look it up in the same hash table that delivers its
// packets, so the answer costs the same however many sockets the machine has. Where the kernel
// cannot answer, its tables /proc/net/tcp and /proc/net/tcp6 are read instead, once for every
// connection accepted together.
namespace LoopbackPeer {

struct Endpoint {
    QHostAddress address;
    quint16 port = 0;
};

struct Connection {
    Endpoint theirs;
    Endpoint ours;
};

// The owner's uid in the table text (in the format of /proc/net/tcp or /proc/net/tcp6), or
// nothing when no live socket there matches. Sockets that no process holds any more (TIME_WAIT,
// and the ones the table shows without an inode) are skipped: the table shows them as root's.
[[nodiscard]] std::optional<uint> ownerInTable(const QByteArray& table, const Endpoint& theirs,
                                               const Endpoint& ours);

// What the kernel's socket diagnostics say of the socket whose local end is `local` and whose
// remote end is `remote`.
struct KernelAnswer {
    enum class Kind {
        Owned,      // a live socket that a process holds: uid is its owner's
        Ownerless,  // there is such a socket, but no process holds it or it only listens
        NotFound,   // there is no such socket
        Unavailable // the kernel cannot be asked (no socket diagnostics here)
    };
    Kind kind = Kind::Unavailable;
    uint uid = 0;
};
[[nodiscard]] KernelAnswer askKernel(const Endpoint& local, const Endpoint& remote);

// The owners of the peers of these connections, in order; nothing for a peer that is not found
// (it may have gone already) or that no process holds.
[[nodiscard]] QList<std::optional<uint>> owners(const QList<Connection>& connections);

[[nodiscard]] std::optional<uint> owner(const Endpoint& theirs, const Endpoint& ours);

} // namespace LoopbackPeer
