// Console line editor: characters and editing keys while a console mode is on, and the text tag edit
// steps of the mouse tools. Contents: editing the input; Enter and Escape; keys; tag edit steps.
#include "console/npconsolekey.h"
#include <cstring>
#include "console/npconsoleedit.h"
#include "console/npconsolerun.h"
#include "core/npdata.h"
#include "db/npdbconsole.h"
#include "interact/npmouse.h"

namespace {

constexpr int kNPmenuPageItems = 20;  // database list items on one page

// ---- Editing the input -----------------------------------------------------------------------------

void npClearInput(NPconsoleData& c) {
  c.input[0] = '\0';
  c.cursor = 0;
  c.selected = 0;
}

void npBackspace(NPconsoleData& c) {
  if (c.selected) {
    npClearInput(c);
    return;
  }
  int len = npConsoleInputLength(&c);
  if (c.cursor == 0) return;
  memmove(c.input + c.cursor - 1, c.input + c.cursor, static_cast<size_t>(len - c.cursor + 1));
  c.cursor--;
}

// Delete: the character at the cursor goes (the whole input when it is selected).
void npDeleteForward(NPconsoleData& c) {
  if (c.selected) {
    npClearInput(c);
    return;
  }
  int len = npConsoleInputLength(&c);
  if (c.cursor < len) memmove(c.input + c.cursor, c.input + c.cursor + 1, static_cast<size_t>(len - c.cursor));
}

// Types ch at the cursor. A selected input is replaced. The line takes kNPconsoleTypedMax characters
// (a tag title kNPtagTitleMax): at the limit nothing is typed at its end, and typing inside drops the
// last character, so the terminator always stays.
void npInsert(NPconsoleData& c, char ch) {
  if (c.selected) npClearInput(c);
  int max = c.mode == kNPconsoleTagEdit ? kNPtagTitleMax : kNPconsoleTypedMax;
  int len = npConsoleInputLength(&c);
  if (c.cursor >= max) return;
  if (len >= max) {
    len = max - 1;
    c.input[len] = '\0';
  }
  memmove(c.input + c.cursor + 1, c.input + c.cursor, static_cast<size_t>(len - c.cursor + 1));
  c.input[c.cursor++] = ch;
}

// ---- Enter and Escape --------------------------------------------------------------------------------

void npEnter(NPconsoleData& c, NPdata* d) {
  switch (c.mode) {
    case kNPconsoleCommand: npConsoleRun(&c, d); break;
    case kNPconsoleTagEdit:
      npConsoleLeave(&c, d);
      npPostMsg("mode: Tag Style", kNPmsgInfo, d);
      npShowTool(d);
      break;
    case kNPconsoleDatabase: npdbConsoleInput(&c, d); break;
    default: break;
  }
}

void npEscape(NPconsoleData& c, NPdata* d) {
  npConsoleLeave(&c, d);
  npPostMsg("Leave Console", kNPmsgInfo, d);
  npPostMsg("Keyboard: Game Mode", kNPmsgInfo, d);
  npShowTool(d);
}

// Up and Down in the database console: the previous page (the first wraps to the last) or the next
// (the list wraps from the last to the first when it is shown).
void npMenuPage(NPconsoleData& c, int step, NPdata* d) {
  int last = (npdbConsoleMenuCount(&c, d) - 1) / kNPmenuPageItems;
  if (last < 0) last = 0;
  if (step < 0) c.page = c.page > 0 ? c.page - 1 : last;
  else c.page = c.page + 1;
  npConsoleMenu(&c, d);
}

// ---- Keys ------------------------------------------------------------------------------------------------

// A character key. Returns false when the key hands the line on (Enter, Escape) instead of editing it.
bool npCharKey(NPconsoleData& c, int key, NPdata* d) {
  switch (key) {
    case 8: npBackspace(c); return true;
    case 13: npEnter(c, d); return false;
    case 27: npEscape(c, d); return false;
    case 127: npDeleteForward(c); return true;
    default:
      if (key < 32 || key > 255) return false;  // other control characters type nothing
      npInsert(c, static_cast<char>(key));
      return true;
  }
}

bool npEditKey(NPconsoleData& c, int key, NPdata* d) {
  if ((key == kNPconsoleKeyUp || key == kNPconsoleKeyDown) && c.mode != kNPconsoleTagEdit) {
    if (c.mode == kNPconsoleCommand) npConsoleRun(&c, d);
    else if (c.mode == kNPconsoleDatabase) npMenuPage(c, key == kNPconsoleKeyUp ? -1 : 1, d);
    return false;
  }
  int len = npConsoleInputLength(&c);
  switch (key) {
    case kNPconsoleKeyLeft:
    case kNPconsoleKeyUp:  // text tag edit: Up and Down move like Left and Right
      if (key == kNPconsoleKeyLeft && c.selected && !d->key.shift) c.cursor = 0;
      else if (c.cursor > 0) c.cursor--;
      return true;
    case kNPconsoleKeyRight:
    case kNPconsoleKeyDown:
      if (c.cursor < len) c.cursor++;
      return true;
    default: return false;
  }
}

}  // namespace

void npConsoleKey(int key, int source, NPdata* data) {
  NPdata* d = npData(data);
  if (!d) return;
  NPconsoleData& c = d->console;
  if (c.mode == kNPconsoleOff) return;
  bool edited = false;
  if (source == kNPconsoleKeyChar) edited = npCharKey(c, key, d);
  else if (source == kNPconsoleKeyEdit) edited = npEditKey(c, key, d);
  if (!edited) return;
  c.selected = 0;
  npConsoleDraw(&c, d);
}

// ---- Tag edit steps -----------------------------------------------------------------------------------------

void npConsoleTagCommit(NPdata* data) {
  NPdata* d = npData(data);
  if (d && d->console.mode == kNPconsoleTagEdit) npConsoleRunTitle(&d->console, d);
}

void npConsoleTagEditEnd(NPdata* data) {
  NPdata* d = npData(data);
  if (d && d->console.mode == kNPconsoleTagEdit) npConsoleLeave(&d->console, d);
}
