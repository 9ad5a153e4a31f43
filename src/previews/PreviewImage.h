#pragma once

#include <QImage>

class ContentView;

namespace PreviewImage {

// The view drawn over the window background at its own size, `scale` pixels per point, without
// putting anything on screen.
[[nodiscard]] QImage of(ContentView& view, double scale);

} // namespace PreviewImage
