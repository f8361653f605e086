// Start-up step; filled in when its subsystem lands.
#include "render/nphud.h"
void npHudToolLineUpdate(NPdata*) {}
