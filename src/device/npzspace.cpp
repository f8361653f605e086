// Placeholder until the subsystem lands: weak, so the real definition replaces it.
#include "device/npzspace.h"
__attribute__((weak)) void npZsUpdate(NPdata*) {}
__attribute__((weak)) void npZsRender(NPdata*) {}
