#include "FontWarmUp.h"

namespace Platform {

void warmUpFonts() {}

} // namespace Platform
