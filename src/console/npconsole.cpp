// Console record and modes. Contents: start-up; entering a mode; a fresh input line; leaving a mode;
// the database console's steps.
#include "console/npconsole.h"
#include <cstring>
#include "console/npconsoleedit.h"
#include "core/npdata.h"
#include "interact/npmouse.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nptagrec.h"

namespace {

void npReply(const char* text, NPdata* d) { npPostMsg(text, kNPmsgConsole, d); }

}  // namespace

// ---- Start-up ------------------------------------------------------------------------------------

void npInitConsole(NPdata* data) {
  data = npData(data);
  NPconsoleData& c = data->console;
  c.hud_level = 2;
  c.mode = kNPconsoleOff;
  c.line_max = kNPconsoleLineMax;
  c.char_max = kNPconsoleCharMax;
  c.line_index = 0;
  c.ops.exit = npConsoleExit;
  c.ops.echo = npConsoleEcho;
  c.ops.new_line = npConsoleNewLine;
  npHudItemsCreate(data);
}

// ---- Entering a mode -----------------------------------------------------------------------------

void npConsoleCmd(NPdata* data) {
  NPdata* d = npData(data);
  if (!d) return;
  NPconsoleData& c = d->console;
  if (d->mouse.tool == kNPtoolTag) {
    d->node.previous_node = d->node.current_node;
    c.mode = kNPconsoleTagEdit;
    npShowTool(d);  // the tool now reads "Tag Edit"
  }
  if (c.mode == kNPconsoleTagEdit) c.selected = 1;
  else c.mode = kNPconsoleCommand;
  c.visible = 1;
  npConsoleReset(&c);
  if (c.mode == kNPconsoleCommand) {
    npReply("+------------------------ COMMAND CONSOLE --------------------------+", d);
    npReply("+------- Type 'help' and press Enter to get list of commands -------+", d);
  } else {
    npReply("+------------------------- TEXT TAG EDIT ---------------------------+", d);
  }
  npReply(">", d);
  npConsolePrompt(&c, d);
}

void npConsoleReset(NPconsoleData* console) {
  if (!console) return;
  memset(console->input, 0, sizeof console->input);
  memset(console->lines, 0, sizeof console->lines);
  console->cursor = console->cursor_row = console->cursor_col = 0;
  console->block_lines = 0;
}

// ---- A fresh input line ----------------------------------------------------------------------------

void npConsolePrompt(NPconsoleData* console, NPdata* data) {
  NPdata* d = npData(data);
  if (!console || !d) return;
  NPconsoleData& c = *console;
  if (c.mode == kNPconsoleTagEdit) {
    // The current node becomes the node being edited; a node without a tag is reported when the
    // input is laid out, which then ends the edit. Only read here: not a change of the scene.
    NPsceneGuard guard(d, false);
    NPnode* n = d->node.current_node;
    c.tag_node_id = n && n->tag ? n->id : 0;
    if (n && n->tag) {
      size_t len = strnlen(n->tag->title, sizeof n->tag->title);
      if (len > static_cast<size_t>(kNPconsoleInputMax - 1)) {
        npPostErr(5170, "title exceeds kNPconsoleInputMax");
      } else {
        memcpy(c.input, n->tag->title, len);
        c.input[len] = '\0';
        c.cursor = static_cast<int>(len);
        c.selected = 1;
      }
    }
  } else if (c.mode == kNPconsoleCommand) {
    npReply(">", d);
    c.input[0] = '\0';
    c.cursor = 0;
  }
  npConsoleDraw(&c, d);
}

// ---- Leaving a mode ---------------------------------------------------------------------------------

void npConsoleLeave(NPconsoleData* console, NPdata*) {
  if (!console) return;
  console->mode = kNPconsoleOff;
  console->visible = 0;
  console->selected = 0;
  console->block_lines = 0;  // what the input showed stays in the ring as history
  console->tag_node_id = 0;
  // The help box showed 40 lines over the data: leaving the console gives back the HUD level of before.
  if (console->help_hud_level > 0) console->hud_level = console->help_hud_level - 1;
  console->help_hud_level = 0;
}

// ---- The database console's steps ---------------------------------------------------------------------

void npConsoleExit(NPconsoleData* console, NPdata* data) {
  NPdata* d = npData(data);
  if (!console) return;
  npConsoleLeave(console, d);
  npPostMsg("Exit Console Mode", kNPmsgInfo, d);
  npPostMsg("Keyboard: Game Mode", kNPmsgInfo, d);
}

void npConsoleEcho(NPconsoleData* console, NPdata* data) {
  NPdata* d = npData(data);
  if (!console) return;
  npPostMsgF(kNPmsgConsole, d, ">%.253s", console->input);
  console->selected = 1;
  npConsolePrompt(console, d);
}

void npConsoleNewLine(NPconsoleData* console, NPdata* data) {
  NPdata* d = npData(data);
  if (!console) return;
  npReply(">", d);
  console->input[0] = '\0';
  console->cursor = 0;
  console->cursor_col = 1;
  npConsolePrompt(console, d);
}
