/*
 * Connects the card to the reader's port on the loopback address and answers the reader until the
 * hold is over, a stop is asked for or the connection ends. SIGTERM and SIGINT become a byte in a
 * pipe, and the waits in connect, serve and stopRequestedWithin poll its read end, so a stop cuts
 * them short. StopSignals::install has to run first, as it makes that descriptor; connect must
 * succeed before serve. The socket stays open when serve returns, until close, another connect or
 * the destructor.
 */
#include "ReaderLink.h"

#include "VpcdFrames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace StopSignals {

namespace {

// A signal handler gets no argument of its own, so the pipe end it writes to has to be static.
int writeEnd = -1;

void onStopSignal(int) {
    // write may change errno while the interrupted code is about to read it.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a stop request; nothing is lost by dropping this one.
    if (::write(writeEnd, &byte, 1) < 0) {
    }
    errno = savedErrno;
}

} // namespace

int install() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    // Set before the handlers are installed; a signal arriving earlier would be written to
    // descriptor -1 and lost.
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A reader that vanishes mid-answer must not kill the card: send() reports it instead.
    ::signal(SIGPIPE, SIG_IGN);
    return ends[0];
}

} // namespace StopSignals

namespace {

int pollTimeout(std::optional<Clock::time_point> deadline) {
    if (!deadline)
        return -1;
    const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

bool stopPending(const pollfd& stop) {
    return (stop.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::string describe(int error) {
    return std::strerror(error);
}

} // namespace

// Polls at least once, so a stop already pending is noticed even with a duration of 0. The byte is
// not read from the pipe, so later checks see the same stop again.
bool stopRequestedWithin(int stopFd, milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    while (true) {
        pollfd stop{stopFd, POLLIN, 0};
        const int result = ::poll(&stop, 1, pollTimeout(deadline));
        if (result > 0 && stopPending(stop))
            return true;
        if (Clock::now() >= deadline)
            return false;
    }
}

ReaderLink::ReaderLink(std::uint16_t port, int stopFd)
    : m_port(port)
    , m_stopFd(stopFd) {}

ReaderLink::~ReaderLink() {
    close();
}

void ReaderLink::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

ReaderLink::Reached ReaderLink::connect(milliseconds wait, const std::function<void(std::string_view)>& say) {
    close();
    const auto deadline = Clock::now() + wait;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // vpcd listens on every address; stay local
    bool waiting = false;
    while (true) {
        // Each attempt gets a new socket, because one whose connect failed cannot be relied on for
        // another try.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0) {
            m_error = describe(errno);
            return Reached::Unreachable;
        }
        int error = 0;
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            error = 0;
        } else if (errno != EINPROGRESS) {
            error = errno;
        } else {
            std::array<pollfd, 2> fds{pollfd{m_fd, POLLOUT, 0}, pollfd{m_stopFd, POLLIN, 0}};
            const int ready = ::poll(fds.data(), fds.size(), pollTimeout(deadline));
            if (ready > 0 && stopPending(fds[1])) {
                close();
                return Reached::Stopped;
            }
            // Being writable only means that the attempt has ended; SO_ERROR tells whether it
            // succeeded or, for example, was refused.
            socklen_t size = sizeof error;
            if (ready <= 0)
                error = ETIMEDOUT;
            else if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
        if (error == 0) {
            // Answers are small and vpcd waits for each one: send them at once.
            const int on = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
            // The socket is blocking again by now, so send in sendAll waits for room instead of
            // failing with EAGAIN.
            return Reached::Connected;
        }
        close();
        m_error = describe(error);
        // Nothing listens yet: pcscd has not loaded the driver, or is restarting.
        if (Clock::now() >= deadline)
            return Reached::Unreachable;
        if (!waiting) {
            waiting = true;
            say("waiting");
        }
        // With 20 ms left the pause is 20 ms rather than 50, followed by one last attempt near the
        // deadline.
        const auto pause = std::min<Clock::duration>(milliseconds(50), deadline - Clock::now());
        if (stopRequestedWithin(m_stopFd, std::chrono::ceil<milliseconds>(pause)))
            return Reached::Stopped;
    }
}

// send may take only part of the bytes: if it takes 10 of 22, the next round offers the remaining
// 12.
bool ReaderLink::sendAll(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            m_error = describe(errno);
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

ReaderLink::Ended ReaderLink::serve(ContactlessCard& card, std::optional<milliseconds> hold,
                                    const std::function<void(std::string_view)>& say) {
    // Made anew for each call, so half a message from an earlier connection cannot mix with this
    // one.
    Vpcd::FrameReader frames;
    bool noticed = false;
    std::optional<Clock::time_point> leaveAt;
    std::array<std::uint8_t, 4096> buffer{};
    while (true) {
        // Checked before each poll, so a reader that keeps sending cannot stretch the hold.
        if (leaveAt && Clock::now() >= *leaveAt)
            return Ended::HoldOver;
        std::array<pollfd, 2> fds{pollfd{m_fd, POLLIN, 0}, pollfd{m_stopFd, POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), pollTimeout(leaveAt));
        // SA_RESTART does not cover poll, which still ends with EINTR on a signal; the next round
        // then finds the stop byte.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            m_error = describe(errno);
            return Ended::Failed;
        }
        if (stopPending(fds[1]))
            return Ended::Stopped;
        // The poll timed out: either the hold is over, which the top of the loop finds, or only
        // the 60000 ms cut was reached.
        if (fds[0].revents == 0)
            continue;
        const ssize_t received = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received == 0 || (received < 0 && (errno == ECONNRESET || errno == EPIPE)))
            return Ended::ReaderGone;
        if (received < 0) {
            m_error = describe(errno);
            return Ended::Failed;
        }
        frames.append(std::span(buffer).first(static_cast<std::size_t>(received)));
        // One recv can bring several messages or only part of one, so whatever is complete gets
        // answered before the next read.
        while (const auto message = frames.next()) {
            // The hold runs from the first complete message, not from the connection, so time
            // before the reader speaks does not count.
            if (!noticed) {
                noticed = true;
                say("inserted");
                if (hold)
                    leaveAt = Clock::now() + *hold;
            }
            const ContactlessCard::Reply reply = card.respond(*message);
            if (!reply.note.empty())
                say(reply.note);
            if (reply.answer && !sendAll(Vpcd::frame(*reply.answer)))
                return Ended::ReaderGone;
        }
    }
}
