/*
 * Paints a filled accent button itself instead of through the widget style. Height, padding and
 * radius are kept unscaled and multiplied by the text scale on use, so setRegularSize() only swaps
 * numbers and font. Key and focus events go to QPushButton first and then to FocusRing, whose
 * record tells paintEvent whether to draw the ring.
 */
#include "ProminentButton.h"

#include "FocusRing.h"
#include "PushButton.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

ProminentButton::ProminentButton(const QString& text, int minimumWidth, QWidget* parent)
    : QPushButton(text, parent)
    , m_minimumWidth(minimumWidth) {
    setFont(Theme::font(TextStyle::body, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ProminentButton::setRegularSize() {
    m_height = PushButton::height;
    m_paddingX = PushButton::paddingX;
    m_radius = 5;
    setFont(Theme::font(TextStyle::body));
    // Layouts cache the size hint, so they must be told that it changed.
    updateGeometry();
}

QSize ProminentButton::sizeHint() const {
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // At scale 1 with 16 points of padding, a text 61.3 wide needs 62 + 32 = 94, so a minimum
    // width of 100 wins and one of 80 does not.
    return {std::max(Theme::scaled(m_minimumWidth),
                     static_cast<int>(std::ceil(textWidth)) + 2 * Theme::scaled(m_paddingX)),
            Theme::scaled(m_height)};
}

bool ProminentButton::event(QEvent* event) {
    // The base class moves focus on Tab; only afterwards can trackKey() tell whether focus stayed
    // here.
    const bool handled = QPushButton::event(event);
    FocusRing::trackKey(this, event);
    return handled;
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inactive is never asked for, so the button keeps its active colours when its window loses
    // focus.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QColor face = palette().color(group, QPalette::Highlight);
    if (isDown())
        face = face.darker(120);
    if (!isEnabled())
        face.setAlphaF(0.4f);
    const double radius = Theme::scaledF(m_radius);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, face);
    if (FocusRing::shown(this)) {
        // A ring in the accent colour would vanish into the face; a light line just inside the
        // edge stands out from it in either appearance.
        const double inset = Theme::scaledF(2.5);
        const double width = Theme::scaledF(1.5);
        painter.setPen(QPen(QColor(255, 255, 255, 235), width));
        painter.setBrush(Qt::NoBrush);
        // An inset line needs a smaller radius to stay parallel to the edge: 7 - 2.5 = 4.5 at
        // scale 1.
        const double innerRadius = std::max(0.0, radius - inset);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), innerRadius,
                                innerRadius);
    }
    painter.setPen(palette().color(group, QPalette::HighlightedText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void ProminentButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    FocusRing::track(this, event);
}

void ProminentButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    FocusRing::track(this, event);
}
