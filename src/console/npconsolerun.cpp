// The command console's language. Contents: help box; numbers and ranges; selections; creating and
// deleting; the tag title; running a line.
#include "console/npconsolerun.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "channel/npchannel.h"
#include "channel/npchfile.h"
#include "console/npconsole.h"
#include "console/npconsoleedit.h"
#include "core/npdata.h"
#include "gen/npgitviz.h"
#include "table/nptable.h"
#include "table/nptablemap.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "interact/npmouse.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "platform/npos.h"
#include "node/npcamera.h"
#include "render/npframe.h"
#include "render/nphud.h"
#include "table/nptreescene.h"

namespace {

// ---- Help box --------------------------------------------------------------------------------------

constexpr const char* kNPhelpBox[] = {
    "+-------------------- GUI Command Console Help ---------------------+",
    "| Console commands can be used to create, select and modify, etc... |",
    "| Some commands except shortcuts and have syntax flexibility.       |",
    "+-------------------------------------------------------------------+",
    "|                                                                   |",
    "| new           - create default glyph node                           |",
    "| new grid      - create grid or can specify 'camera'               |",
    "| delete        - delete current item                               |",
    "| del all       - delete all (glyph) nodes using shortcut 'del'       |",
    "|                                                                   |",
    "| pick 22       - pick a specific node without selecting it         |",
    "|                                                                   |",
    "| sel all       - select all (glyph) nodes using shortcut 'sel'       |",
    "| sel none      - clear selection                                   |",
    "| sel first     - first, last, next, prev, root, parent, or child   |",
    "| sel 42        - specify a node by record_id                       |",
    "| sel 42:99     - select a range of nodes by record_id              |",
    "|                                                                   |",
    "| sel branch=1    - branches with level = 1                         |",
    "| sel branch 3:5  - branches with level 3-5                         |",
    "| sel branch all  - all or none, ignores leafs                      |",
    "| sel branch tips - branches that have only leafs attached          |",
    "|                                                                   |",
    "| sel leaf 3:5    - leafs with level 1-3 or can use all, none, tips |",
    "|                                                                   |",
    "| sel level 3:7           - nodes with (branch) level = 3 to 7      |",
    "| sel level 3:7 cc 8:25   - level 3-7 with child count range 8-25   |",
    "|                                                                   |",
    "| set rotate_rate_z=1.7   - spin selected nodes on z-axis           |",
    "|                                                                   |",
    "| gitviz          - viz online issues from github                   |",
    "|                                                                   |",
    "| quit            - close tavu (as closing the window)              |",
    "|                                                                   |",
    "+-------------------------------------------------------------------+",
};

void npReply(const char* text, NPdata* d) { npPostMsg(text, kNPmsgConsole, d); }

bool npIsDigit(char c) { return c >= '0' && c <= '9'; }
bool npStarts(const char* text, const char* word, size_t n) { return strncmp(text, word, n) == 0; }

// ---- Numbers and ranges --------------------------------------------------------------------------

// Reads a number at *p as the row parser does (blanks skipped, no digits read as 0). Returns false for
// a negative number and for one beyond the int range, which never name an id or a level.
bool npReadNumber(const char** p, int* out) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') s++;
  bool negative = *s == '-' && npIsDigit(s[1]);
  if (negative) s++;
  int64_t v = 0;
  bool over = false;
  for (; npIsDigit(*s); s++) {
    v = v * 10 + (*s - '0');
    if (v > INT32_MAX) {
      over = true;
      v = INT32_MAX;
    }
  }
  *p = s;
  *out = static_cast<int>(v);
  return !negative && !over;
}

// ---- Selections ----------------------------------------------------------------------------------

// After a range selection: unless the current node is selected, the last glyph selected becomes it.
void npRangeDone(NPnode* last, NPdata* d) {
  NPnode* cur = d->node.current_node;
  if (last && !(cur && cur->selected)) npSelectNode(last, d);
  npFrameSelectionList(d);
}

// Selects the glyphs whose ids lie in first..last.
void npSelectIds(int first, int last, NPdata* d) {
  NPnodeData& nd = d->node;
  NPnode* chosen = nullptr;
  int top = nd.max_id < kNPnodeMax ? nd.max_id : kNPnodeMax - 1;
  if (last < top) top = last;
  for (int i = first > 1 ? first : 1; nd.id && i <= top; i++) {
    NPnode* n = nd.id[i];
    if (!n || n->type != kNPnodeGlyph) continue;
    n->selected = 1;
    chosen = n;
  }
  npRangeDone(chosen, d);
}

enum NPlevelKind { kNPlevelAny, kNPlevelBranch, kNPlevelLeaf };

