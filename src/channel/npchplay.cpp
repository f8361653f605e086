// Placeholder until the subsystem lands: weak, so the real definition replaces it.
#include "channel/npchplay.h"
__attribute__((weak)) void npChPlay(NPdata*) {}
