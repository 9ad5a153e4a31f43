#pragma once

#include <QProxyStyle>

// The application's style, with its standard icons read from their files only once something
// draws them. Building a menu bar asks the style for the icon of the button that shows menus that
// do not fit, which this window never needs, and Qt reads an icon file by asking every image
// format plug-in whether it knows the file: four libraries and a JPEG decoder loaded at start for
// nothing. Everything else is the base style's.
class LazyStandardIcons final : public QProxyStyle {
    Q_OBJECT

public:
    // Takes `base` over, as QApplication::setStyle() expects of its style's base.
    explicit LazyStandardIcons(QStyle* base);

    [[nodiscard]] QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                                     const QWidget* widget) const override;
};
