// Node creation, numbering, attaching and links; the common and type defaults; glyph placement and
// grid orientation. Sections: defaults, child arrays, attach and levels, type set-up, npNodeNew,
// links, record ids.
#include "node/npnode.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/npdata.h"
#include "node/npnodeops.h"
#include "node/npnodetag.h"
#include "node/nppalette.h"
#include "node/npspiral.h"
#include "node/nptagrec.h"

// ---- Defaults ----------------------------------------------------------------------------------

void npNodeDefaults(NPnode* n) {
  if (!n) return;
  // Writes mainly the values that differ from zero. The creators here pass a record from npCalloc,
  // and fields not set below keep its zeros.
  n->np_color_id_alt = 19;
  n->aux_a = {30.0f, 30.0f, 30.0f};
  n->color_alpha_alt = 255;
  n->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
  n->scale = {1.0f, 1.0f, 1.0f};
  n->line_width = 1.0f;
  n->point_size = 0.0f;
  n->ratio = 0.1f;
  n->color = {50, 101, 101, 255};
  n->trigger_lo = {false, false, true};
  n->segments = {12, 6, 0};
  n->size = kNPnodeRecordEnd;
}

void npNodePickColor(NPnode* n) {
  if (!n) return;
  // Splits the id into three bytes, high byte first: id 70000 gives 1, 17, 112. Ids below 2^24
  // therefore get distinct colors.
  n->pick_color[0] = static_cast<uint8_t>((n->id >> 16) & 255);
  n->pick_color[1] = static_cast<uint8_t>((n->id >> 8) & 255);
  n->pick_color[2] = static_cast<uint8_t>(n->id & 255);
}

int npNodeGeometryToFile(int geometry) {
  // npNodeGeometryFromFile undoes this shift, so the two functions must keep using the same pair
  // of constants.
  return geometry >= kNPgeometryFileFirst ? geometry + kNPgeometryFileOffset : geometry;
}

int npNodeGeometryFromFile(int geometry) {
  return geometry >= kNPgeometryFileFirst + kNPgeometryFileOffset ? geometry - kNPgeometryFileOffset : geometry;
}

// ---- Child arrays ------------------------------------------------------------------------------
// child_capacity follows the one-entry-at-a-time rule (it is what callers see), but the memory
// behind it grows in powers of two, so adding a child is O(1) amortised and removing the last
// child does not reallocate every time.

namespace {

size_t npChildSlots(int n) {
  // Up to 4 the count is exact, above that the next power of two from 8 on: 3 gives 3, 5 gives 8
  // and 9 gives 16.
  if (n <= 4) return n > 0 ? static_cast<size_t>(n) : 0;
  size_t s = 8;
  while (s < static_cast<size_t>(n)) s *= 2;
  return s;
}

}  // namespace

int npNodeSetChildCapacity(NPnode* node, int n) {
  if (!node) return npPostErrType(4451, "npNodeSetChildCapacity", 1);
  if (n < 0) return npPostErr(4451, "npRealloc");
  // Capacity 0 releases the array only; the child nodes themselves are not freed here, nor are
  // those cut off by a smaller capacity.
  if (n == 0) {
    free(node->child);
    node->child = nullptr;
    node->child_capacity = node->child_count = node->chosen_child = 0;
    return 0;
  }
  // The allocated size is not stored but derived again from child_capacity, so whatever sets that
  // field must allocate by npChildSlots. Going from 6 to 7 stays within 8 slots and needs no
  // realloc.
  size_t want = npChildSlots(n), have = npChildSlots(node->child_capacity);
  if (!node->child) have = 0;
  if (want != have) {
    // The result goes to a temporary first: if realloc fails, the old array is still valid and the
    // node keeps it with its old counts.
    auto* p = static_cast<NPnode**>(realloc(node->child, want * sizeof(NPnode*)));
    if (!p) return npPostErr(4451, "npRealloc");
    node->child = p;
  }
  if (node->chosen_child >= n) node->chosen_child = n - 1;
  // Slots gained by growing hold undefined memory after realloc, or old pointers after an earlier
  // shrink, so they are cleared before callers can see them.
  for (int i = node->child_capacity; i < n; i++) node->child[i] = nullptr;
  node->child_capacity = n;
  if (node->child_count > n) node->child_count = n;
  return 0;
}

// ---- Attach and levels -------------------------------------------------------------------------

