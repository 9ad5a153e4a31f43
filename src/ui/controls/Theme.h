#pragma once

#include "status/Rows.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The window's semantic colours and type scale. The same values are used on every platform so
// that the window and its preview images look alike everywhere; sizes are in device-independent
// pixels, one per point, at the desktop's usual text size. A user who chose larger text gets the
// whole scale, and every size laid out around it, grown by the same factor (textScale()).
enum class Appearance { light, dark };

enum class TextStyle { title2, title3, headline, body, callout };

class Theme {
public:
    explicit Theme(Appearance appearance)
        : m_dark(appearance == Appearance::dark) {}

    // The appearance a widget is drawn in, read back from the palette it inherited.
    [[nodiscard]] static Theme of(const QWidget* widget);
    [[nodiscard]] static Appearance appearanceOf(const QPalette& palette);
    // What the desktop currently uses, judged from the application's palette.
    [[nodiscard]] static Appearance systemAppearance();

    [[nodiscard]] bool dark() const { return m_dark; }

    [[nodiscard]] QColor green() const;
    [[nodiscard]] QColor orange() const;
    [[nodiscard]] QColor red() const;
    [[nodiscard]] QColor blue() const;
    [[nodiscard]] QColor primaryText() const;
    [[nodiscard]] QColor secondaryText() const;
    [[nodiscard]] QColor windowBackground() const;
    [[nodiscard]] QColor divider() const;
    // The boxed groups of a settings form and the face of a standard button.
    [[nodiscard]] QColor groupBackground() const;
    [[nodiscard]] QColor controlBackground() const;

    [[nodiscard]] QColor tone(Tone tone) const;

    // A complete palette for this appearance. Secondary text is carried in PlaceholderText, so a
    // dimmed label only needs setForegroundRole(QPalette::PlaceholderText).
    [[nodiscard]] QPalette palette() const;

    [[nodiscard]] static QFont font(TextStyle style);
    [[nodiscard]] static QFont font(TextStyle style, QFont::Weight weight);

    // How much larger than the usual size the user wants text, from the desktop's default font
    // and the logical dots per inch it is shown at: 1 up to an 11-point font (10 and 11 points are
    // the usual defaults, and smaller text is never made smaller still), growing in proportion
    // above it. A font given in pixels is taken as it is.
    [[nodiscard]] static double textScaleFor(const QFont& desktopFont, double logicalDpi);
    // The factor every type size and every size around text is drawn at. 1 unless the window
    // application sets it from the desktop before it builds anything; previews never do.
    [[nodiscard]] static double textScale();
    static void setTextScale(double scale);
    // A size in points at the present text scale, rounded to whole pixels.
    [[nodiscard]] static int scaled(int points);
    [[nodiscard]] static double scaledF(double points);

private:
    bool m_dark;
};

[[nodiscard]] QColor toneColor(Tone tone, bool dark);

// Gives a label the dimmed secondary colour of whatever appearance it ends up in.
void makeSecondary(QWidget* label);
