// Empty placeholder until its subsystem lands.
#include "db/npdbupdate.h"
void npdbFrameUpdate(NPdata*) {}
