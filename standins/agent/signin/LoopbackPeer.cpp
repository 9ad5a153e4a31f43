#include "LoopbackPeer.h"

#include "agent/Descriptor.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackPeer {

namespace {

constexpr qint64 largestTable = 64 * 1024 * 1024;

// Where a netlink message's payload starts, as NLMSG_DATA has it (its macros cast the old way).
constexpr std::size_t netlinkHeaderLength =
    (sizeof(nlmsghdr) + NLMSG_ALIGNTO - 1) & ~std::size_t(NLMSG_ALIGNTO - 1);

template<typename Payload> const Payload* payloadOf(const nlmsghdr* header) {
    if (header->nlmsg_len < netlinkHeaderLength + sizeof(Payload))
        return nullptr;
    return reinterpret_cast<const Payload*>(reinterpret_cast<const char*>(header) + netlinkHeaderLength);
}

// Kernel TCP states (include/net/tcp_states.h) in which a socket has no owner of its own: a
// listener is not a peer, a TIME_WAIT socket belongs to no one any more, and a half-open one
// (TCP_NEW_SYN_RECV) is the listener's.
constexpr int stateTimeWait = 6;
constexpr int stateListen = 10;
constexpr int stateNewSynReceived = 12;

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

// The owner in one row; nothing when the row is not the peer's or its socket has no owner.
// Columns: sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
std::optional<uint> ownerInRow(QByteArrayView line, const Endpoint& theirs, const Endpoint& ours) {
    const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
    if (fields.size() < 8 || !fields[0].endsWith(':'))
        return std::nullopt;
    if (!matches(fields[1], theirs) || !matches(fields[2], ours))
        return std::nullopt;
    bool ok = false;
    const uint state = fields[3].toUInt(&ok, 16);
    if (!ok || state == stateTimeWait || state == stateListen || state == stateNewSynReceived)
        return std::nullopt;
    // Inode 0: no process holds the socket (a FIN_WAIT2 that the kernel keeps for a closed one).
    if (fields.size() > 9 && fields[9] == "0")
        return std::nullopt;
    const uint uid = fields[7].toUInt(&ok);
    return ok ? std::optional<uint>(uid) : std::nullopt;
}

// The port as the tables print it, after the address and its colon: ":A1B2 ".
QByteArray portField(quint16 port) {
    return ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
}

std::optional<QByteArray> readTable(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // The kernel reports these files as empty, so read until the end rather than by size.
    QByteArray table;
    for (;;) {
        const QByteArray chunk = file.read(256 * 1024);
        if (chunk.isEmpty())
            break;
        table += chunk;
        if (table.size() > largestTable)
            return std::nullopt;
    }
    return table;
}

// An address as socket diagnostics carry it: an IPv4 address (or one mapped into IPv6) in the
// first word, an IPv6 address in all four, network byte order.
struct DiagAddress {
    int family = AF_INET;
    std::array<quint32, 4> words{};
};

DiagAddress diagAddress(const QHostAddress& address) {
    DiagAddress result;
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        result.words[0] = qToBigEndian(v4);
        return result;
    }
    result.family = AF_INET6;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    std::memcpy(result.words.data(), v6.c, sizeof v6.c);
    return result;
}

QHostAddress hostAddress(int family, const __be32 words[4]) {
    if (family == AF_INET)
        return QHostAddress(qFromBigEndian(static_cast<quint32>(words[0])));
    quint8 bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    return QHostAddress(bytes);
}

