// Global, file and service commands (placeholder until they land).
#include "interact/npglobalcmd.h"
void npGlobalCommand(int, NPdata*) {}
