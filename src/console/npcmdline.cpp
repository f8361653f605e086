// Placeholder until the subsystem lands: weak, so the real definition replaces it.
#include "console/npcmdline.h"
__attribute__((weak)) void npCommandLine(int, char**, NPdata*) {}
