/*
 * Supplies the colours, fonts and sizes the controls share. Theme::of() judges a widget's palette
 * by its lightness, and palette() builds one that leads back to the same appearance, so setting it
 * switches the controls that paint through Theme::of(). Sizes go through one process-wide text
 * scale: textScaleFor() derives it from a font, setTextScale() stores it, and scaled(), scaledF()
 * and font() apply it. Set the scale before creating widgets, since several take fixed sizes and
 * fonts in their constructors.
 */
#include "Theme.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The light colour comes first and the dark one second, although the flag asks about dark.
QColor pick(bool dark, QColor light, QColor darkColor) {
    return dark ? darkColor : light;
}

// Points of the usual desktop font, up to which the type scale stays as it is.
constexpr double usualFontPoints = 11.0;
// Beyond this the window is larger than any screen could show, whatever the font asked for.
constexpr double largestTextScale = 4.0;

double s_textScale = 1.0;

QColor withAlpha(int r, int g, int b, double alpha) {
    QColor color(r, g, b);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

Theme Theme::of(const QWidget* widget) {
    return Theme(appearanceOf(widget->palette()));
}

// The halfway mark lies well between this theme's own window colours: 236 reads as light, 50 as
// dark.
Appearance Theme::appearanceOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

Appearance Theme::systemAppearance() {
    return appearanceOf(QGuiApplication::palette());
}

QColor Theme::green() const {
    return pick(m_dark, QColor(52, 199, 89), QColor(48, 209, 88));
}

QColor Theme::orange() const {
    return pick(m_dark, QColor(255, 149, 0), QColor(255, 159, 10));
}

QColor Theme::red() const {
    return pick(m_dark, QColor(255, 59, 48), QColor(255, 69, 58));
}

QColor Theme::blue() const {
    return pick(m_dark, QColor(0, 122, 255), QColor(10, 132, 255));
}

QColor Theme::primaryText() const {
    return pick(m_dark, withAlpha(0, 0, 0, 0.85), withAlpha(255, 255, 255, 0.85));
}

QColor Theme::secondaryText() const {
    return pick(m_dark, withAlpha(60, 60, 67, 0.6), withAlpha(235, 235, 245, 0.6));
}

QColor Theme::windowBackground() const {
    return pick(m_dark, QColor(236, 236, 236), QColor(50, 50, 50));
}

QColor Theme::divider() const {
    return pick(m_dark, withAlpha(0, 0, 0, 0.1), withAlpha(255, 255, 255, 0.1));
}

QColor Theme::groupBackground() const {
    return pick(m_dark, withAlpha(255, 255, 255, 0.6), withAlpha(255, 255, 255, 0.05));
}

QColor Theme::controlBackground() const {
    return pick(m_dark, QColor(255, 255, 255), QColor(101, 101, 101));
}

QColor Theme::tone(Tone value) const {
    switch (value) {
    case Tone::good:
        return green();
    case Tone::waiting:
        return orange();
    case Tone::bad:
        return red();
    case Tone::neutral:
        return secondaryText();
    case Tone::info:
        return blue();
    }
    // Reached only by a value with no case above. Without a default label, compilers can warn
    // about an enumerator that is not handled.
    return secondaryText();
}

QColor toneColor(Tone tone, bool dark) {
    return Theme(dark ? Appearance::dark : Appearance::light).tone(tone);
}

QPalette Theme::palette() const {
    const QColor window = windowBackground();
    const QColor text = primaryText();
    const QColor dimmed = secondaryText();
    const QColor control = controlBackground();
    const QColor base = m_dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    const QColor disabledText = m_dark ? withAlpha(255, 255, 255, 0.25) : withAlpha(0, 0, 0, 0.25);

    QPalette p;
    // Active and Inactive get equal colours, so a window looks the same without focus; Disabled
    // differs only in four text roles.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, disabled ? disabledText : text);
        // makeSecondary() borrows this role for dimmed labels, so a change here reaches more than
        // input placeholders.
        p.setColor(group, QPalette::PlaceholderText, disabled ? disabledText : dimmed);
        p.setColor(group, QPalette::Button, control);
        p.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, blue());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, blue());
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, m_dark ? QColor(120, 120, 120) : QColor(255, 255, 255));
        p.setColor(group, QPalette::Midlight, m_dark ? QColor(90, 90, 90) : QColor(245, 245, 245));
        p.setColor(group, QPalette::Mid, m_dark ? QColor(70, 70, 70) : QColor(200, 200, 200));
        p.setColor(group, QPalette::Dark, m_dark ? QColor(30, 30, 30) : QColor(160, 160, 160));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return p;
}

QFont Theme::font(TextStyle style) {
    switch (style) {
    case TextStyle::title2:
        return font(style, QFont::Normal);
    case TextStyle::title3:
        return font(style, QFont::Normal);
    case TextStyle::headline:
        return font(style, QFont::DemiBold);
    case TextStyle::body:
    case TextStyle::callout:
        return font(style, QFont::Normal);
    }
    return font(TextStyle::body, QFont::Normal);
}

QFont Theme::font(TextStyle style, QFont::Weight weight) {
    int size = 13;
    switch (style) {
    case TextStyle::title2:
        size = 17;
        break;
    case TextStyle::title3:
        size = 15;
        break;
    case TextStyle::headline:
    case TextStyle::body:
        size = 13;
        break;
    case TextStyle::callout:
        size = 12;
        break;
    }
    QFont result(QStringLiteral("Inter"));
    // Pixels, not points, so the screen's DPI is not applied on top of the scale. Size 17 at scale
    // 1.5 is 25.5 and becomes 26.
    result.setPixelSize(scaled(size));
    result.setWeight(weight);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

// Compares the font's height in pixels with 11 points at 96 DPI, about 14.67. A 12-point font at
// 120 DPI is 20 pixels and gives 1.36; 10 points at 96 DPI gives 1.0, as the result never drops
// below 1. A pixel size wins over a point size, and a font with neither counts as 0.
double Theme::textScaleFor(const QFont& desktopFont, double logicalDpi) {
    double pixels = 0;
    if (desktopFont.pixelSize() > 0)
        pixels = desktopFont.pixelSize();
    else if (desktopFont.pointSizeF() > 0 && logicalDpi > 0)
        pixels = desktopFont.pointSizeF() * logicalDpi / 72.0;
    const double usualPixels = usualFontPoints * 96.0 / 72.0;
    // The negated comparison also sends NaN to 1.0.
    if (!(pixels > usualPixels))
        return 1.0;
    return std::min(pixels / usualPixels, largestTextScale);
}

double Theme::textScale() {
    return s_textScale;
}

void Theme::setTextScale(double scale) {
    // Zero, negatives and NaN become 1.0. Unlike textScaleFor(), this accepts a scale below 1: 0.8
    // is stored as it is.
    s_textScale = scale > 0 ? std::min(scale, largestTextScale) : 1.0;
}

int Theme::scaled(int points) {
    // Each length is rounded by itself, halves away from zero: 5 at 1.5 gives 8. Scaling a sum can
    // therefore differ from adding scaled parts.
    return static_cast<int>(std::lround(points * s_textScale));
}

double Theme::scaledF(double points) {
    return points * s_textScale;
}

void makeSecondary(QWidget* label) {
    // A role instead of a fixed colour lets the label follow later palette changes.
    label->setForegroundRole(QPalette::PlaceholderText);
}
