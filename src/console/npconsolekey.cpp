// Placeholders for the console key hand-over: weak, so the line editor's definitions replace them.
#include "console/npconsolekey.h"
#include "core/npdata.h"

__attribute__((weak)) void npConsoleKey(int, int, NPdata*) {}
__attribute__((weak)) void npConsoleTagCommit(NPdata*) {}
__attribute__((weak)) void npConsolePrompt(NPdata*) {}
__attribute__((weak)) void npConsoleTagEditEnd(NPdata* data) {
  data = npData(data);
  if (data && data->console.mode == 3) data->console.mode = 0;
}
