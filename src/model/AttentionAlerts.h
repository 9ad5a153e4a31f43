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
    std::optional<TitledRow> starting;      // the Bridge row while it waits for the agent to report
    bool signingIn = false;
    bool known = false; // the agent's status has been read at least once

    [[nodiscard]] static Verdict of(const BridgeModel& model);
};

// Decides when the user hears about the bridge while the window may be closed or covered.
//
// Trouble has a cause: the first red row, or else the Bridge row while it is still starting. A
// cause is told once it has lasted without a break (redPatience for a red row, startPatience for
// a bridge that never comes up, as an agent that keeps crashing does), and each new cause is
// told again; once the verdict is back to "Ready", that is told too. Trouble is meant to stay on
// screen until it clears, so a notice that trouble has gone without a "Ready" to replace it is
// withdrawn. Never during a sign-in (which also ends what was told before it), never two within
// minimumGap seconds (a notice held back by the gap goes out when the gap ends, if still due),
// and nothing for a red cause the application found at start, which the window shows.
class AttentionAlerts : public QObject {
    Q_OBJECT

public:
    static constexpr double redPatience = 10.0;
    static constexpr double startPatience = 120.0;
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

    // While off nothing is announced, trouble already told is withdrawn, and no "Ready" follows it.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

Q_SIGNALS:
    void alert(const AttentionAlerts::Alert& alert);
    // The trouble last told is no longer worth showing, and no "Ready" is on its way to replace it.
    void withdrawn();

private:
    void evaluate();
    void send(const Alert& alert);
    void withdraw();
    void wakeAt(double when);
    [[nodiscard]] bool recovered() const;

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Scheduler> m_scheduler;
    Verdict m_verdict;
    bool m_enabled = true;
    bool m_seenFirstStatus = false;
    std::optional<TitledRow> m_cause;      // the current trouble, if any
    std::optional<double> m_causeSince;    // since when it has lasted unbroken, not counting sign-ins
    std::optional<QString> m_causeAtStart; // a red cause found at start, until it changes
    std::optional<QString> m_announced;    // the cause told last, until "Ready" is told
    bool m_announcedStarting = false;      // that cause was a bridge that never came up
    bool m_troubleOnScreen = false;        // a trouble notice is up and not yet replaced
    std::optional<double> m_lastSent;
    std::shared_ptr<ScheduledItem> m_wakeup;
    std::shared_ptr<ScheduledItem> m_pendingModelLook;
};
