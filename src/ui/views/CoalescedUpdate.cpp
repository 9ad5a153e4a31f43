/*
 * Queues one run of the callback however many requests arrive before it.
 */
#include "CoalescedUpdate.h"

CoalescedUpdate::CoalescedUpdate(std::function<void()> update, QObject* parent)
    : QObject(parent)
    , m_update(std::move(update)) {}

void CoalescedUpdate::request() {
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &CoalescedUpdate::run, Qt::QueuedConnection);
}

void CoalescedUpdate::run() {
    // Cleared first, so that a request made during the update queues another run.
    m_pending = false;
    m_update();
}
