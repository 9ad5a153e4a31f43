#include "LazyStandardIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {

// An icon that asks the style for the real one the first time it is needed for anything but
// being held: drawn, measured, or asked for its sizes.
class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine(QPointer<const QStyle> style, QStyle::StandardPixmap icon,
                       QPointer<const QWidget> widget)
        : m_style(std::move(style))
        , m_icon(icon)
        , m_widget(std::move(widget)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return real().availableSizes(mode, state);
    }
    // Known without reading: the style has an icon for every standard pixmap it is asked for.
    bool isNull() override { return m_loaded ? m_loaded->isNull() : false; }
    QString key() const override { return QStringLiteral("LazyStandardIcons"); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(m_style, m_icon, m_widget);
        copy->m_loaded = m_loaded;
        return copy;
    }

private:
    const QIcon& real() {
        if (!m_loaded)
            m_loaded = m_style ? m_style->standardIcon(m_icon, nullptr, m_widget) : QIcon();
        return *m_loaded;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_icon;
    QPointer<const QWidget> m_widget;
    std::optional<QIcon> m_loaded;
};

} // namespace

LazyStandardIcons::LazyStandardIcons(QStyle* base)
    : QProxyStyle(base) {}

QIcon LazyStandardIcons::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                      const QWidget* widget) const {
    // An option describes a moment that will be gone by the time the icon is drawn.
    if (option)
        return QProxyStyle::standardIcon(icon, option, widget);
    return QIcon(new DeferredIconEngine(baseStyle(), icon, widget));
}
