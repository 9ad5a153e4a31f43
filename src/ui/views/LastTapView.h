#pragma once

#include "status/BridgeStatus.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class WrappingLabel;
class QTimer;
class SymbolView;

// The last card tapped on the reader: a green or red mark, "Last tap" with how long ago it was,
// and the agent's message. The age counts up by itself with no model change, and wakes the
// program only when its text changes.
class LastTapView : public QWidget {
    Q_OBJECT

public:
    // Wall-clock time in seconds since 1970-01-01 UTC.
    using WallClock = std::function<double()>;

    explicit LastTapView(QWidget* parent = nullptr);

    void setScan(const LastScan& scan);
    void setClock(WallClock clock);
    // Whether the age keeps counting on its own; a still image turns this off.
    void setTicking(bool ticking);
    [[nodiscard]] bool ticking() const { return m_ticking; }

    // Brings the age text up to the clock's present time.
    void tick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();
    [[nodiscard]] int ageWidthFor(const QString& text) const;

    SymbolView* m_mark;
    QLabel* m_title;
    QLabel* m_age;
    WrappingLabel* m_message;
    QTimer* m_timer;
    WallClock m_clock;
    double m_at = 0;
    std::optional<double> m_nextChange; // seconds from the last tick until the text changes
    bool m_ticking = true;
};
