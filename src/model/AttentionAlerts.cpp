/*
 * Turns the model's rows into a few well-timed alerts. Bursts of model changes are gathered into
 * one verdict, from which the current cause and the time it began are derived; a single evaluation
 * step then sends an alert, withdraws one, or sets a timer to look again. The cause, what was last
 * announced and the time of the last alert are shared between these steps. Observing must update
 * the cause and its start before evaluating, because evaluation reads only the stored state.
 */
#include "AttentionAlerts.h"

#include "BridgeModel.h"

#include <algorithm>
#include <functional>

namespace {

std::optional<TitledRow> firstWhere(const TitledRow (&rows)[4], const std::function<bool(Tone)>& wanted) {
    // The order of the array is the priority: with both Reader and Account red, Reader is the
    // cause.
    for (const TitledRow& row : rows)
        if (wanted(row.row.tone))
            return row;
    return std::nullopt;
}

QString keyOf(const TitledRow& cause) {
    // The key identifies a cause by title and badge, so a change in the detail text alone neither
    // restarts the wait nor causes a second alert.
    return cause.title + QStringLiteral(" · ") + cause.row.badge;
}

} // namespace

Verdict Verdict::of(const BridgeModel& model) {
    const TitledRow rows[] = {{QStringLiteral("Bridge"), model.bridgeRow()},
                              {QStringLiteral("Reader"), model.readerRow()},
                              {QStringLiteral("Event"), model.eventRow()},
                              {QStringLiteral("Account"), model.accountRow()}};
    Verdict verdict;
    verdict.overall = model.overall();
    verdict.firstRed = firstWhere(rows, [](Tone tone) { return tone == Tone::bad; });
    verdict.firstNotGreen = firstWhere(rows, [](Tone tone) { return tone != Tone::good; });
    // Only the Bridge row can count as starting; waiting in another row is no cause for an alert.
    if (rows[0].row.tone == Tone::waiting)
        verdict.starting = rows[0];
    verdict.signingIn = model.signingIn();
    verdict.known = model.status().has_value();
    return verdict;
}

AttentionAlerts::AttentionAlerts(std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler,
                                 QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_scheduler(std::move(scheduler)) {}

void AttentionAlerts::watch(const BridgeModel* model) {
    // The model publishes each field on its own; one look after a burst sees the refresh whole.
    connect(model, &BridgeModel::changed, this, [this, model] {
        if (m_pendingModelLook)
            return;
        m_pendingModelLook = m_scheduler->after(0, this, [this, model] {
            // Cleared before observing, so that a change arriving meanwhile can schedule another
            // look.
            m_pendingModelLook.reset();
            observe(Verdict::of(*model));
        });
    });
    observe(Verdict::of(*model));
}

void AttentionAlerts::observe(const Verdict& verdict) {
    const bool red = verdict.overall.tone == Tone::bad;
    std::optional<TitledRow> cause = red ? verdict.firstRed : verdict.starting;
    // The overall state can be red without a red row; the alert then carries the program's name.
    if (red && !cause)
        cause = TitledRow{QStringLiteral("Kivu RFID Bridge"), verdict.overall};

    // Trouble already present at the first known status is remembered and kept quiet, until the
    // check below sees it change or go away.
    if (verdict.known && !m_seenFirstStatus) {
        m_seenFirstStatus = true;
        if (red && cause)
            m_causeAtStart = keyOf(*cause);
    }
    if (m_causeAtStart && (!cause || keyOf(*cause) != *m_causeAtStart))
        m_causeAtStart.reset();

    if (verdict.signingIn && !m_verdict.signingIn) {
        // The user is acting on whatever was told; what is still wrong afterwards is told anew.
        m_announced.reset();
        withdraw();
    }
    // The wait starts over when the cause changes or a sign-in ends, and runs on while the same
    // cause persists.
    if (!cause || verdict.signingIn)
        m_causeSince.reset();
    else if (!m_cause || keyOf(*m_cause) != keyOf(*cause) || !m_causeSince)
        m_causeSince = m_clock->now();
    m_cause = cause;
    m_verdict = verdict;
    evaluate();
}

void AttentionAlerts::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) {
        // Forgetting the announcement lets a cause that still stands be told again after switching
        // back on. Its start time is kept, so the wait may already be over by then.
        m_announced.reset();
        withdraw();
    }
    evaluate();
}

bool AttentionAlerts::recovered() const {
    if (m_verdict.signingIn || m_cause)
        return false;
    if (m_verdict.overall.tone == Tone::good)
        return true;
    // A bridge that has come up at last is ready, even if the next event is still to come.
    return m_announcedStarting && m_verdict.overall.tone == Tone::waiting;
}

void AttentionAlerts::evaluate() {
    // Each evaluation replaces the pending timer, so at most one is outstanding.
    if (m_wakeup) {
        m_wakeup->cancel();
        m_wakeup.reset();
    }
    if (!m_enabled)
        return;
    const double now = m_clock->now();
    std::optional<Alert> due;
    if (m_cause && m_causeSince && !m_causeAtStart && keyOf(*m_cause) != m_announced) {
        const double patience = m_cause->row.tone == Tone::bad ? redPatience : startPatience;
        if (now - *m_causeSince < patience) {
            // Without this timer, a cause that stays unchanged would bring no further model change
            // and would never be told.
            wakeAt(*m_causeSince + patience);
            return;
        }
        due = Alert{Alert::Kind::attention, keyOf(*m_cause), m_cause->row.detail};
    } else if (m_announced && recovered()) {
        due = Alert{Alert::Kind::recovered, QStringLiteral("Ready"),
                    QStringLiteral("The bridge is running and checking people in again.")};
    } else if (m_troubleOnScreen && !m_cause) {
        // The trouble has gone, but "Ready" is not coming yet to take its place.
        withdraw();
    }
    if (!due)
        return;
    // The gap applies to the recovery message as well. What was due is not stored; the later
    // evaluation derives it afresh, so trouble that has passed by then is not announced.
    if (m_lastSent && now - *m_lastSent < minimumGap) {
        wakeAt(*m_lastSent + minimumGap);
        return;
    }
    send(*due);
}

void AttentionAlerts::send(const Alert& alert) {
    m_lastSent = m_clock->now();
    const bool attention = alert.kind == Alert::Kind::attention;
    // The title of an attention alert is the cause's key, which is what evaluation compares with.
    // A recovery clears it, so "Ready" is sent once and the same trouble can be told again.
    m_announced = attention ? std::optional<QString>(alert.title) : std::nullopt;
    m_announcedStarting = attention && m_cause && m_cause->row.tone != Tone::bad;
    m_troubleOnScreen = attention;
    Q_EMIT this->alert(alert);
}

void AttentionAlerts::withdraw() {
    if (!m_troubleOnScreen)
        return;
    // Cleared before the signal, so a second call has no effect.
    m_troubleOnScreen = false;
    Q_EMIT withdrawn();
}

void AttentionAlerts::wakeAt(double when) {
    // A time already past becomes a delay of zero and not a negative one.
    m_wakeup = m_scheduler->after(std::max(0.0, when - m_clock->now()), this, [this] { evaluate(); });
}
