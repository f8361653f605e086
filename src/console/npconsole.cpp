// Console record: initialisation of the console ring, mode and the HUD items it owns.
#include "console/npconsole.h"
#include "core/npdata.h"
#include "node/npnode.h"

void npInitConsole(NPdata* data) {
  data = npData(data);
  NPconsoleData& c = data->console;
  c.hud_level = 2;
  c.mode = 0;
  c.line_max = kNPconsoleLineMax;
  c.char_max = kNPconsoleCharMax;
  c.line_index = 0;
  npHudItemsCreate(data);
}

void npConsoleCmd(NPdata*) {}
