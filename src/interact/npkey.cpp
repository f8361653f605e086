// Start-up step; filled in when its subsystem lands.
#include "interact/npkey.h"
void npInitKeyboard(NPdata*) {}
