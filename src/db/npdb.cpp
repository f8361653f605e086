// Start-up step; filled in when its subsystem lands.
#include "db/npdb.h"
void npdbInit(NPdata*) {}
void npdbClose(NPdata*) {}
void npdbCommand(int, bool, bool, NPdata*) {}