void npNodeUpdateLevels(NPnode* node) {
  if (!node) {
    npPostErrType(9430, "UpdateLevels", 1);
    return;
  }
  // A grid has level 0 even below a parent, so levels count again from each grid: a glyph on it is
  // level 1, that glyph's child level 2.
  auto level = [](NPnode* n) {
    n->branch_level = (n->parent && n->type != kNPnodeGrid) ? n->parent->branch_level + 1 : 0;
  };
  level(node);
  if (node->type == kNPnodeLink || node->child_count == 0) return;
  // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack. Children
  // are pushed in reverse to be visited first to last, and a node gets its level before its
  // children are pushed, since theirs derive from it.
  std::vector<NPnode*> stack(node->child, node->child + node->child_count);
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    NPnode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    level(n);
    if (n->type == kNPnodeLink) continue;
    for (int i = n->child_count - 1; i >= 0; i--) stack.push_back(n->child[i]);
  }
}

// Nodes end up in one of two places. The first four parentless nodes and everything put on the
// main grid, root[3], go into the root list; other nodes go into their parent's child array. Code
// that looks for the main grid's children must therefore read root from index 4 on.
int npNodeAttach(NPnode* parent, NPnode* node, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!node) return npPostErrType(2829, "npNodeAttach", 1);
  // A link joins two nodes and has no children of its own (drawing and saving treat it as a leaf).
  if (parent && parent->type == kNPnodeLink) return npPostErrValue(2830, "link as parent", parent->id);
  bool root = false;
  if (!parent) {
    // Once the four fixed roots exist, a node without a parent is listed nowhere, yet the call
    // returns 0: it stays detached and its holder has to keep track of it.
    if (nd.root_count > 3) {
      node->parent = nullptr;
      return 0;
    }
    root = true;
  } else if (nd.root_count > 3 && parent == nd.root[3]) {
    root = true;
  }
  if (root) {
    if (nd.root_count >= kNPnodeMax) return npPostErr(2829, "root list full");
    node->parent = nd.root_count > 3 ? nd.root[3] : nullptr;
    nd.root[nd.root_count++] = node;
    npNodeUpdateLevels(node);
    return 0;
  }
  if (parent->child_count >= parent->child_capacity &&
      npNodeSetChildCapacity(parent, parent->child_count + 1))
    return 2829;
  // The parent is set only after the array has room, so a failed growth leaves both nodes as they
  // were.
  node->parent = parent;
  parent->child[parent->child_count++] = node;
  npNodeUpdateLevels(node);
  return 0;
}

NPintXYZ npGridSegments(const NPnode* grid) {
  // Limits the counts without changing the node: -3 gives 0, and a value above the maximum gives
  // the maximum.
  auto hold = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  return {hold(grid->segments.x, kNPsegmentsMax), hold(grid->segments.y, kNPsegmentsMax),
          hold(grid->segments.z, kNPgridLayersMax)};
}

// ---- Type set-up -------------------------------------------------------------------------------

namespace {

// Camera presets: the main camera, then its cameras by position (a new camera takes the number of
// children its parent has once it is attached).
struct NPcamPreset {
  NPfloatXYZ translate, rotate;
};
constexpr NPcamPreset kNPcamPresets[5] = {
    {{0.0f, 0.0f, 316.16f}, {0.0f, 0.0f, 0.0f}},
    {{-0.5f, 0.0f, 571.75f}, {0.0f, 0.0f, 0.0f}},
    {{0.0f, -90.0f, 7.0f}, {90.0f, 0.0f, 0.0f}},
    {{85.0f, 0.0f, 7.0f}, {90.0f, -90.0f, 0.0f}},
    {{-27.0f, -25.0f, 9.0f}, {75.0f, 15.0f, 0.0f}},
};

// Grid orientation by the grid count c (index 9 stands for "9 or more").
struct NPgridTurn {
  NPfloatXYZ rotate, translate;
};
constexpr NPgridTurn kNPgridTurns[9] = {
    {{0, 0, 0}, {0, 0, 0}},        {{90, 90, 180}, {0, 0, 0}},  {{90, 0, 180}, {0, 0, 0}},
    {{90, 90, 180}, {90, 0, 0}},   {{90, 90, 180}, {-90, 0, 0}}, {{90, 0, 180}, {0, 90, 0}},
    {{90, 0, 180}, {0, -90, 0}},   {{0, 0, 0}, {0, 0, 90}},     {{0, 0, 0}, {0, 0, -90}},
};

}  // namespace

