// Empty placeholder until its subsystem lands.
#include "channel/npchplay.h"
void npChPlay(NPdata*) {}
