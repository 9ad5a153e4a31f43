#pragma once

#include <QObject>

#include <functional>

// Turns a burst of change notifications into one update: a refresh of the model publishes six
// changes in a row, and the views only need to look once, after the burst, from the event loop.
class CoalescedUpdate : public QObject {
    Q_OBJECT

public:
    CoalescedUpdate(std::function<void()> update, QObject* parent);

    // Asks for one update soon; further requests before it runs add nothing.
    void request();
    [[nodiscard]] bool pending() const { return m_pending; }

private:
    void run();

    std::function<void()> m_update;
    bool m_pending = false;
};
