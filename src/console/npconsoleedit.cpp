// Empty placeholder until its subsystem lands.
#include "console/npconsoleedit.h"
void npConsoleDraw(NPconsoleData*, NPdata*) {}
