// Start-up step; filled in when its subsystem lands.
#include "data/nppaths.h"
void npInitPaths(NPdata*) {}
