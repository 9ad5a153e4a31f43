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
// The focus ring stands apart from the track by a thin gap, so that it shows on a switch that is
// on (a blue track) as well as on one that is off; the track leaves it room on the right.
constexpr double ringGap = 1.5;
constexpr double ringWidth = 2;
constexpr int ringRoom = 4;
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
    return {metrics.horizontalAdvance(text()) + Theme::scaled(gap + trackWidth + ringRoom),
            std::max(metrics.height(), Theme::scaled(trackHeight)) + 2 * Theme::scaled(rowPadding)};
}

QRect ToggleSwitch::trackRect() const {
    const int trackW = Theme::scaled(trackWidth);
    const int trackH = Theme::scaled(trackHeight);
    return {width() - Theme::scaled(ringRoom) - trackW, (height() - trackH) / 2, trackW, trackH};
}

bool ToggleSwitch::hitButton(const QPoint& pos) const {
    return trackRect().contains(pos);
}

bool ToggleSwitch::event(QEvent* event) {
    const bool handled = QAbstractButton::event(event);
    FocusRing::trackKey(this, event);
    return handled;
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;

    const QRect track = trackRect();
    painter.setPen(palette().color(group, QPalette::WindowText));
    painter.drawText(QRect(0, 0, track.left() - Theme::scaled(gap), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());

    // A disabled switch still shows its own position, only faded.
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const double radius = track.height() / 2.0;
    QColor fill = theme.blue();
    if (!isChecked())
        fill = theme.dark() ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 30);
    QPainterPath path;
    path.addRoundedRect(QRectF(track), radius, radius);
    painter.fillPath(path, fill);

    const double inset = Theme::scaledF(2);
    const double knob = track.height() - 2 * inset;
    const double x = isChecked() ? track.right() + 1 - inset - knob : track.left() + inset;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));

    if (FocusRing::shown(this)) {
        painter.setOpacity(1.0);
        const double out = Theme::scaledF(ringGap + ringWidth / 2);
        painter.setPen(QPen(theme.blue(), Theme::scaledF(ringWidth)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(track).adjusted(-out, -out, out, out), radius + out, radius + out);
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
