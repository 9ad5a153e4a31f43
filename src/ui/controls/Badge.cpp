/*
 * Shows a row's tone and badge word as a tinted capsule with a dot. setRow() stores the two values
 * and asks for a new layout and a repaint; sizeHint() and paintEvent() then work from the same
 * scaled constants, so a change to the spacing in one has to be made in the other.
 */
#include "Badge.h"

#include "Accessible.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

Badge::Badge(QWidget* parent)
    : QWidget(parent) {
    setFont(Theme::font(TextStyle::callout, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Accessible::setRole(this, QAccessible::StaticText);
}

void Badge::setRow(const Row& row) {
    if (row.tone == m_tone && row.badge == m_text)
        return;
    m_tone = row.tone;
    m_text = row.badge;
    // Passes the present description back, so the one the owner gave survives a change of word.
    Accessible::describe(this, m_text, accessibleDescription());
    // The width depends on the word, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

QColor Badge::color() const {
    return Theme::of(this).tone(m_tone);
}

QSize Badge::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(m_text);
    const double dot = Theme::scaledF(dotSize);
    const double padX = Theme::scaledF(paddingX);
    const double padY = Theme::scaledF(paddingY);
    const double contentHeight = std::max<double>(dot, metrics.height());
    // Rounded up so the word is not cut by a fraction of a pixel: with unscaled constants, a word
    // 40.2 wide needs 10 + 8 + 6 + 40.2 + 10 = 74.2 and gets 75.
    return {static_cast<int>(std::ceil(padX + dot + Theme::scaledF(spacing) + textWidth + padX)),
            static_cast<int>(std::ceil(padY + contentHeight + padY))};
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = color();

    QColor fill = tint;
    // Multiplied by the tint's own alpha, so a translucent tone gives a fainter fill.
    fill.setAlphaF(static_cast<float>(tint.alphaF() * fillOpacity));
    const QRectF capsule = QRectF(rect());
    const double radius = capsule.height() / 2.0;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, fill);

    const double middle = capsule.height() / 2.0;
    const double dot = Theme::scaledF(dotSize);
    const double padX = Theme::scaledF(paddingX);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(QRectF(padX, middle - dot / 2.0, dot, dot));

    painter.setPen(tint);
    const double textLeft = padX + dot + Theme::scaledF(spacing);
    const QRectF textBox(textLeft, 0, capsule.width() - textLeft, capsule.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
