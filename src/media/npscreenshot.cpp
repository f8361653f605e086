// Placeholder until the subsystem lands: weak, so the real definition replaces it.
#include "media/npscreenshot.h"
__attribute__((weak)) void npScreenGrab(NPdata*) {}
