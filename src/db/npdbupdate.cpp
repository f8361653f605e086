// Placeholder until the subsystem lands: weak, so the real definition replaces it.
#include "db/npdbupdate.h"
__attribute__((weak)) void npdbFrameUpdate(NPdata*) {}
