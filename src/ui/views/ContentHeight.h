#pragma once

class QWidget;

// The height a widget's content needs at the given width, measured right now. Nested layouts keep
// their own measurements until the event loop gets round to them; a view that sizes itself at
// once after a change must not be handed last change's height.
[[nodiscard]] int freshHeightForWidth(QWidget* widget, int width);
