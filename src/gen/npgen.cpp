// Start-up step; filled in when its subsystem lands.
#include "gen/npgen.h"
void npHttpInit(NPdata*) {}
void npIssueFeedInit(NPdata*) {}
int npFileVizBuild(const char*, NPdata*) { return 0; }
void npGitvizRequest(NPdata*) {}
