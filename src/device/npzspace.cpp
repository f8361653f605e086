// Empty placeholder until its subsystem lands.
#include "device/npzspace.h"
void npZsUpdate(NPdata*) {}
void npZsRender(NPdata*) {}
