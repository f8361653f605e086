// Mouse smoothing.
#include "interact/npsmooth.h"
#include "core/npdata.h"
void npMouseSmooth(NPdata*) {}