// Selects the glyphs whose branch level lies in first..last: any, with children (branch), or without
// children and with a branch flag of 0 (leaf).
void npSelectLevels(int first, int last, NPlevelKind kind, NPdata* d) {
  NPnodeData& nd = d->node;
  npPrintF("range: %d-%d\n", first, last);
  NPnode* chosen = nullptr;
  int top = nd.max_id < kNPnodeMax ? nd.max_id : kNPnodeMax - 1;
  for (int i = 1; nd.id && i <= top; i++) {
    NPnode* n = nd.id[i];
    if (!n || n->type != kNPnodeGlyph || n->branch_level < first || n->branch_level > last) continue;
    if (kind == kNPlevelBranch && n->child_count == 0) continue;
    if (kind == kNPlevelLeaf && (n->child_count != 0 || n->aux_b.x != 0.0f)) continue;
    n->selected = 1;
    chosen = n;
  }
  npRangeDone(chosen, d);
}

// "branch" or "leaf" and one more character, then a range or one of "all", "tips", "none".
void npSelectCategory(const char* line, const char* text, NPlevelKind kind, NPdata* d) {
  size_t skip = kind == kNPlevelBranch ? 7 : 5;
  const char* rest = strlen(text) >= skip ? text + skip : "";
  int base = kind == kNPlevelBranch ? kNPcmdSelectBranchAll : kNPcmdSelectLeafAll;
  if (npIsDigit(rest[0])) {
    int first, last;
    if (npConsoleRange(rest, &first, &last)) npSelectLevels(first, last, kind, d);
    else npPostMsgF(kNPmsgConsole, d, "Unknown Range: %.20s", line);
  } else if (npStarts(rest, "all", 3)) {
    npCommandDispatch(base, d);
  } else if (npStarts(rest, "tip", 3)) {
    npCommandDispatch(base + 1, d);
  } else if (npStarts(rest, "non", 3)) {
    npCommandDispatch(base + 2, d);
  } else {
    npReply(kind == kNPlevelBranch ? "unknown command" : "Unknown Select Command", d);
  }
}

// The words after "sel " or "select ".
void npSelectCommand(const char* line, const char* text, NPdata* d) {
  NPnodeData& nd = d->node;
  if (npStarts(text, "all", 3) || npStarts(text, "*", 1)) {
    npCommandDispatch(kNPcmdSelectAll, d);
  } else if (npStarts(text, "none", 4)) {
    npCommandDispatch(kNPcmdSelectNone, d);
  } else if (npStarts(text, "firs", 4)) {
    if (nd.root_count > kNPfixedRoots) npSelectNode(nd.root[kNPfixedRoots], d);
  } else if (npStarts(text, "last", 4)) {
    if (nd.root_count > 0) npSelectNode(nd.root[nd.root_count - 1], d);
  } else if (npStarts(text, "parent", 6)) {
    npCommandDispatch(kNPcmdNodeUp, d);
  } else if (npStarts(text, "child", 5)) {
    npCommandDispatch(kNPcmdNodeDown, d);
  } else if (npStarts(text, "or", 2) || npStarts(text, "!", 1)) {
    npReply("parsing under construction: or !", d);
  } else if (npIsDigit(text[0]) || (text[0] == ' ' && npIsDigit(text[1]))) {
    int first, last;
    if (npConsoleRange(text, &first, &last)) npSelectIds(first, last, d);
    else npPostMsgF(kNPmsgConsole, d, "Unknown Range: %.50s", line);
  } else if (npStarts(text, "level", 5)) {
    const char* rest = strlen(text) >= 6 ? text + 6 : "";
    int first, last;
    if (npIsDigit(rest[0]) && npConsoleRange(rest, &first, &last)) npSelectLevels(first, last, kNPlevelAny, d);
    else npPostMsgF(kNPmsgConsole, d, "Unknown Range: %.20s", line);
  } else if (npStarts(text, "branch", 6)) {
    npSelectCategory(line, text, kNPlevelBranch, d);
  } else if (npStarts(text, "leaf", 4)) {
    npSelectCategory(line, text, kNPlevelLeaf, d);
  } else {
    npPostMsgF(kNPmsgConsole, d, "Unknown Select Command: %.40s", line);
  }
}

// A node a pick can make current: a glyph, grid, link, camera or HUD item.
bool npPickable(const NPnode* n) {
  return n && (n->type == kNPnodeGlyph || n->type == kNPnodeGrid || n->type == kNPnodeLink ||
               n->type == kNPnodeCamera || n->type == kNPnodeHUD);
}

