#pragma once

#include <QAbstractButton>

// An on/off switch with its label on the left and the switch at the right end of the row, as
// the rows of a settings form show them. Only the switch itself reacts to the mouse.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int trackWidth = 32;
    static constexpr int trackHeight = 18;

    explicit ToggleSwitch(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] QRect trackRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
};
