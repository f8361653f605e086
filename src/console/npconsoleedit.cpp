// Placeholder until the subsystem lands: weak, so the real definition replaces it.
#include "console/npconsoleedit.h"
__attribute__((weak)) void npConsoleDraw(NPconsoleData*, NPdata*) {}
