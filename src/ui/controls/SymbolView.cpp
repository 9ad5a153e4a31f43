/*
 * Shows one symbol and keeps its last rasterised image. The setters store state and ask for a
 * repaint; paintEvent works out colour and screen ratio, and calls Symbols::render() only when the
 * key built from them differs.
 */
#include "SymbolView.h"

#include "Symbols.h"
#include "Theme.h"

#include <QPaintEngine>
#include <QPainter>

SymbolView::SymbolView(QWidget* parent)
    : QWidget(parent)
    , m_iconSize(Theme::scaled(iconSize)) {
    setFixedSize(Theme::scaled(frameWidth), m_iconSize);
}

void SymbolView::setSymbol(const QString& symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setIconSize(int size, int frame) {
    m_iconSize = Theme::scaled(size);
    setFixedSize(Theme::scaled(frame), m_iconSize);
    update();
}

void SymbolView::setTone(Tone tone) {
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

QColor SymbolView::tint() const {
    return Theme::of(this).tone(m_tone);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget's own ratio is the screen's; an image rendered at 2x must be rasterised at 2x.
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    const QColor colour = tint();
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(m_symbol).arg(m_iconSize).arg(ratio).arg(colour.rgba());
    // Colour belongs in the key because a palette change alters it without a setter being called.
    // A null result is remembered too, so a failed render is not retried on each repaint.
    if (key != m_imageKey) {
        m_image = Symbols::render(m_symbol, QSize(m_iconSize, m_iconSize), ratio, colour);
        m_imageKey = key;
    }
    if (m_image.isNull())
        return;
    // A 22-point icon in a 30-point frame starts 4 in from the left at scale 1.
    painter.drawImage(QPointF((width() - m_iconSize) / 2.0, 0), m_image);
}
