#pragma once

#include "status/Rows.h"

#include <QWidget>

// One symbol in a tone's colour, centred in a fixed frame and drawn at the top of it, so that a
// column of them lines up with the first line of the texts beside them.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    // The icon's drawn size: the symbols' equivalent of the 17-point title-2 text style.
    static constexpr int iconSize = 22;
    static constexpr int frameWidth = 30;

    explicit SymbolView(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTone(Tone tone);
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] Tone tone() const { return m_tone; }
    [[nodiscard]] QColor tint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Tone m_tone = Tone::neutral;
};
