#pragma once

#include "status/Rows.h"

#include <QImage>
#include <QWidget>

// One symbol in a tone's colour, centred in a fixed frame and drawn at the top of it, so that a
// column of them lines up with the first line of the texts beside them.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    // The drawn size that matches the 17-point title-2 text style, and the column it sits in.
    static constexpr int iconSize = 22;
    static constexpr int frameWidth = 30;
    // The drawn size that matches the 13-point body text: the symbols fill about four fifths of
    // their square, so the circle comes out as tall as a line of that text (16).
    static constexpr int bodyIconSize = 20;

    explicit SymbolView(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTone(Tone tone);
    // Draws the icon `size` points square, centred in a frame `frame` points wide.
    void setIconSize(int size, int frame);
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] Tone tone() const { return m_tone; }
    [[nodiscard]] QColor tint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Tone m_tone = Tone::neutral;
    int m_iconSize;
    // The last image drawn and what it was drawn for: a repaint of the same symbol (an expose,
    // a change beside it) reuses it rather than reading the vector file again.
    QImage m_image;
    QString m_imageKey;
};
