// Placeholder until the subsystem lands: weak, so the real definition replaces it.
#include "gen/npgitviz.h"
__attribute__((weak)) void npGitvizUpdate(NPdata*) {}
