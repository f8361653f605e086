// Start-up step; filled in when its subsystem lands. The frame-loop entries are weak placeholders.
#include "render/nphud.h"
void npHudToolLineUpdate(NPdata*) {}
__attribute__((weak)) void npHudTextUpdate(NPdata*) {}
__attribute__((weak)) void npHudDraw(NPdata*) {}
