#pragma once

#include <QScrollArea>

// Holds a window's content, which sizes itself, and shows all of it while it fits the room the
// window has; beyond that it is cut to the room and scrolls vertically, with its bar beside the
// content rather than over it. A control that takes focus from the keyboard is scrolled into view.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit FittingScrollArea(QWidget* content, QWidget* parent = nullptr);

    // The size that shows the content's present size within at most `room` of height.
    [[nodiscard]] QSize sizeFor(QSize content, int room) const;
    // Takes that size for the content's present size.
    void fit(int room);
    [[nodiscard]] bool scrolls() const;

    // The height left for content on the screen a window is on, once the window's own frame and
    // what it puts above the content (`above`) are taken off.
    [[nodiscard]] static int roomOnScreen(const QWidget* window, int above);
};