// "pick " and a node id: that node becomes current, the selection stays as it is. A pick that
// fails (no number, no such node, a node that cannot be current) makes the main grid current, so
// that a "del" after it finds nothing it may delete instead of the node that was current before.
void npPickCommand(const char* line, NPdata* d) {
  const char* text = line + 5;
  if (!npIsDigit(text[0])) {
    npPostMsgF(kNPmsgConsole, d, "Unknown: %.20s", line);
    npSelectNode(d->node.grid, d);
    return;
  }
  int id = 0;
  bool read = npReadNumber(&text, &id) && id < kNPnodeMax;
  NPnode* n = read ? npNodeById(id, d) : nullptr;
  if (npPickable(n)) {
    npSelectNode(n, d);
    return;
  }
  npPostMsgF(kNPmsgConsole, d, "Nothing picked: %.20s", line + 5);
  npSelectNode(d->node.grid, d);
}

// ---- Creating and deleting -------------------------------------------------------------------------

// "new", "new glyph", "new grid", "new camera": the pick mode of the kind, then a new node.
void npNewCommand(const char* line, NPdata* d) {
  int mode = 0;
  if (strlen(line) == 3 || npStarts(line, "new glyph", 8)) mode = 3;
  else if (npStarts(line, "new grid", 8)) mode = 2;
  else if (npStarts(line, "new camera", 8)) mode = 1;
  if (!mode) {
    npPostMsgF(kNPmsgConsole, d, "Unknown Parameter: %.20s", line);
    return;
  }
  static constexpr int kModeCommand[] = {0, kNPcmdCameraMode, kNPcmdGridMode, kNPcmdGlyphMode};
  if (d->mouse.pick_mode != mode) npCommandDispatch(kModeCommand[mode], d);
  npCommandDispatch(kNPcmdNew, d);
}

// Deletes every user tree (roots 4 and up), last first, reporting progress and the time taken.
void npDeleteAll(NPdata* d) {
  NPnodeData& nd = d->node;
  double start = npGetTime();
  npSelectNode(nd.grid, d);
  nd.previous_node = nd.grid;
  nd.link_end = nullptr;
  while (nd.root_count > kNPfixedRoots) {
    int before = nd.root_count;
    npNodeRemove(nd.root[nd.root_count - 1], d);
    if (nd.root_count >= before) break;  // a root that cannot go would stop the loop for good
    if (nd.root_count % 1000 == 0) npPrintF("%d ", nd.root_count);
  }
  npPrintF("\n%.6fs\n", npGetTime() - start);
  npFrameSelectionList(d);
  npSetCamTarget(d);
}

// "del" and "delete": the current item, or with " all" or " *" every user tree.
void npDelCommand(const char* line, NPdata* d) {
  size_t len = strlen(line);
  const char* rest = npStarts(line, "del ", 4) ? line + 3 : (len >= 6 ? line + 6 : "");
  if (npStarts(rest, " all", 4) || npStarts(rest, " *", 2)) npDeleteAll(d);
  else npCommandDispatch(kNPcmdDelete, d);
}

// ---- Channels ----------------------------------------------------------------------------------------

// "channels load" loads the channel set (the files "tavuch%04d.csv" and "tavuchmap%04d.csv" of the
// CSV folder); "channels save" writes the channel map to the CSV folder as "tavuchmap0001.csv".
void npChannelsCommand(const char* line, NPdata* d) {
  if (!strcmp(line, "channels load")) {
    npLoadChMap(d);
    npHudToolLineUpdate(d);
  } else if (!strcmp(line, "channels save")) {
    if (npSaveChMap(d)) npPostMsgF(kNPmsgConsole, d, "Channel map saved: %d rows", npChMapCount(d));
    else npReply("Channel map not saved", d);
  } else {
    npPostMsgF(kNPmsgConsole, d, "Unknown Parameter: %.20s", line);
  }
}

// ---- The tag title -----------------------------------------------------------------------------------

// The line becomes node's tag title; the node gets a record id when it has none, the tag takes the
// record and table ids, and a hidden tag is shown.
void npTitleStore(NPnode* n, const char* line, NPdata* d) {
  if (npConsoleTitleWrite(n, line, d) && n->tag_mode == 0) n->tag_mode = 1;
}

// ---- Trees ----------------------------------------------------------------------------------------

// "tree a,b" groups the active table's rows by columns a and b, "tree off" puts them back, a bare
// "tree" tells the grouping in force.
void npTreeCommand(const char* rest, NPdata* d) {
  while (*rest == ' ' || *rest == '\t') rest++;
  size_t n = strlen(rest);
  while (n > 0 && (rest[n - 1] == ' ' || rest[n - 1] == '\t')) n--;
  NPtable* t = npTableActive(d);
  if (n == 0) {
    char cols[512];
    npTreeColumns(t, cols, sizeof cols);
    npPostMsgF(kNPmsgConsole, d, "tree: %s", cols[0] ? cols : "off");
  } else if (n == 3 && !strncmp(rest, "off", 3)) {
    npTreeOff(t, d);
  } else {
    npTreeSet(t, rest, d);
  }
}

