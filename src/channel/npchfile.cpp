// Channel file placeholders: nothing is loaded or subscribed until the channel loader lands.
#include "channel/npchfile.h"

void npChFileLoad(const char*, int, NPdata*) {}
void npChSyncNodes(NPdata*) {}
