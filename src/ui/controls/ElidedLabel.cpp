/*
 * Shortens the text only while painting, so text() and sizeHint() still work from the whole
 * string.
 */
#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent) {
    // Markup in the text is shown as typed, and elidedText() cuts plain characters, not tags.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    setToolTip(fontMetrics().horizontalAdvance(text) > width() ? text : QString());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for four ellipses lets a layout squeeze the label below its text's width.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}
