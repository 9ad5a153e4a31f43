#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

// One running copy per user and label, over a local socket: the way for a session without a bus.
// It lives in a plug-in of its own, loaded only when it is needed.
class SingleInstanceSocket {
public:
    enum class Answer {
        reopened, // a running copy took the request
        busy,     // a copy holds the place but did not answer in time: it is still the one
        nobody,   // no copy runs: this one may take the place
    };

    virtual ~SingleInstanceSocket() = default;

    // Asks the copy that listens, letting events run until it answers, at most timeoutMs for
    // each step: only a copy that has no window yet calls it.
    [[nodiscard]] virtual Answer ask(int timeoutMs) = 0;
    // Starts answering requests from later copies. False when the place cannot be taken.
    virtual bool listen() = 0;
    virtual void close() = 0;
};

class SingleInstanceSocketPlugin {
public:
    virtual ~SingleInstanceSocketPlugin() = default;

    // `name` is a socket path, or a plain name Qt places in the temporary folder. `onReopen` runs
    // on the creating thread for every request a later copy sends.
    [[nodiscard]] virtual std::unique_ptr<SingleInstanceSocket> create(const QString& name,
                                                                       std::function<void()> onReopen) = 0;
};

#define KivuSingleInstanceSocketPlugin_iid "app.kivu.RFIDBridge.SingleInstanceSocketPlugin/1"
Q_DECLARE_INTERFACE(SingleInstanceSocketPlugin, KivuSingleInstanceSocketPlugin_iid)
