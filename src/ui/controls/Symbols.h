#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// The symbol names the window uses, drawn from the Phosphor icon set.
namespace Symbols {

// Resource path of the icon for a symbol name; empty for a name the window never uses.
[[nodiscard]] QString resourcePath(const QString& symbol);

// The symbol tinted in one colour, rasterised for the given output scale so that it stays crisp.
// The image carries that scale as its device pixel ratio; a null image for an unknown name.
[[nodiscard]] QImage render(const QString& symbol, QSize logicalSize, qreal devicePixelRatio,
                            const QColor& tint);

} // namespace Symbols
