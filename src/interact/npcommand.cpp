// Command dispatcher (being filled in).
#include "interact/npcommand.h"
#include "core/npdata.h"
int npCommandDispatch(int, NPdata*) { return 0; }
void npCommandNode(int, NPdata*) {}
void npCommandOnNode(int, NPnode*, NPdata*) {}
void npApplyHideLevel(NPdata*) {}
