// Laying the console input into the ring.
#include "console/npconsoleedit.h"
#include <cstdio>
#include <cstring>
#include "console/npconsole.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "render/nptag.h"
#include "node/nptagrec.h"

namespace {

// Lines of the longest block: the record id line and ">" plus 4,095 characters at 80 a line.
constexpr int kNPconsoleBlockMax = (kNPconsoleInputMax + 1) / kNPconsoleCharMax + 2;

// Text tag edit: the input becomes the edited node's title. Returns the node's record id, or -1 (after
// posting 5173) when the node or its tag is gone. This runs every frame of the edit: only a title
// that really changed counts as a change of the scene (the tag is drawn in the kept scene image),
// so moving the cursor or a frame without a key leaves the kept image in use.
long long npConsoleTagWrite(NPconsoleData& c, NPdata* d) {
  NPsceneGuard guard(d, false);
  NPnode* n = npNodeById(c.tag_node_id, d);
  const NPtagDraw* tag = n ? n->tag : nullptr;
  bool same = tag && strncmp(tag->title, c.input, sizeof tag->title) == 0;
  bool written = npConsoleTitleWrite(n, c.input, d);
  if (!same || !written) npSceneTouch(d);
  if (!written) return -1;
  return static_cast<long long>(n->record_id);
}

}  // namespace

int npConsoleInputLength(NPconsoleData* console) {
  NPconsoleData& c = *console;
  c.input[kNPconsoleInputMax] = '\0';
  int len = static_cast<int>(strlen(c.input));
  if (c.cursor > len) c.cursor = len;
  if (c.cursor < 0) c.cursor = 0;
  return len;
}

bool npConsoleTitleWrite(NPnode* node, const char* text, NPdata* data) {
  NPdata* d = npData(data);
  if (!node || !node->tag) {
    npPostErr(5173, "null tag");
    return false;
  }
  npTagSetText(node->tag, text, d);
  if (node->record_id == 0) npNodeNewRecordId(node, d);
  node->tag->record_id = node->record_id;
  node->tag->table_id = node->np_table_id;
  return true;
}

void npConsoleDraw(NPconsoleData* console, NPdata* data) {
  NPdata* d = npData(data);
  if (!console || !d || console->mode == kNPconsoleOff) return;
  NPconsoleData& c = *console;
  int len = npConsoleInputLength(&c);
  char lines[kNPconsoleBlockMax][kNPconsoleCharMax + 1];
  int count = 0;
  if (c.mode == kNPconsoleTagEdit) {
    long long record = npConsoleTagWrite(c, d);
    if (record < 0) {
      npConsoleLeave(&c, d);
      return;
    }
    snprintf(lines[count++], sizeof lines[0], ">record_id: %lld", record);
  }
  // The first line is ">" and w - 1 characters; line k after it holds w characters from k * w - 1.
  int w = c.char_max > 1 && c.char_max <= kNPconsoleCharMax ? c.char_max : kNPconsoleCharMax;
  int n = (len + 1) / w;
  int k = (c.cursor + 1) / w;  // the line the cursor is on
  c.cursor_col = c.cursor + 1 - k * w;
  c.cursor_row = n - k;
  snprintf(lines[count++], sizeof lines[0], ">%.*s", w - 1, c.input);
  for (int j = 1; j <= n; j++) snprintf(lines[count++], sizeof lines[0], "%.*s", w, c.input + j * w - 1);
  npConsoleBlockWrite(&c, lines, count);
}
