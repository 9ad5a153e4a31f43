#pragma once

// The icons and the application icon are compiled into this static library; its resources are
// registered on first use, since a static library's own initialiser is dropped by the linker.
void ensureUiResources();
