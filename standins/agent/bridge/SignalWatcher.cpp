/*
 * Carries SIGTERM and SIGINT out of the signal handler and into the event loop. The handler writes
 * the signal number as one byte into a socket pair, and a notifier on the other end has drain()
 * emit it as stopRequested. The handler finds the pair through the file-level writeEnd, so that is
 * set before the handlers go in and reset only after they are out.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int writeEnd = -1;

extern "C" void onSignal(int number) {
    // Only async-signal-safe calls here: one byte down the pipe.
    const auto byte = static_cast<unsigned char>(number);
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

void install(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent)
    : QObject(parent) {
    // Without the pair no handler is installed, and both signals keep the effect they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0)
        return;
    writeEnd = m_fds[0];
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::drain);
    install(SIGTERM, &onSignal);
    install(SIGINT, &onSignal);
}

SignalWatcher::~SignalWatcher() {
    install(SIGTERM, SIG_DFL);
    install(SIGINT, SIG_DFL);
    writeEnd = -1;
    for (const int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void SignalWatcher::drain() {
    unsigned char byte = 0;
    // The sockets are non-blocking, so the loop ends once the pair is empty instead of stalling
    // the event loop.
    while (::read(m_fds[1], &byte, 1) == 1)
        Q_EMIT stopRequested(byte);
}