// Brings v into -180..180 as adding or subtracting 360 repeatedly would, in O(1).
double npWrap180(double v) {
  // 190 is over by 10, which rounds up to one turn and gives -170; 900 takes two turns and gives
  // 180. Both limits themselves stay unchanged.
  if (v > 180.0) v -= 360.0 * std::ceil((v - 180.0) / 360.0);
  else if (v < -180.0) v += 360.0 * std::ceil((-180.0 - v) / 360.0);
  return v;
}

bool npChildSpot(int n, double* x, double* y) {
  *x = -15.0 * (n - 1);
  if (n <= 145) {
    *y = 15.0 * ((n - 1) / 24);
  } else if (n <= kNPchildSpots) {
    *x += 15.0;
    *y = 75.0 - 15.0 * ((n - 2) / 24);
  } else {
    return false;
  }
  return true;
}

namespace {

void npPlaceGlyph(NPnode* node, NPdata* data) {
  NPnode* p = node->parent;
  if (!p) return;
  NPnodeData& nd = data->node;
  bool on_main = nd.root_count > 3 && p == nd.root[3];
  int n = on_main ? nd.root_count - 4 : p->child_count;
  if (p->type == kNPnodeGrid) {
    if (on_main) {
      node->world = node->translate;
      node->world.z += 5.0f;
    }
    int h = 0, g = 0;
    NPintXYZ seg = npGridSegments(p);
    if (npSpiralCell(seg.x, seg.y, n, &h, &g, data)) {
      node->translate.x = static_cast<float>(h) * (p->aux_a.x / 4.0f);
      node->translate.y = static_cast<float>(g) * (p->aux_a.y / 4.0f);
    } else {
      node->translate.x = node->translate.y = 0.0f;
    }
  } else {
    int t = p->np_topo_id;
    if (t == 3 || t == 5 || t == 6 || t == 13) {
      node->np_topo_id = 3;
      node->np_geometry_id = 7;
    }
    double x = 0.0, y = node->translate.y;
    npChildSpot(n, &x, &y);
    node->translate.x = static_cast<float>(x);
    node->translate.y = static_cast<float>(y);
  }
  node->translate.x = static_cast<float>(npWrap180(node->translate.x));
  node->translate.y = static_cast<float>(npWrap180(node->translate.y));
}

void npSetupGridOwn(NPnode* node);

void npSetupGrid(NPnode* node, NPdata* data) {
  NPnodeData& nd = data->node;
  npSetupGridOwn(node);
  // The count is 4 only until the next root is added, so this case applies once, while the main
  // grid is being created.
  if (nd.root_count == 4 && nd.root[3] == node) {  // the main grid, made at start-up
    node->color_alpha_alt = 255;
    node->np_texture_id = 1;
    npPaletteNodeColor(node);
    return;
  }
  NPnode* p = node->parent;
  if (!p) return;
  int c = 0;
  if (nd.root_count > 3 && p == nd.root[3]) {
    // The new grid is already listed and counts itself, so the first grid on the main grid gets c
    // = 1 and the first turn that is not zero.
    for (int i = 4; i < nd.root_count; i++)
      if (nd.root[i] && nd.root[i]->type == kNPnodeGrid) c++;
  } else {
    for (int i = 0; i < p->child_count; i++)
      if (p->child[i] && p->child[i]->type == kNPnodeGrid) c++;
    // Below a parent that is not a grid the new grid does not count itself: the first has c = 0
    // and keeps its orientation.
    if (p->type != kNPnodeGrid) c--;
  }
  if (c >= 9) {
    // From c = 9 on the grids are stacked instead of turned, 30 apart: c = 9 is raised by 30, c =
    // 10 by 60.
    node->translate.z += static_cast<float>(c - 8) * 30.0f;
  } else if (c > 0) {
    const NPgridTurn& t = kNPgridTurns[c];
    node->rotate.x += t.rotate.x;
    node->rotate.y += t.rotate.y;
    node->rotate.z += t.rotate.z;
    node->translate.x += t.translate.x;
    node->translate.y += t.translate.y;
    node->translate.z += t.translate.z;
  }
  node->np_color_id = c + 20;
  npPaletteNodeColor(node);
}

// The grid defaults that do not depend on the grid's place among its siblings.
void npSetupGridOwn(NPnode* node) {
  node->np_topo_id = 8;
  node->np_geometry_id = 21;
  node->trigger_lo.z = false;
  node->segments = {12, 6, 0};
  node->aux_a = {30.0f, 30.0f, 30.0f};
  node->set_lo = {-180.0f, -90.0f, 0.0f};
  node->set_hi = {180.0f, 90.0f, 0.0f};
  node->np_color_id = 19;
  node->color.a = 255;
  node->np_color_id_alt = 3;
  node->color_alpha_alt = 150;
}

// Type data record and type defaults; 0 or the posted error code. Without `placed` the node is not
// placed among its siblings (its position comes from elsewhere): a glyph keeps its origin, a grid
// gets the defaults of a first grid.
int npSetupType(NPnode* node, NPdata* data, bool placed = true) {
  switch (node->type) {
    case kNPnodeDefault:
    case kNPnodeReserved9:
    case kNPnodeClipboard:
      return 0;
    case kNPnodeCamera: {
      auto* cam = static_cast<NPcamera*>(npCalloc(1, sizeof(NPcamera), 4250));
      if (!cam) return 4250;
      cam->fov = 35.0f;
      cam->aspect_ratio = 1.7777778f;
      cam->clip_near = 0.2f;
      cam->clip_far = 2000.0f;
      node->data = cam;
      node->trigger_lo.z = false;
      node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
      node->tag_mode = 3;
      // The camera is already attached and counts itself: the main camera has no parent and gets
      // 0, its first child camera 1. The number selects the preset.
      int n = node->parent ? node->parent->child_count : 0;
      npCameraPreset(n, node);
      // The preset puts the main camera 316.16 above the origin looking straight down, so this
      // distance makes it orbit the origin without a jump. The other cameras keep 0 and do not
      // orbit.
      if (n == 0) node->proximity.x = 316.16f;
      return 0;
    }
    case kNPnodeVideo: {
      auto* v = static_cast<NPvideo*>(npCalloc(1, sizeof(NPvideo), 4214));
      if (!v) return 4214;
      *v = NPvideo{3, 0, 1.77778f, 59.94f, 1, 1280, 720, 1.0f, 1.0f, 0.0f, 1.0f, 0};
      node->data = v;
      return 0;
    }
    case kNPnodeReserved3:
      node->data = npCalloc(1, sizeof(NPreserved3), 4215);
      return node->data ? 0 : 4215;
    case kNPnodeReserved4:
      node->data = npCalloc(1, sizeof(NPreserved4), 4317);
      return node->data ? 0 : 4317;
    case kNPnodeGlyph:
      node->data = npCalloc(1, sizeof(NPglyphData), 4218);
      if (!node->data) return 4218;
      node->np_topo_id = 5;
      node->np_geometry_id = 16;
      if (placed) npPlaceGlyph(node, data);
      return 0;
    case kNPnodeGrid:
      if (placed) {
        npSetupGrid(node, data);
      } else {
        npSetupGridOwn(node);
        // The same color index as npSetupGrid gives for c = 0, which is 0 + 20.
        node->np_color_id = 20;
        npPaletteNodeColor(node);
      }
      return 0;
    case kNPnodeLink:
      node->np_geometry_id = 19;
      return 0;
    case kNPnodeHUD:
      node->trigger_lo.z = false;
      node->np_color_id = 15;
      node->color = {127, 127, 127, 127};
      node->tag_mode = 1;
      // This works only because both creators make the tag before they call the type set-up.
      if (node->tag) {
        node->tag->font_index = 8;
        node->tag->box_mode = 1;
      }
      return 0;
    default:
      return npPostErr(4410, "unknown node type");
  }
}

}  // namespace

