#include "ContentHeight.h"

#include <QLayout>
#include <QWidget>

int freshHeightForWidth(QWidget* widget, int width) {
    // Each widget's place in its parent's layout remembers its last size, and each nested layout
    // its last sum; both are normally refreshed from the event loop.
    const auto children = widget->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->updateGeometry();
    const auto layouts = widget->findChildren<QLayout*>();
    for (QLayout* layout : layouts)
        layout->invalidate();
    return widget->heightForWidth(width);
}
