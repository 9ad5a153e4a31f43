#pragma once

#include <memory>
#include <mutex>

// Qt's X11 connection sends the window's pixels through shared memory, and the display server
// answers each such transfer with an event once it has read them. The idle window repaints little
// and often (the tap's age, once a second), and each answer woke two of this program's threads;
// sent over the connection, a repaint costs no answer at all, and whole-window repaints were
// measured no slower (cold start to first frame within 1 %).
//
// Qt reads the choice from the environment when it connects. It is set for that moment only, so
// that the programs this one starts inherit nothing, and a choice already made there stands. The
// font warm-up reads the environment on its own thread meanwhile, and the system's environment is
// not safe to change under a reader: it is put back once both the connection is made and that
// thread is done, on the main thread.
class RepaintsOverTheConnection : public std::enable_shared_from_this<RepaintsOverTheConnection> {
public:
    // Sets the choice; make it before any other thread starts.
    static std::shared_ptr<RepaintsOverTheConnection> choose();

    // On the main thread, once the application object has connected to the display.
    void connectionMade();
    // On any thread, once the other readers of the environment have finished.
    void readersDone();

    explicit RepaintsOverTheConnection(bool chosenAlready);

private:
    void putBack() const;

    const bool m_chosenAlready;
    std::mutex m_mutex;
    bool m_connected = false;
    bool m_readersDone = false;
};
