// Start-up step; filled in when its subsystem lands.
#include "osc/nposc.h"
void npOscInitDefaults(NPdata*) {}
void npOscStartAll(NPdata*) {}
