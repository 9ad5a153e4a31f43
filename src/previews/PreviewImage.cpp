#include "PreviewImage.h"

#include "ui/views/ContentView.h"

#include <QPainter>

#include <cmath>

QImage PreviewImage::of(ContentView& view, double scale) {
    // Shown off screen so that every child is polished and laid out as in the real window.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.syncNow();
    view.show();
    const int width = ContentView::scaledContentWidth();
    const QSize size(width, view.heightForWidth(width));
    view.setFixedSize(size);

    QImage image(QSize(static_cast<int>(std::lround(size.width() * scale)),
                       static_cast<int>(std::lround(size.height() * scale))),
                 QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(scale);
    // The window background reaches under every edge.
    image.fill(Theme(view.appearance()).windowBackground());
    view.render(&image);
    view.hide();
    image.setDevicePixelRatio(1.0);
    return image;
}
