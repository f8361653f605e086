// Start-up step; filled in when its subsystem lands.
#include "device/npdevice.h"
void npInitDevices(NPdata*) {}
void npStereoInit(NPdata*) {}
void npStereoClose(NPdata*) {}
