// Keeps the ports that vpcd, the virtual reader driver inside pcscd, opens for its cards on the
// loopback interface. vpcd listens on every interface and has no setting for the address (its
// other mode, connecting out to a card, makes Debian 12's pcscd abort while no card listens), so
// a peer on the machine's network could put cards on the reader and present badge taps. Preloaded
// into the private pcscd only (LD_PRELOAD), it turns a bind to the unspecified address into a bind
// to loopback and passes every other bind through unchanged. Plain C interfaces, no C++ library.

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using BindFunction = int (*)(int, const sockaddr*, socklen_t);

BindFunction realBind = nullptr;

__attribute__((constructor)) void findRealBind() {
    realBind = reinterpret_cast<BindFunction>(dlsym(RTLD_NEXT, "bind"));
}

} // namespace

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
    if (!realBind) {
        errno = ENOSYS;
        return -1;
    }
    if (address && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in narrowed{};
        std::memcpy(&narrowed, address, sizeof narrowed);
        if (narrowed.sin_addr.s_addr == htonl(INADDR_ANY))
            narrowed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return realBind(fd, reinterpret_cast<const sockaddr*>(&narrowed), sizeof narrowed);
    }
    if (address && address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 narrowed{};
        std::memcpy(&narrowed, address, sizeof narrowed);
        if (IN6_IS_ADDR_UNSPECIFIED(&narrowed.sin6_addr))
            narrowed.sin6_addr = in6addr_loopback;
        return realBind(fd, reinterpret_cast<const sockaddr*>(&narrowed), sizeof narrowed);
    }
    return realBind(fd, address, length);
}