void npCameraPreset(int n, NPnode* cam) {
  // Numbers outside the table use its nearest end, so a fifth child camera starts at the same
  // place as the fourth.
  const NPcamPreset& p = kNPcamPresets[n < 0 ? 0 : n > 4 ? 4 : n];
  cam->translate = p.translate;
  cam->rotate = p.rotate;
}

void npNodeFreeRecord(NPnode* node, NPdata* data) {
  if (!node) return;
  npNodeIdRelease(node->id, data);
  npNodeTagFree(node->tag);
  free(node->data);
  free(node->child);
  free(node);
}

namespace {

// Marks id as held; false when it already was (another thread took it first).
bool npNodeIdHold(NPnodeData& nd, int id) {
  if (!nd.id_held) return true;
  unsigned char free_byte = 0;
  return std::atomic_ref<unsigned char>(nd.id_held[id]).compare_exchange_strong(free_byte, 1);
}

// An id whose node was deleted, taken for a new node; 0 when every id is held. The search goes on
// from where the last one ended, so that drawing all free ids in turn passes over the table once.
int npNodeIdReuse(NPnodeData& nd) {
  if (!nd.id_held) return 0;
  for (;;) {
    int left = nd.id_free.load();
    if (left <= 0) return 0;
    if (nd.id_free.compare_exchange_weak(left, left - 1)) break;
  }
  // One id is now ours to find: a free byte exists until someone else claims it, and each claimer
  // took one count first, so the search ends.
  for (int pass = 0; pass < 2; pass++) {
    int start = nd.id_reuse.load();
    for (int k = 0; k < kNPnodeMax - 1; k++) {
      int id = 1 + (start - 1 + k) % (kNPnodeMax - 1);
      if (std::atomic_ref<unsigned char>(nd.id_held[id]).load(std::memory_order_relaxed) == 0 && npNodeIdHold(nd, id)) {
        nd.id_reuse.store(id + 1 < kNPnodeMax ? id + 1 : 1);
        return id;
      }
    }
  }
  return 0;
}

}  // namespace

