// Empty placeholder until its subsystem lands.
#include "gen/npgitviz.h"
void npGitvizUpdate(NPdata*) {}
