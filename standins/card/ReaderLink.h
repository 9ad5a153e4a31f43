#pragma once

#include "ContactlessCard.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// SIGTERM and SIGINT made readable on a descriptor, so that a card waiting in poll() can take
// itself off the reader cleanly instead of dying mid-answer.
namespace StopSignals {

// The descriptor to poll; -1 when the pipe could not be made.
[[nodiscard]] int install();

} // namespace StopSignals

// The card's connection to one vpcd reader port on this machine. vpcd counts a card as present
// exactly while a client is connected to that port, so connecting is putting the badge on the
// reader and closing is lifting it off.
class ReaderLink {
public:
    ReaderLink(std::uint16_t port, int stopFd);
    ~ReaderLink();
    ReaderLink(const ReaderLink&) = delete;
    ReaderLink& operator=(const ReaderLink&) = delete;

    enum class Reached { Connected, Stopped, Unreachable };

    // Connects to 127.0.0.1:port, trying again while nothing listens there yet, for at most wait.
    // Says "waiting" once when the first try finds nobody there.
    [[nodiscard]] Reached connect(std::chrono::milliseconds wait,
                                  const std::function<void(std::string_view)>& say);

    enum class Ended {
        HoldOver,   // the card stayed as long as it was asked to
        Stopped,    // a stop signal arrived
        ReaderGone, // the reader closed the connection (pcscd stopped)
        Failed,     // the connection broke otherwise; see error()
    };

    // Answers the reader until one of the ends above. The hold starts when the reader first
    // speaks to the card: that is when it has noticed it, however long the connection waited to
    // be accepted. Absent hold: until stopped. Notes go to say().
    [[nodiscard]] Ended serve(ContactlessCard& card, std::optional<std::chrono::milliseconds> hold,
                              const std::function<void(std::string_view)>& say);

    // Takes the card off the reader.
    void close();

    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    [[nodiscard]] bool sendAll(std::span<const std::uint8_t> bytes);

    std::uint16_t m_port;
    int m_stopFd;
    int m_fd = -1;
    std::string m_error;
};

// Waits for duration unless a stop signal comes first; true when it came.
[[nodiscard]] bool stopRequestedWithin(int stopFd, std::chrono::milliseconds duration);
