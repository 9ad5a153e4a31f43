/*
 * Finds an icon file and paints it at whatever size the widget has. load() leaves a vector
 * renderer, a raster image or neither, and paintEvent tries them in that order before turning to
 * the application's window icon. Files are read in load(), not on each repaint.
 */
#include "Logo.h"

#include "agent/Locations.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>

Logo::Logo(QWidget* parent)
    : QWidget(parent) {
    load(bundleResources());
}

// Defined here because destroying the unique_ptr needs the full QSvgRenderer type, which the
// header only declares.
Logo::~Logo() = default;

QString Logo::bundleResources() {
    return QDir(Agent::mainBundle()).filePath(QStringLiteral("Contents/Resources"));
}

void Logo::setResourcesFolder(const QString& folder) {
    load(folder);
    update();
}

void Logo::load(const QString& folder) {
    // Dropping the earlier results first keeps an old icon from outliving a switch to a folder
    // that has none, and leaves at most one of m_svg and m_image set.
    m_source.clear();
    m_svg.reset();
    m_image = QImage();
    const QDir dir(folder);
    // The platform's own icon container first, where an image plugin can read it; then the
    // scalable drawing every build ships, then a plain raster.
    for (const char* name : {"AppIcon.icns", "AppIcon.svg", "AppIcon.png"}) {
        const QString path = dir.filePath(QLatin1String(name));
        if (!QFileInfo(path).isFile())
            continue;
        if (path.endsWith(QLatin1String(".svg"))) {
            auto svg = std::make_unique<QSvgRenderer>(path);
            if (!svg->isValid())
                continue;
            m_svg = std::move(svg);
        } else {
            QImageReader reader(path);
            QImage image = reader.read();
            if (image.isNull())
                continue;
            m_image = std::move(image);
        }
        // Set only after a successful decode, so a broken file moves the search on to the next
        // name.
        m_source = path;
        return;
    }
}

void Logo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF frame = QRectF(rect());
    if (m_svg) {
        painter.setRenderHint(QPainter::Antialiasing);
        m_svg->render(&painter, frame);
        return;
    }
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, m_image);
        return;
    }
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return;
    QPixmap pixmap = icon.pixmap(size(), ratio);
    painter.drawPixmap(rect(), pixmap);
}
