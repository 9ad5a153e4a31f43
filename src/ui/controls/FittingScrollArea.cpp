#include "FittingScrollArea.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

FittingScrollArea::FittingScrollArea(QWidget* content, QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Not a stop of its own for Tab: the controls inside are, and each is scrolled into view.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content keeps its own size; the area only ever shows it or a slice of it.
    setWidgetResizable(false);
    setWidget(content);
    // The content paints its own background; the viewport shows the window's behind any gap.
    viewport()->setAutoFillBackground(false);
}

QSize FittingScrollArea::sizeFor(QSize content, int room) const {
    if (content.height() <= room || room <= 0)
        return content;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return {content.width() + bar, room};
}

void FittingScrollArea::fit(int room) {
    const QWidget* content = widget();
    if (!content)
        return;
    const QSize size = sizeFor(content->size(), room);
    if (size != this->size() || minimumSize() != maximumSize())
        setFixedSize(size);
}

bool FittingScrollArea::scrolls() const {
    const QWidget* content = widget();
    return content && content->height() > height();
}

int FittingScrollArea::roomOnScreen(const QWidget* window, int above) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    // The frame is known once the window manager has framed the window; until then the title
    // bar's height is a guess, taken from the style.
    int frame = window->frameGeometry().height() - window->geometry().height();
    if (frame <= 0 && window->isWindow() && !window->isVisible())
        frame = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return screen->availableGeometry().height() - frame - above;
}
