// Directory tree scene: the walk, one glyph per entry, and the marks of the glyphs it made.
#include "gen/npfileviz.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "core/npdata.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "node/npnode.h"
#include "node/npnodetag.h"
#include "node/nppalette.h"
#include "node/nptagrec.h"
#include "platform/npos.h"

namespace {

// Room for a listing's directory and entry joined by a slash, plus the terminator. npFileVizNode
// and npFileVizWalk compare snprintf's result with this size to catch a path that was cut.
constexpr size_t kNPfileVizPathMax = sizeof(NPdirListing::dir) + sizeof(NPdirListing::entry) + 2;

// Marks node as made by a walk (one bit per id, allocated at the first walk).
void npFileVizMark(const NPnode* node, NPdata* data) {
  // A reference to the context's pointer, so the array allocated here is the one npFileVizMade
  // reads and npGenFree releases. If the allocation fails it stays null and the node simply goes
  // unmarked.
  uint8_t*& bits = data->gen.fileviz_ids;
  if (!bits) bits = static_cast<uint8_t*>(npCalloc(kNPnodeMax / 8 + 1, 1, 7505));
  // Byte id / 8, bit id % 8: id 19 sets bit 3 of byte 2.
  if (bits && node->id > 0 && node->id < kNPnodeMax) bits[node->id / 8] |= static_cast<uint8_t>(1u << (node->id % 8));
}

// The tag title: a link to the entry ("<a href=\"path\">name</a>"), or the bare name when the link
// would not fit a title or the path holds a double quote, which would end the link's address early.
void npFileVizTitle(NPnode* node, const char* full, NPdata* data) {
  const char* name = npFileNameFromPath(full);
  long length = static_cast<long>(strlen(full));
  long position = static_cast<long>(name - full);
  std::string title;
  // The path appears whole in the address and its last part again as the text, hence 2 * length -
  // position. The markup takes 15 characters, so 17 leaves two spare: "/a/b.txt" (length 8, name
  // at 3) counts 30 for a title of 28.
  if (2 * length - position + 17 > kNPtagTitleMax) {
    title.assign(name, strnlen(name, kNPtagTitleMax));
    npPostMsg("warn 7502 - file tag > kNPtagTitleMax", kNPmsgWarn, data);
  } else if (strchr(full, '"')) {
    title.assign(name, strnlen(name, kNPtagTitleMax));
    npPostMsg("warn 7503 - file path holds a double quote: tag without link", kNPmsgWarn, data);
  } else {
    title = std::string("<a href=\"") + full + "\">" + name + "</a>";
  }
  npNodeTagSetTitle(node->tag, title.c_str());
}

// Shape and colour of a file glyph by its kind.
void npFileVizFile(NPnode* n, const NPdirListing* e) {
  n->color.a = 180;
  int category = 0;
  int kind = npFileKind(e->name, &category);
  float size = static_cast<float>(e->size);
  switch (category) {
    case kNPfileCatSource:
      if (kind == 7) {          // h
        n->np_geometry_id = 12;
        n->np_color_id = 2;
      } else if (kind == 8) {   // c
        n->np_geometry_id = 9;
        n->np_color_id = 1;
        // An empty file gets 0.3 and one of 170000 bytes gets 2.0. Above about 80000 bytes the z
        // scale passes 1.1 and npFileVizNode turns it negative.
        float s = size / 100000.0f + 0.3f;
        n->scale = {s, s, s};
      } else if (kind == 9) {   // cpp
        n->np_geometry_id = 11;
        n->np_color_id = 1;
      } else {
        n->np_geometry_id = 10;
        n->np_color_id = 3;
      }
      break;
    case kNPfileCatImage:
      n->np_geometry_id = 19;
      n->np_topo_id = 4;
      // Images on the upper levels keep the node's own scale and do not spin.
      if (n->branch_level < 2) break;
      if (e->size < 1048576) n->scale = {0.5f, 0.5f, 0.5f};
      n->rotate_rate.z = (n->id % 2) ? -0.125f : 0.125f;
      break;
    case kNPfileCatTable:
      n->np_geometry_id = 3;
      break;
    case kNPfileCatText:
      n->np_geometry_id = 1;
      n->np_color_id = 0;
      n->scale = {0.5f, 0.5f, 0.5f};
      break;
    default:
      break;
  }
}

}  // namespace

