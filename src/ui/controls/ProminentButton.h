#pragma once

#include <QPushButton>

// The window's one call to action, in the large control size: filled with the accent colour,
// white text, rounded corners. Colours come from the palette, so it follows the appearance.
class ProminentButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int height = 28;
    static constexpr int paddingX = 16;

    ProminentButton(const QString& text, int minimumWidth, QWidget* parent = nullptr);

    // The regular control size, for the default button of an alert beside standard buttons.
    void setRegularSize();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_minimumWidth;
    int m_height = height;
    int m_paddingX = paddingX;
    double m_radius = 7;
};
