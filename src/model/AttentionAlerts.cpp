#include "AttentionAlerts.h"

#include "BridgeModel.h"

#include <algorithm>
#include <functional>

namespace {

std::optional<TitledRow> firstWhere(const BridgeModel& model, const std::function<bool(Tone)>& wanted) {
    const TitledRow rows[] = {{QStringLiteral("Bridge"), model.bridgeRow()},
                              {QStringLiteral("Reader"), model.readerRow()},
                              {QStringLiteral("Event"), model.eventRow()},
                              {QStringLiteral("Account"), model.accountRow()}};
    for (const TitledRow& row : rows)
        if (wanted(row.row.tone))
            return row;
    return std::nullopt;
}

} // namespace

Verdict Verdict::of(const BridgeModel& model) {
    Verdict verdict;
    verdict.overall = model.overall();
    verdict.firstRed = firstWhere(model, [](Tone tone) { return tone == Tone::bad; });
    verdict.firstNotGreen = firstWhere(model, [](Tone tone) { return tone != Tone::good; });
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
            m_pendingModelLook.reset();
            observe(Verdict::of(*model));
        });
    });
    observe(Verdict::of(*model));
}

void AttentionAlerts::observe(const Verdict& verdict) {
    m_verdict = verdict;
    const bool red = verdict.overall.tone == Tone::bad;
    if (verdict.known && !m_seenFirstStatus) {
        m_seenFirstStatus = true;
        m_redAtStart = red;
    }
    if (!red)
        m_redAtStart = false;
    if (!red || verdict.signingIn)
        m_redSince.reset();
    else if (!m_redSince)
        m_redSince = m_clock->now();
    evaluate();
}

void AttentionAlerts::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled)
        m_announced = false;
    evaluate();
}

void AttentionAlerts::evaluate() {
    if (m_wakeup) {
        m_wakeup->cancel();
        m_wakeup.reset();
    }
    if (!m_enabled)
        return;
    const double now = m_clock->now();
    std::optional<Alert> due;
    if (!m_announced && m_redSince && !m_redAtStart) {
        if (now - *m_redSince < redPatience) {
            wakeAt(*m_redSince + redPatience);
            return;
        }
        const TitledRow row =
            m_verdict.firstRed.value_or(TitledRow{QStringLiteral("Kivu RFID Bridge"), m_verdict.overall});
        due =
            Alert{Alert::Kind::attention, row.title + QStringLiteral(" · ") + row.row.badge, row.row.detail};
    } else if (m_announced && m_verdict.overall.tone == Tone::good && !m_verdict.signingIn) {
        due = Alert{Alert::Kind::recovered, QStringLiteral("Ready"),
                    QStringLiteral("The bridge is running and checking people in again.")};
    }
    if (!due)
        return;
    if (m_lastSent && now - *m_lastSent < minimumGap) {
        wakeAt(*m_lastSent + minimumGap);
        return;
    }
    send(*due);
}

void AttentionAlerts::send(const Alert& alert) {
    m_lastSent = m_clock->now();
    m_announced = alert.kind == Alert::Kind::attention;
    Q_EMIT this->alert(alert);
}

void AttentionAlerts::wakeAt(double when) {
    m_wakeup = m_scheduler->after(std::max(0.0, when - m_clock->now()), this, [this] { evaluate(); });
}
