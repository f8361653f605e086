// Start-up step; filled in when its subsystem lands.
#include "render/nptag.h"
void npFontsInit(NPdata*) {}