KernelAnswer askOn(int netlink, const Endpoint& local, const Endpoint& remote) {
    const DiagAddress source = diagAddress(local.address);
    const DiagAddress destination = diagAddress(remote.address);
    // One family for both ends: an IPv4 end with an IPv6 one is asked as IPv6, the IPv4 one mapped.
    const int family = source.family == AF_INET && destination.family == AF_INET ? AF_INET : AF_INET6;
    const auto inFamily = [family](const DiagAddress& address) {
        if (family == address.family)
            return address.words;
        return std::array<quint32, 4>{0, 0, qToBigEndian<quint32>(0xffff), address.words[0]};
    };

    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST; // one socket, not a dump of them all
    static std::atomic<quint32> sequence = 0;
    request.header.nlmsg_seq = ++sequence;
    request.body.sdiag_family = static_cast<__u8>(family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    request.body.id.idiag_sport = qToBigEndian(local.port);
    request.body.id.idiag_dport = qToBigEndian(remote.port);
    const auto sourceWords = inFamily(source);
    const auto destinationWords = inFamily(destination);
    std::memcpy(request.body.id.idiag_src, sourceWords.data(), sizeof request.body.id.idiag_src);
    std::memcpy(request.body.id.idiag_dst, destinationWords.data(), sizeof request.body.id.idiag_dst);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent = 0;
    do {
        sent = ::sendto(netlink, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                        sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof request))
        return {};
    // The kernel answers a request for one socket before sendto returns, so nothing is waited
    // for; an answer to an earlier request that came too late for it is passed over.
    alignas(nlmsghdr) std::array<char, 8192> reply{};
    const nlmsghdr* header = nullptr;
    while (!header) {
        const ssize_t received = ::recv(netlink, reply.data(), reply.size(), MSG_DONTWAIT);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < static_cast<ssize_t>(sizeof(nlmsghdr)))
            return {};
        const auto* first = reinterpret_cast<const nlmsghdr*>(reply.data());
        if (first->nlmsg_len < sizeof(nlmsghdr) || first->nlmsg_len > static_cast<std::size_t>(received))
            return {};
        if (first->nlmsg_seq == request.header.nlmsg_seq)
            header = first;
    }
    if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = payloadOf<nlmsgerr>(header);
        if (!error)
            return {};
        // ENOENT is also what a kernel without TCP diagnostics says; the caller tells them apart.
        return {error->error == -ENOENT ? KernelAnswer::Kind::NotFound : KernelAnswer::Kind::Unavailable, 0};
    }
    const auto* found =
        header->nlmsg_type == SOCK_DIAG_BY_FAMILY ? payloadOf<inet_diag_msg>(header) : nullptr;
    if (!found)
        return {};
    // The lookup falls back to a listener on the local end when no connection matches; only the
    // very socket asked for counts.
    const bool same = qFromBigEndian(found->id.idiag_sport) == local.port &&
                      qFromBigEndian(found->id.idiag_dport) == remote.port &&
                      hostAddress(found->idiag_family, found->id.idiag_src)
                          .isEqual(local.address, QHostAddress::TolerantConversion) &&
                      hostAddress(found->idiag_family, found->id.idiag_dst)
                          .isEqual(remote.address, QHostAddress::TolerantConversion);
    if (!same)
        return {KernelAnswer::Kind::NotFound, 0};
    const int state = found->idiag_state;
    if (state == stateTimeWait || state == stateListen || state == stateNewSynReceived ||
        found->idiag_inode == 0)
        return {KernelAnswer::Kind::Ownerless, 0};
    return {KernelAnswer::Kind::Owned, found->idiag_uid};
}

int openDiagnostics() {
    return ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
}

struct Verdict {
    bool answered = false;     // false: the kernel cannot tell, and the tables must be read
    std::optional<uint> owner; // when answered
};

// The peer's owner, from the kernel.
Verdict fromKernel(int netlink, const Connection& connection) {
    const KernelAnswer answer = askOn(netlink, connection.theirs, connection.ours);
    switch (answer.kind) {
    case KernelAnswer::Kind::Owned:
        return {true, answer.uid};
    case KernelAnswer::Kind::Ownerless:
        return {true, std::nullopt};
    case KernelAnswer::Kind::Unavailable:
        return {};
    case KernelAnswer::Kind::NotFound:
        break;
    }
    // Our own listener is there for as long as we accept: a kernel that finds it does answer, so
    // the peer has gone. One that does not find it either cannot look sockets up at all.
    const Endpoint anyone{connection.ours.address.protocol() == QAbstractSocket::IPv6Protocol
                              ? QHostAddress(QHostAddress::AnyIPv6)
                              : QHostAddress(QHostAddress::AnyIPv4),
                          0};
    const KernelAnswer listener = askOn(netlink, connection.ours, anyone);
    if (listener.kind == KernelAnswer::Kind::Owned || listener.kind == KernelAnswer::Kind::Ownerless)
        return {true, std::nullopt};
    return {};
}

} // namespace

std::optional<uint> ownerInTable(const QByteArray& table, const Endpoint& theirs, const Endpoint& ours) {
    // Only the rows whose local port is the peer's can be its socket; the port is found with a
    // plain search, and only those rows are taken apart.
    const QByteArray port = portField(theirs.port);
    for (qsizetype at = table.indexOf(port); at >= 0; at = table.indexOf(port, at + 1)) {
        const qsizetype start = table.lastIndexOf('\n', at) + 1;
        qsizetype end = table.indexOf('\n', at);
        if (end < 0)
            end = table.size();
        if (const auto uid = ownerInRow(QByteArrayView(table).sliced(start, end - start), theirs, ours))
            return uid;
        at = end;
    }
    return std::nullopt;
}

KernelAnswer askKernel(const Endpoint& local, const Endpoint& remote) {
    const Agent::Descriptor netlink(openDiagnostics());
    if (netlink.get() < 0)
        return {};
    return askOn(netlink.get(), local, remote);
}

QList<std::optional<uint>> owners(const QList<Connection>& connections) {
    QList<std::optional<uint>> result(connections.size());
    QList<qsizetype> unanswered;
    const Agent::Descriptor netlink(openDiagnostics());
    for (qsizetype i = 0; i < connections.size(); ++i) {
        const Verdict verdict = netlink.get() >= 0 ? fromKernel(netlink.get(), connections[i]) : Verdict{};
        if (verdict.answered)
            result[i] = verdict.owner;
        else
            unanswered.append(i);
    }
    if (unanswered.isEmpty())
        return result;
    // Read once for all the connections the kernel could not answer for.
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const auto table = readTable(path);
        if (!table)
            continue;
        for (const qsizetype i : unanswered) {
            if (!result[i])
                result[i] = ownerInTable(*table, connections[i].theirs, connections[i].ours);
        }
    }
    return result;
}

std::optional<uint> owner(const Endpoint& theirs, const Endpoint& ours) {
    return owners({{theirs, ours}}).front();
}

} // namespace LoopbackPeer
