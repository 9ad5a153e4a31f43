#include "ToggleSwitch.h"

#include "FocusRing.h"
#include "Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int gap = 12;
// Room above and below, so that a switch alone makes a full form row.
constexpr int rowPadding = 8;
} // namespace

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent)
    : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + gap + trackWidth,
            std::max(metrics.height(), trackHeight) + 2 * rowPadding};
}

QRect ToggleSwitch::trackRect() const {
    return {width() - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight};
}

bool ToggleSwitch::hitButton(const QPoint& pos) const {
    return trackRect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;

    const QRect track = trackRect();
    painter.setPen(palette().color(group, QPalette::WindowText));
    painter.drawText(QRect(0, 0, track.left() - gap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());

    // A disabled switch still shows its own position, only faded.
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const double radius = trackHeight / 2.0;
    QColor fill = theme.blue();
    if (!isChecked())
        fill = theme.dark() ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 30);
    QPainterPath path;
    path.addRoundedRect(QRectF(track), radius, radius);
    painter.fillPath(path, fill);

    const double knob = trackHeight - 4;
    const double x = isChecked() ? track.right() + 1 - 2 - knob : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));

    if (FocusRing::shown(this)) {
        painter.setOpacity(1.0);
        QColor ring = theme.blue();
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(track).adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

void ToggleSwitch::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    FocusRing::track(this, event);
}

void ToggleSwitch::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    FocusRing::track(this, event);
}
