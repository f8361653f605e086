// Placeholder until the database console lands.
#include "db/npdbconsole.h"
void npConsoleMenu(NPconsoleData*, NPdata*) {}
void npdbConsoleInput(NPconsoleData*, NPdata*) {}
int npdbConsoleMenuCount(NPconsoleData*, NPdata*) { return 0; }
