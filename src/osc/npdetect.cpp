// Placeholder until the subsystem lands: weak, so the real definition replaces it.
#include "osc/npdetect.h"
__attribute__((weak)) void npOscTakeDetections(NPdata*) {}
