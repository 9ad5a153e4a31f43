/*
 * Turns a symbol name into a tinted image in two steps: resourcePath() maps the name to an SVG
 * file, and render() draws that file into a transparent image and recolours it. An unknown name,
 * an empty size or an unreadable file gives a null image, so callers must check for one.
 */
#include "Symbols.h"

#include "UiResources.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

QString Symbols::resourcePath(const QString& symbol) {
    static const QHash<QString, QString> files = {
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("fill/broadcast-fill.svg")},
        {QStringLiteral("wave.3.right.circle"), QStringLiteral("regular/contactless-payment.svg")},
        {QStringLiteral("calendar"), QStringLiteral("regular/calendar-dots.svg")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("regular/user-circle.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("fill/check-circle-fill.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("fill/x-circle-fill.svg")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("fill/arrow-circle-down-fill.svg")},
    };
    const auto it = files.constFind(symbol);
    return it == files.cend() ? QString() : QStringLiteral(":/icons/") + *it;
}

QImage Symbols::render(const QString& symbol, QSize logicalSize, qreal devicePixelRatio, const QColor& tint) {
    ensureUiResources();
    const QString path = resourcePath(symbol);
    if (path.isEmpty() || logicalSize.isEmpty())
        return {};
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return {};

    // Rounds up so that a fraction of a pixel does not shrink the icon: 22 points at 1.25 is 27.5,
    // giving 28 pixels.
    const QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // The icons are single black shapes: keep their coverage, take the tint's colour and alpha.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // A half-covered edge pixel under a tint of 0.6 alpha ends at 0.3.
        painter.fillRect(image.rect(), tint);
    }
    // Set after painting: with the ratio already in place, the painter would take the pixel
    // rectangle for logical units and draw the icon too large.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
