// Start-up step; filled in when its subsystem lands.
#include "interact/npmouse.h"
void npInitMouse(NPdata*) {}
void npMouseDefaults(NPdata*) {}
