#pragma once

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

// A Mac draws a focus ring only once the keyboard has moved focus (Tab, Shift-Tab): a click, a
// window opening or an alert closing never shows one. Controls that draw their own ring call
// track() from focusInEvent and focusOutEvent, trackKey() after each event they handle, and draw
// the ring only while shown() is true.
namespace FocusRing {

inline constexpr const char* property = "kivuKeyboardFocus";

inline void track(QWidget* widget, const QFocusEvent* event) {
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        widget->setProperty(property, event->gotFocus());
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        // Focus leaves and comes back with its window; a ring that was there returns with it.
        break;
    default:
        widget->setProperty(property, false);
        break;
    }
    widget->update();
}

// Tab in a window whose only stop is the focused control leaves focus where it is, with no focus
// event; the user still reached for the keyboard and must see where it acts.
inline void trackKey(QWidget* widget, const QEvent* event) {
    if (event->type() != QEvent::KeyPress || !widget->hasFocus() || widget->property(property).toBool())
        return;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        return;
    widget->setProperty(property, true);
    widget->update();
}

[[nodiscard]] inline bool shown(const QWidget* widget) {
    return widget->hasFocus() && widget->property(property).toBool();
}

} // namespace FocusRing