// ---- Legend and axes ---------------------------------------------------------------------------------

// "legend on|off" and "axes on|off": shows or hides the mapped table's legend or axes (a change of the
// picture, so the scene counts as changed).
void npOverlaySwitch(const char* line, NPdata* d) {
  bool legend = npStarts(line, "legend ", 7);
  const char* word = line + (legend ? 7 : 5);
  bool* hidden = legend ? &d->table.legend_hidden : &d->table.axes_hidden;
  if (!strcmp(word, "on")) *hidden = false;
  else if (!strcmp(word, "off")) *hidden = true;
  else {
    npPostMsgF(kNPmsgConsole, d, "usage: %s on|off", legend ? "legend" : "axes");
    return;
  }
  npSceneTouch(d);
  npPostMsgF(kNPmsgConsole, d, "%s %s", legend ? "legend" : "axes", *hidden ? "off" : "on");
}

// "quit" alone (blanks around it allowed) ends the program.
bool npQuitWord(const char* line) {
  while (*line == ' ') line++;
  if (strncasecmp(line, "quit", 4) != 0) return false;
  for (line += 4; *line == ' '; line++) {}
  return *line == '\0';
}

// ---- Running a line ----------------------------------------------------------------------------------

void npRunCommand(const char* line, NPdata* d) {
  if (npStarts(line, "csv ", 4)) {
    npPrintF("\n-----CSV-----\n");
  } else if (npStarts(line, "gitviz", 6)) {
    npGitvizRequest(d);
  } else if (npStarts(line, "tree ", 5) || !strcmp(line, "tree")) {
    npTreeCommand(line + 4, d);
  } else if (npStarts(line, "pick ", 5)) {
    npPickCommand(line, d);
  } else if (npStarts(line, "sel ", 4)) {
    npSelectCommand(line, line + 4, d);
  } else if (npStarts(line, "select ", 7)) {
    npSelectCommand(line, line + 7, d);
  } else if (npStarts(line, "new", 3)) {
    npNewCommand(line, d);
  } else if (npStarts(line, "del", 3)) {
    npDelCommand(line, d);
  } else if (npQuitWord(line)) {
    npReply("Quit", d);
    d->win.quit_requested = true;  // the frame loop ends the main loop, as closing the window does
  } else if (npStarts(line, "channels", 8)) {
    npChannelsCommand(line, d);
  } else if (npStarts(line, "map ", 4)) {
    npTableMapCommand(line + 4, d);
  } else if (npStarts(line, "legend ", 7) || npStarts(line, "axes ", 5)) {
    npOverlaySwitch(line, d);
  } else if (!strcmp(line, "row")) {
    npTableRowPost(d);
  } else if (npStarts(line, "help", 4) || npStarts(line, "?", 1)) {
    if (d->console.help_hud_level == 0) d->console.help_hud_level = d->console.hud_level + 1;
    d->console.hud_level = 3;
    for (const char* text : kNPhelpBox) npReply(text, d);
  } else {
    npPostMsgF(kNPmsgConsole, d, "Unknown Command: %.50s", line);
  }
}

// A command line known to change only what the overlay shows: the help box, or an empty line. Every
// other line counts as a change of the scene.
bool npLineOverlayOnly(const char* line) {
  while (*line == ' ') line++;
  return !*line || npStarts(line, "help", 4) || npStarts(line, "?", 1);
}

void npRun(NPconsoleData* console, bool title, NPdata* data) {
  NPdata* d = npData(data);
  if (!console || !d) return;
  console->input[kNPconsoleInputMax] = '\0';
  npPostMsgF(kNPmsgConsole, d, ">%.253s", console->input);
  {
    NPsceneGuard guard(d, title || !npLineOverlayOnly(console->input));
    if (title) {
      NPnode* n = console->mode == kNPconsoleTagEdit ? npNodeById(console->tag_node_id, d) : d->node.current_node;
      npTitleStore(n, console->input, d);
    } else {
      npRunCommand(console->input, d);
    }
  }
  npConsolePrompt(console, d);
}

}  // namespace

bool npConsoleRange(const char* text, int* first, int* last) {
  if (!text || !first || !last) return false;
  const char* p = text;
  bool ok = npReadNumber(&p, first);
  *last = *first;
  if (*p == ':' || *p == '-') {
    p++;
    ok = npReadNumber(&p, last) && ok;
  }
  return ok && static_cast<int64_t>(*last) - *first + 1 != 0;
}

void npConsoleRun(NPconsoleData* console, NPdata* data) {
  NPdata* d = npData(data);
  if (d) npRun(console, d->mouse.tool == kNPtoolTag, d);
}

void npConsoleRunTitle(NPconsoleData* console, NPdata* data) { npRun(console, true, data); }