NPnode* npFileVizNode(NPnode* parent, const char* path, const NPdirListing* e, NPdata* data) {
  data = npData(data);
  // Returning parent is the sign for a skipped entry; npFileVizWalk compares the result with
  // parent so that it does not descend on its account.
  if (!e || !e->name || !strcmp(e->name, "Picasa.ini")) return parent;
  char full[kNPfileVizPathMax];
  int w = snprintf(full, sizeof full, "%s/%s", path, e->name);
  // snprintf returns the length it wanted to write. A cut path would make the tag link to some
  // other file, so the entry is dropped before a node is made.
  if (w < 0 || static_cast<size_t>(w) >= sizeof full) {
    npPostErrText(7504, "path too long:", e->name);
    return parent;
  }
  NPnode* n = npNodeNew(kNPnodeGlyph, parent, data);
  if (!n) return parent;
  npFileVizMark(n, data);
  // A node without a record takes its own id as one, and the tag copies both values so that node
  // and tag agree.
  if (n->record_id == 0) {
    n->record_id = n->id;
    n->np_table_id = 0;
  }
  if (n->tag) {
    n->tag->record_id = n->record_id;
    n->tag->table_id = n->np_table_id;
  }
  npFileVizTitle(n, full, data);
  n->aux_b.z = static_cast<float>(e->size);
  int level = n->branch_level;
  // Depth picks the colour by default; npFileVizFile may replace it for source and text files,
  // which is why the palette call comes last in both branches.
  n->np_color_id = level;
  if (e->is_dir) {
    // Siblings fan out in steps of 140: a child_count of 2 gives 280, 3 gives 420.
    if (level > 1 && parent && parent->child_count > 1) {
      n->rotate.x = 35.0f;
      n->rotate.y = static_cast<float>(parent->child_count) * 140.0f;
    }
    n->aux_b.x = 1.0f;
    n->np_topo_id = 6;
    n->np_geometry_id = 19;
    n->ratio = 0.05f;
    if (level == 1) {
      n->translate.x *= 4.0f;
      n->translate.y *= 4.0f;
    }
    if ((level == 1 || level == 2) && n->tag) {
      n->tag_mode = 1;
      n->tag->box_mode = 2;
    }
    npPaletteNodeColor(n);
    npNodeTagOffset(n);
  } else {
    npFileVizFile(n, e);
    npPaletteNodeColor(n);
    npNodeTagOffset(n);
    if (n->scale.z > 1.1f) n->scale.z = -n->scale.z;
  }
  return n;
}

int npFileVizWalk(const char* path, NPnode* parent, int* counter, NPdata* data) {
  data = npData(data);
  auto* l = static_cast<NPdirListing*>(npCalloc(1, sizeof(NPdirListing), 7501));
  if (!l) return 0;
  int got = npDirFirst(l, path, "*.*");
  if (got == kNPdirInvalid) {
    // A folder that is there but cannot be listed (no permission) is named, so that the scene is
    // not taken for the whole tree; a folder that is not there makes nothing, quietly.
    struct stat st{};
    if (stat(path, &st) == 0) npPostErrText(6502, "folder cannot be read, left out of the scene:", path);
    free(l);
    return 0;
  }
  for (; got == 1; got = npDirNext(l)) {
    NPnode* node;
    {
      NPsceneGuard hold(data);
      node = npFileVizNode(parent, path, l, data);
    }
    ++*counter;
    if (*counter <= 5)
      npPrintF("id: %7d level: %2d name: %.50s\n", node ? node->id : 0, node ? node->branch_level : 0, l->name);
    else if (*counter % 100 == 0)
      npPrintF(".");
    // Links to folders are never entered (is_dir is false for them): the walk stays inside the tree.
    if (node && node != parent && l->is_dir && !l->is_link && node->branch_level < kNPfileVizLevelMax) {
      char sub[kNPfileVizPathMax];
      int w = snprintf(sub, sizeof sub, "%s/%s", path, l->name);
      if (w > 0 && static_cast<size_t>(w) < sizeof sub) npFileVizWalk(sub, node, counter, data);
    }
    if (!npNodeIdsLeft(data)) break;
  }
  npDirClose(l);
  free(l);
  return 1;
}

int npFileVizBuild(const char* folder, NPdata* data) {
  data = npData(data);
  if (!folder || !folder[0]) return 0;
  char path[kNPfileVizPathMax];
  snprintf(path, sizeof path, "%s", folder);
  size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
  NPnode* grid;
  {
    NPsceneGuard hold(data);
    grid = data->node.current_grid ? data->node.current_grid : data->node.grid;
  }
  // The walk's nodes are those it marks (their ids need not follow each other: ids of deleted nodes
  // are drawn again once the counter has reached the end).
  auto marked = [&] {
    int count = 0;
    const uint8_t* bits = data->gen.fileviz_ids;
    for (int i = 0; bits && i <= kNPnodeMax / 8; i++) count += __builtin_popcount(bits[i]);
    return count;
  };
  int before = marked();
  int counter = 0;
  // The loading count keeps the frame's node update off the data roots while the walk builds them.
  data->node.loads_in_flight.fetch_add(1);
  npFileVizWalk(path, grid, &counter, data);
  data->node.loads_in_flight.fetch_sub(1);
  NPsceneGuard hold(data);
  return marked() - before;
}

bool npFileVizMade(const NPnode* node, NPdata* data) {
  data = npData(data);
  const uint8_t* bits = data->gen.fileviz_ids;
  // Reads the bit npFileVizMark set; with no array yet, every node answers false.
  return bits && node && node->id > 0 && node->id < kNPnodeMax && (bits[node->id / 8] >> (node->id % 8)) & 1;
}

void npFileVizNodeDeleted(const NPnode* node, NPdata* data) {
  data = npData(data);
  uint8_t* bits = data ? data->gen.fileviz_ids : nullptr;
  if (bits && node && node->id > 0 && node->id < kNPnodeMax)
    bits[node->id / 8] &= static_cast<uint8_t>(~(1u << (node->id % 8)));
}
