#pragma once

#include "Services.h"
#include "status/Rows.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class BridgeModel;

// One of the window's four status rows with the title the window shows beside it.
struct TitledRow {
    QString title;
    Row row;
    friend bool operator==(const TitledRow&, const TitledRow&) = default;
};

// What the desktop is told about the bridge: the overall verdict and the rows behind it.
struct Verdict {
    Row overall;
    std::optional<TitledRow> firstRed;      // the first row in the window's order whose tone is bad
    std::optional<TitledRow> firstNotGreen; // the first row whose tone is anything but good
    bool signingIn = false;
    bool known = false; // the agent's status has been read at least once

    [[nodiscard]] static Verdict of(const BridgeModel& model);
};

// Decides when the user hears about the bridge while the window may be closed or covered:
// once the verdict has been red for redPatience seconds without a break, with the first red
// row; once more when it is back to "Ready". Never during a sign-in, never two within
// minimumGap seconds (a notice held back by the gap goes out when the gap ends, if still due),
// and nothing for a red state the application found at start, which the window shows.
class AttentionAlerts : public QObject {
    Q_OBJECT

public:
    static constexpr double redPatience = 10.0;
    static constexpr double minimumGap = 60.0;

    struct Alert {
        enum class Kind { attention, recovered };
        Kind kind = Kind::attention;
        QString title;
        QString body;
        friend bool operator==(const Alert&, const Alert&) = default;
    };

    AttentionAlerts(std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler,
                    QObject* parent = nullptr);

    // Follows the model's verdict from now on.
    void watch(const BridgeModel* model);
    // A new verdict; evaluated at once.
    void observe(const Verdict& verdict);

    // While off nothing is announced, and a notice already given is not followed by "Ready".
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

Q_SIGNALS:
    void alert(const AttentionAlerts::Alert& alert);

private:
    void evaluate();
    void send(const Alert& alert);
    void wakeAt(double when);

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Scheduler> m_scheduler;
    Verdict m_verdict;
    bool m_enabled = true;
    bool m_seenFirstStatus = false;
    bool m_redAtStart = false;        // the red found at start, until it ends
    std::optional<double> m_redSince; // the current unbroken red, not counting sign-ins
    bool m_announced = false;         // "needs attention" told, "Ready" not yet
    std::optional<double> m_lastSent;
    std::shared_ptr<ScheduledItem> m_wakeup;
    std::shared_ptr<ScheduledItem> m_pendingModelLook;
};
