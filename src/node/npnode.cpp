// Placeholder until the node graph lands.
#include "node/npnode.h"
void npDefaultScene(NPdata*) {}
void npHudItemsCreate(NPdata*) {}
