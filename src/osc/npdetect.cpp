// Empty placeholder until its subsystem lands.
#include "osc/npdetect.h"
void npOscTakeDetections(NPdata*) {}
