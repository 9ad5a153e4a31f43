/*
 * Draws a ring of fading spokes and turns it with a timer. Each timeout moves m_step on by one
 * spoke and asks for a repaint, and paintEvent derives the fading from that step. The timer runs
 * only between a show and a hide event.
 */
#include "BusySpinner.h"

#include "Theme.h"

#include <QPainter>
#include <QTimer>

BusySpinner::BusySpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this)) {
    setFixedSize(sizeHint());
    m_timer->setObjectName(QStringLiteral("spinnerTimer"));
    // Whole milliseconds: 1000 / 12 gives 83, so a full turn takes about 996 ms.
    m_timer->setInterval(1000 / spokes);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

QSize BusySpinner::sizeHint() const {
    const int side = Theme::scaled(16);
    return {side, side};
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = Theme::of(this).primaryText();
    QPen pen;
    pen.setWidthF(side / 9.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int behind = (m_step - i + spokes) % spokes;
        QColor color = base;
        // Opacity falls evenly with distance: 0 behind keeps the base alpha, 11 behind keeps a
        // quarter of it (1 - 0.75 * 11 / 11).
        color.setAlphaF(static_cast<float>(base.alphaF() * (1.0 - 0.75 * behind / (spokes - 1))));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / spokes);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
