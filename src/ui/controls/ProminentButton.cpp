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
    updateGeometry();
}

QSize ProminentButton::sizeHint() const {
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    return {std::max(m_minimumWidth, static_cast<int>(std::ceil(textWidth)) + 2 * m_paddingX), m_height};
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QColor face = palette().color(group, QPalette::Highlight);
    if (isDown())
        face = face.darker(120);
    if (!isEnabled())
        face.setAlphaF(0.4f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, face);
    if (FocusRing::shown(this)) {
        QColor ring = face;
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 3));
        painter.drawPath(path);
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