int npNodeIdDraw(NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  std::atomic_ref<int> counter(nd.id_counter);
  int v = counter.load();
  while (v < kNPnodeMax - 1) {
    // An id above the counter is held only when it was taken again after a rewind.
    if (counter.compare_exchange_weak(v, v + 1)) {
      if (npNodeIdHold(nd, v + 1)) return v + 1;
      v = counter.load();
    }
  }
  // Every id has been drawn once: ids of deleted nodes are drawn again.
  return npNodeIdReuse(nd);
}

bool npNodeIdsLeft(NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  return std::atomic_ref<int>(nd.id_counter).load() < kNPnodeMax - 1 || nd.id_free.load() > 0;
}

void npNodeIdRelease(int id, NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  if (!nd.id_held || id <= 0 || id >= kNPnodeMax) return;
  unsigned char held = 1;
  if (std::atomic_ref<unsigned char>(nd.id_held[id]).compare_exchange_strong(held, 0)) nd.id_free.fetch_add(1);
}

void npNodeIdRewind(NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  // Ids above the counter are never held, so the search starts at the counter and goes down.
  int top = std::min(std::atomic_ref<int>(nd.id_counter).load(), kNPnodeMax - 1);
  while (nd.id_held && top > 0 && !nd.id_held[top]) top--;
  int held = 0;
  for (int id = 1; nd.id_held && id <= top; id++) held += nd.id_held[id];
  std::atomic_ref<int>(nd.id_counter).store(top);
  nd.max_id = top;
  nd.id_free.store(top - held);
  nd.id_reuse.store(1);
}

int npNodeNumber(NPnode* node, NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  int id = npNodeIdDraw(data);
  if (!id) return npPostErr(4464, "kNPnodeMax");
  node->id = id;
  // Unlike the draw itself, the table and max_id are written without atomics, so callers must not
  // run this in parallel.
  if (id > nd.max_id) nd.max_id = id;
  npNodePickColor(node);
  nd.id[node->id] = node;
  return 0;
}

// ---- npNodeNew ---------------------------------------------------------------------------------

// Removes a root that npNodeAttach has just appended (failed creation of a fixed root).
static void npUnlistNewRoot(NPnode* node, NPdata* data) {
  NPnodeData& nd = data->node;
  if (nd.root_count > 0 && nd.root[nd.root_count - 1] == node) nd.root[--nd.root_count] = nullptr;
}

