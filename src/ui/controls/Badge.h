#pragma once

#include "status/Rows.h"

#include <QWidget>

// A tone-coloured capsule with a dot and a short word. It always keeps its ideal size: a long
// word widens the capsule, it never wraps or gets cut. A screen reader reads the word as its name;
// what it is the status of is for its owner to give as its accessible description.
class Badge : public QWidget {
    Q_OBJECT

public:
    static constexpr int dotSize = 8;
    static constexpr int spacing = 6;
    static constexpr int paddingX = 10;
    static constexpr int paddingY = 4;
    static constexpr double fillOpacity = 0.14;

    explicit Badge(QWidget* parent = nullptr);

    // Uses the row's tone and badge text; the detail is not shown.
    void setRow(const Row& row);
    [[nodiscard]] Tone tone() const { return m_tone; }
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QColor color() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone m_tone = Tone::neutral;
    QString m_text;
};
