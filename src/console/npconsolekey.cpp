// Empty placeholders for the console key hand-over until the line editor lands.
#include "console/npconsolekey.h"
#include "core/npdata.h"

void npConsoleKey(int, int, NPdata*) {}
void npConsoleTagCommit(NPdata*) {}
void npConsolePrompt(NPdata*) {}
void npConsoleTagEditEnd(NPdata* data) {
  data = npData(data);
  if (data && data->console.mode == 3) data->console.mode = 0;
}
