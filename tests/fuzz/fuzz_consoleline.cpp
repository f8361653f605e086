// Fuzzes the console: any bytes typed into it as keys (a line feed is Enter; bytes 1 to 4 are the
// arrow keys), in the mode the first byte picks, so every line also runs through the command
// language. The input line and the ring must stay terminated and the cursor inside the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "common/npquiet.h"
#include "console/npconsole.h"
#include "console/npconsolekey.h"
#include "core/npdata.h"
#include "interact/npmouse.h"
#include "node/npnode.h"
#include "node/npnodeops.h"

namespace {

NPdata* npFuzzContext() {
  static NPdata* data = [] {
    static NPquietStdout quiet;  // replies and traces stay off the output for the whole run
    NPdata* d = npQuietContext();
    d->start.commands_accepted = true;
    d->start.display_ready = true;
    return d;
  }();
  return data;
}

void npCheck(NPdata* d) {
  const NPconsoleData& c = d->console;
  size_t len = strnlen(c.input, sizeof c.input);
  if (len > static_cast<size_t>(kNPconsoleTypedMax) + 1 || c.cursor < 0 || static_cast<size_t>(c.cursor) > len)
    __builtin_trap();
  for (const auto& line : c.lines)
    if (line[kNPconsoleCharMax] != '\0') __builtin_trap();
  if (c.block_lines < 0 || c.block_lines > kNPconsoleLineMax || c.line_index < 0 || c.line_index >= kNPconsoleLineMax)
    __builtin_trap();
}

// Keeps the scene small between inputs: the data roots, the added cameras and their nodes go again.
void npFuzzCleanScene(NPdata* d) {
  NPsceneGuard hold(d);
  NPnodeData& nd = d->node;
  while (nd.root_count > kNPfixedRoots) npNodeRemove(nd.root[nd.root_count - 1], d);
  NPnode* cam = nd.camera;
  while (cam->child_count > 3) npNodeRemove(cam->child[cam->child_count - 1], d);
  for (int i = 0; i < cam->child_count; i++) npNodeRemoveChildren(cam->child[i], d);
  for (int i = 0; i < 3; i++) npNodeNew(kNPnodeGlyph, i == 0 ? nd.grid : nd.root[nd.root_count - 1], d);
  npSelectNode(nd.root[nd.root_count - 1], d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* d = npFuzzContext();
  npFuzzCleanScene(d);
  NPconsoleData& c = d->console;
  int pick = size ? bytes[0] % 4 : 0;  // command console, text tag edit, database console, or the Tag tool's command console
  d->mouse.tool = pick == 1 ? kNPtoolTag : kNPtoolCombo;
  d->mouse.pick_mode = 3;
  npConsoleCmd(d);
  if (pick == 2) c.mode = kNPconsoleDatabase;
  if (pick == 3) {
    c.mode = kNPconsoleCommand;
    d->mouse.tool = kNPtoolTag;
  }
  static const int kArrows[] = {kNPconsoleKeyLeft, kNPconsoleKeyRight, kNPconsoleKeyDown, kNPconsoleKeyUp};
  for (size_t i = 1; i < size; i++) {
    if (c.mode == kNPconsoleOff) npConsoleCmd(d);  // Escape or Enter left the console: open it again
    int b = bytes[i];
    d->key.shift = b == 4;
    if (b >= 1 && b <= 4) npConsoleKey(kArrows[b - 1], kNPconsoleKeyEdit, d);
    else npConsoleKey(b == '\n' ? 13 : b, kNPconsoleKeyChar, d);
    if (i % 64 == 0) npMsgTransfer(d);
    npCheck(d);
  }
  npMsgTransfer(d);
  npCheck(d);
  d->key.shift = false;
  npConsoleLeave(&c, d);
  return 0;
}
