/*
 * Paints a button in layers whose order matters: shadow, face, edge, focus ring, text. paintEvent
 * picks the shades from the theme and from the enabled and pressed states, while sizeHint()
 * depends only on text, font and scale. Focus and key events pass through QPushButton and then
 * FocusRing, which decides whether the ring layer is drawn.
 */
#include "PushButton.h"

#include "FocusRing.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

PushButton::PushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    // In a dialog, push buttons are auto-default unless told otherwise, and Return would then
    // press the focused one.
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PushButton::sizeHint() const {
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(textWidth)) + 2 * Theme::scaled(paddingX), Theme::scaled(height)};
}

bool PushButton::event(QEvent* event) {
    const bool handled = QPushButton::event(event);
    FocusRing::trackKey(this, event);
    return handled;
}

void PushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    const bool enabled = isEnabled();

    // The bottom gives up more than the other sides to leave room for the shadow: in 24 pixels of
    // height the face ends at 23 and the shadow at 23.5.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.0);
    QPainterPath path;
    const double radius = Theme::scaledF(5);
    path.addRoundedRect(face, radius, radius);

    // A soft shadow under the face, one pixel down.
    QColor shadow(0, 0, 0, theme.dark() ? 60 : 30);
    painter.fillPath(path.translated(0, 0.5), shadow);

    QColor fill = theme.controlBackground();
    if (isDown())
        fill = theme.dark() ? fill.lighter(125) : fill.darker(112);
    if (!enabled)
        fill.setAlphaF(theme.dark() ? 0.5f : 0.6f);
    painter.fillPath(path, fill);
    painter.setPen(QPen(theme.dark() ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 38), 0.75));
    painter.drawPath(path);

    if (FocusRing::shown(this)) {
        QColor ring = theme.blue();
        ring.setAlphaF(0.55f);
        painter.setPen(QPen(ring, Theme::scaledF(2)));
        // One pixel further in, the radius drops by one as well, from 5 to 4 at scale 1, so both
        // curves stay parallel.
        painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect().adjusted(0, 0, 0, -1), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void PushButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    FocusRing::track(this, event);
}

void PushButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    FocusRing::track(this, event);
}
