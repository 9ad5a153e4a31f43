#include "Badge.h"

#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

Badge::Badge(QWidget* parent)
    : QWidget(parent) {
    setFont(Theme::font(TextStyle::callout, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setRow(const Row& row) {
    if (row.tone == m_tone && row.badge == m_text)
        return;
    m_tone = row.tone;
    m_text = row.badge;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

QColor Badge::color() const {
    return Theme::of(this).tone(m_tone);
}

QSize Badge::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(m_text);
    const double contentHeight = std::max<double>(dotSize, metrics.height());
    return {static_cast<int>(std::ceil(paddingX + dotSize + spacing + textWidth + paddingX)),
            static_cast<int>(std::ceil(paddingY + contentHeight + paddingY))};
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = color();

    QColor fill = tint;
    fill.setAlphaF(static_cast<float>(tint.alphaF() * fillOpacity));
    const QRectF capsule = QRectF(rect());
    const double radius = capsule.height() / 2.0;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, fill);

    const QFontMetricsF metrics(font());
    const double middle = capsule.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(paddingX, middle - dotSize / 2.0, dotSize, dotSize));

    painter.setPen(tint);
    const QRectF textBox(paddingX + dotSize + spacing, 0, capsule.width() - (paddingX + dotSize + spacing),
                         capsule.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
