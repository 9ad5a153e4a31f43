#pragma once

#include <QPushButton>

// A standard push button in the regular control size: a light face with a hairline edge, drawn the
// same on every desktop so that the window and its preview images match.
class PushButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int height = 24;
    static constexpr int paddingX = 12;

    explicit PushButton(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
