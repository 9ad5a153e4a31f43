#pragma once

#include <QWidget>

class QTimer;

// A small indeterminate progress indicator: twelve spokes with a bright one going round, for as
// long as it is on screen.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    static constexpr int spokes = 12;

    explicit BusySpinner(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};
