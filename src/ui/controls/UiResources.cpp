#include "UiResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used from the global namespace.
static void registerUiResources() {
    Q_INIT_RESOURCE(ui_assets);
}

void ensureUiResources() {
    static const bool registered = [] {
        registerUiResources();
        return true;
    }();
    Q_UNUSED(registered);
}