NPnode* npNodeNew(int type, NPnode* parent, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (nd.max_id >= kNPnodeMax) {
    npPostErr(4407, "kNPnodeMax");
    return nullptr;
  }
  auto* node = static_cast<NPnode*>(npCalloc(1, sizeof(NPnode), 4408));
  if (!node) return nullptr;
  npNodeDefaults(node);
  node->type = type;
  node->parent = parent;
  bool attached = false;
  if (type != kNPnodeLink && type != kNPnodeClipboard) {
    if (npNodeAttach(parent, node, data)) goto fail;
    attached = true;
  }
  if (npNodeNumber(node, data)) goto fail;
  node->tag = npNodeTagNew(node, data);
  if (!node->tag) goto fail;
  if (npSetupType(node, data)) goto fail;
  npNodeTagOffset(node);
  return node;

fail:
  npPostErr(4411, "failed new node");
  if (attached) {
    if (node->parent) npNodeDetach(node->parent, node, data);
    else npUnlistNewRoot(node, data);
  }
  if (node->id > 0 && node->id < kNPnodeMax && nd.id[node->id] == node) nd.id[node->id] = nullptr;
  npNodeFreeRecord(node, data);
  return nullptr;
}

NPnode* npNodeMake(int type, bool onMainGrid, NPdata* data) {
  data = npData(data);
  if (type == kNPnodeCamera || type == kNPnodeHUD || type == kNPnodeClipboard) {
    npPostErrValue(4411, "failed new node", type);
    return nullptr;
  }
  auto* node = static_cast<NPnode*>(npCalloc(1, sizeof(NPnode), 4408));
  if (!node) return nullptr;
  npNodeDefaults(node);
  node->type = type;
  node->id = npNodeIdDraw(data);
  if (!node->id) {
    npPostErr(4464, "kNPnodeMax");
    free(node);
    return nullptr;
  }
  npNodePickColor(node);
  node->tag = npNodeTagNew(node, data);
  if (!node->tag || npSetupType(node, data, false)) {
    npPostErr(4411, "failed new node");
    npNodeFreeRecord(node, data);
    return nullptr;
  }
  // The one trace of the sibling placement that no stored column replaces.
  if (type == kNPnodeGlyph && onMainGrid) node->world = {0.0f, 0.0f, 5.0f};
  npNodeTagOffset(node);
  return node;
}

// ---- Links -------------------------------------------------------------------------------------

NPnode* npNodeLink(NPnode* link, NPnode* a, NPnode* b, NPdata* data) {
  data = npData(data);
  auto linkable = [](NPnode* n) { return n->type == kNPnodeGlyph || n->type == kNPnodeGrid; };
  auto fail = [&]() -> NPnode* {
    // On failure the link is removed even when the caller passed it in, so the caller must not use
    // its pointer after a null result.
    if (link) {
      data->node.link_end = nullptr;
      npNodeRemove(link, data);
    }
    return nullptr;
  };
  if (!a || !b) {
    npPostErr(2838, "NULL link end");
    return fail();
  }
  if (a == b) {
    npPostErr(2839, "cannot link to self");
    return fail();
  }
  if (!linkable(a)) {
    npPostErrValue(2840, "non-linkable A-end id", a->id);
    return fail();
  }
  if (!linkable(b)) {
    npPostErr(2841, "non-linkable link B-end");
    return fail();
  }
  if (!link) {
    link = npNodeNew(kNPnodeLink, a, data);
    if (!link) {
      npPostErr(2844, "new link failed");
      return fail();
    }
  }
  if (npNodeAttach(a, link, data)) {
    npPostErr(2845, "link attach A-end");
    return fail();
  }
  if (!link->parent) {
    npPostErrType(2346, "link parent", 1);
    return fail();
  }
  // A link that already names b as its B-end is not attached there again, which would list it
  // twice.
  if (link->link_b != b) {
    if (npNodeAttach(b, link, data)) {
      npPostErr(2347, "link attach B-end");
      return fail();
    }
    link->link_b = b;
  }
  // Attaching to b made b the parent. The A-end has to be the parent again, and the level is
  // recomputed because it derives from the parent.
  link->parent = a;
  npNodeUpdateLevels(link);
  return link;
}

// ---- Record ids --------------------------------------------------------------------------------

int64_t npNodeNewRecordId(NPnode* node, NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  uint64_t top = 0;
  // Scans the whole id table on each call: record ids 3 and 7 give 8, and a table without any
  // gives 1. Nodes not yet in the table are not counted, and without a node the number is returned
  // but not reserved.
  for (int i = 0; i <= nd.max_id && i < kNPnodeMax; i++)
    if (nd.id[i] && static_cast<uint64_t>(nd.id[i]->record_id) > top) top = static_cast<uint64_t>(nd.id[i]->record_id);
  int64_t r = static_cast<int64_t>(top + 1);
  if (node) node->record_id = r;
  return r;
}
