// Per-frame node update. Contents: traversal; the scene update (the nodes that move, found again
// when the scene changed); generic step (selection, rates, limits, angles, facet changes); drag step
// (plane, surface and rod moves, rotate, size, ratio).
#include "node/npupdate.h"
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include "core/npdata.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/nptopo.h"

namespace {

// Steps a tree of nodes once per call. npNodeUpdate walks it depth first with its own stack, and
// npUpdateOne picks the step by node type. For most nodes that is npNodeUpdateRates, which first
// applies selection or the mouse drag, then the rates, then limits, angle ranges and the parent's
// surface, so that dragged values are bounded in the same frame. npNodeDrag packs the mouse motion
// and camera heading into one NPdrag and hands it to the move helpers, which differ by tool,
// branch level and parent topology.
constexpr int kNPtimeSliderItem = 5;   // HUD item driven like a node: the channel time slider
constexpr int kNPupdateStackLocal = 256;

// One level of the path being walked. The node has had its own step before its frame is pushed, so
// a frame tracks children alone.
struct NPupdateFrame {
  NPnode* node;
  int next;  // next child to visit
};

// One node's own step by type (not its children).
void npUpdateOne(NPnode* n, NPdata* data) {
  // Freezing stops this node's step but not the walk: npNodeUpdate still visits its children.
  if (n->freeze) return;
  switch (n->type) {
    case kNPnodeCamera: npCameraUpdate(n, data); break;
    case kNPnodeGlyph:
    case kNPnodeGrid:
    case kNPnodeLink:
      // The main grid just grows by its scale rates; it gets no drag, limits or angle step here.
      if (n == data->node.grid) {
        n->scale.x *= 1.0f + n->scale_rate.x;
        n->scale.y *= 1.0f + n->scale_rate.y;
        n->scale.z *= 1.0f + n->scale_rate.z;
      } else {
        npNodeUpdateRates(n, data);
      }
      break;
    case kNPnodeDefault:
    case kNPnodeVideo:
    case kNPnodeReserved3:
    case kNPnodeReserved4: npNodeUpdateRates(n, data); break;
    case kNPnodeHUD:
      if (n->hud_item == kNPtimeSliderItem) npNodeUpdateRates(n, data);
      break;
    default: npPostErr(2559, "unknown node type"); break;
  }
}

// Region selection of the Select tool for one node.
void npRegionSelect(NPnode* n, NPdata* data) {
  if (n->hide) {
    n->selected = 0;
    return;
  }
  const NPnode* box = data->tool.select_box;
  if (!box || box->hide || n->screen.z < 0.0f || n->screen.z > 1.0f) return;
  // While the rectangle is drawn Shift deselects; once it is let go, the Shift of that moment
  // holds, so a key stroke with Shift (Shift+Home) does not undo what the rectangle selected.
  const NPmouseData& m = data->mouse;
  bool shift = (m.left_down || m.right_down) ? data->key.shift : m.region_shift;
  bool inside = n->screen.x >= box->set_lo.x && n->screen.x <= box->set_hi.x && n->screen.y >= box->set_lo.y &&
                n->screen.y <= box->set_hi.y;
  int mode = data->mouse.pick_mode;
  if (inside) {
    if ((n->type == kNPnodeGlyph && mode == 3) || (n->type == kNPnodeGrid && mode == 2)) n->selected = shift ? 0 : 1;
  } else if (!shift) {
    n->selected = 0;
  }
}

// A drag moves every selected node along with the current one, provided the pick mode suits its
// type; the time slider needs no pick mode.
bool npDragTarget(const NPnode* n, NPdata* data) {
  if (!n->selected && n != data->node.current_node) return false;
  int mode = data->mouse.pick_mode;
  if (n->type == kNPnodeGrid) return mode == 2;
  if (n->type == kNPnodeGlyph || n->type == kNPnodeLink) return mode == 3;
  return n->type == kNPnodeHUD && n->hud_item == kNPtimeSliderItem;
}

// The time slider follows the mouse; its place along the window asks channel playback for the
// matching row of the loaded track length.
void npSliderDrag(NPnode* n, NPdata* data) {
  float w = static_cast<float>(data->win.width);
  n->translate.x = static_cast<float>(data->mouse.x) - w * 0.5f;
  NPconsoleData& c = data->console;
  // The slider has already moved; a zero width or an empty track just makes no seek request, which
  // also avoids dividing by zero.
  if (w <= 0.0f || c.hud_track_frames <= 0) return;
  // In a window 1000 wide, mouse x 250 gives translate -250, a quarter of the way, so row 200 of
  // 800.
  c.hud_track_seek = static_cast<int>((w * 0.5f + n->translate.x) / w * static_cast<float>(c.hud_track_frames));
  c.hud_track_seek_set = true;
}

// Takes one turn off per call: 190 becomes -170, while 600 becomes 240 and needs another call.
// Exactly 180 and -180 stay.
void npWrap180(float* v) {
  if (*v > 180.0f) *v -= 360.0f;
  else if (*v < -180.0f) *v += 360.0f;
}

void npFacetLine(const NPnode* n) { printf("id: %d   facet: %d\n", n->id, n->subspace); }

// Cube parents: crossing an edge moves the node onto the neighbouring facet.
void npCubeFacetChange(NPnode* n) {
  NPfloatXYZ& t = n->translate;
  int& f = n->subspace;
  if (t.x > 180.0f) {
    t.x -= 360.0f;
    // With growing x the side facets follow the ring 1, 3, 2, 4 and back to 1; the node leaves
    // facet 5 for 1 and facet 6 for 2.
    f = f == 2 ? 4 : (f == 3 || f == 6) ? 2 : (f == 4 || f == 5) ? 1 : 3;
    npFacetLine(n);
  } else if (t.x < -180.0f) {
    t.x += 360.0f;
    // The same ring backwards, so crossing back over a side edge returns to the facet it came
    // from.
    f = f == 2 ? 3 : (f == 3 || f == 6) ? 1 : (f == 4 || f == 5) ? 2 : 4;
    npFacetLine(n);
  }
  // This sees the facet the x test may just have set: leaving facet 1 over both edges in one frame
  // goes to 3 and then to 5.
  if (t.y > 180.0f) {
    t.y -= 360.0f;
    f = f < 5 ? 5 : 3;
    npFacetLine(n);
  } else if (t.y < -180.0f) {
    t.y += 360.0f;
    f = f < 5 ? 6 : 4;
    npFacetLine(n);
  }
}

// ---- Drag moves -------------------------------------------------------------------------------------

struct NPdrag {
  float w, h, g;    // horizontal, vertical (left) and vertical (right) motion terms
  float dx, dy;     // smoothed motion, pixels per frame
  float D, s, c;    // camera orbit distance, sine and cosine of its heading
  bool right;       // right button down
  NPboolXYZ ax;     // axis flags
};

// Turns the motion by the camera heading so that the node follows the mouse on screen. At heading
// 0, w moves x and h moves y; at 90 degrees, w moves y and h moves x. With x and y both on, z is
// ignored.
void npPlaneMove(NPnode* n, float k, const NPdrag& d) {
  NPfloatXYZ& t = n->translate;
  if (d.ax.x && d.ax.y) {
    t.x += k * (d.c * d.w - d.s * d.h);
    t.y += k * (-d.s * d.w - d.c * d.h);
  } else if (d.ax.x) {
    if (d.ax.z) t.z -= k * d.h;
    t.x += k * d.c * d.w;
    t.y -= k * d.s * d.w;
  } else if (d.ax.y) {
    t.x -= k * d.s * d.h;
    t.y -= k * d.c * d.h;
  } else if (d.ax.z) {
    t.z += k * (d.w - d.h + d.g);
  }
}

// Child coordinates are relative to the parent's surface, so camera heading and distance play no
// part. Ten pixels sideways give w 0.12 and a move of 4.2. With all three axes on, z is left
// alone.
void npSurfaceMove(NPnode* n, const NPdrag& d) {
  NPfloatXYZ& t = n->translate;
  const NPboolXYZ& a = d.ax;
  if (a.x && a.y) {
    t.x += 35.0f * d.w;
    t.y -= 35.0f * d.h;
  } else if (a.x && a.z) {
    t.x += 35.0f * d.w;
    t.z -= 35.0f * d.h;
  } else if (a.x) {
    t.x += 35.0f * d.w;
  } else if (a.y && a.z) {
    t.z += 35.0f * d.w;
    t.y -= 35.0f * d.h;
  } else if (a.y) {
    t.y -= 35.0f * d.h;
  } else if (a.z) {
    t.z += 35.0f * (d.w - d.h + d.g);
  }
}

void npRodMove(NPnode* n, float k, bool move_tool, const NPdrag& d) {
  NPfloatXYZ& t = n->translate;
  // The right button under the Move tool ignores the axis flags: sideways motion turns the node
  // around the rod, vertical motion changes its distance.
  if (move_tool && d.right) {
    t.y += k * d.w;
    t.z += k * d.g;
    return;
  }
  if (d.ax.x) {
    t.x -= k * d.h;
    // x is the height along the rod. Without the clamp npWrap180 would throw a node dragged past
    // the top down to the foot.
    t.x = fmaxf(-180.0f, fminf(180.0f, t.x));
    return;
  }
  if (d.ax.y) t.y += k * d.w;
  if (d.ax.z) {
    t.z -= k * d.g;
    // With the y axis off, sideways motion is free to change the distance as well.
    if (!d.ax.y) t.z += k * d.w;
  }
}

void npScaleStep(NPnode* n, float delta, const NPboolXYZ& ax) {
  if (ax.x) n->scale.x += delta;
  if (ax.y) n->scale.y += delta;
  if (ax.z) n->scale.z += delta;
}

void npRatioStep(NPnode* n, const NPdrag& d) {
  n->ratio += 0.001f * d.dx;
  // npPlaceChild multiplies the height of a plane's children by this ratio, so the floor of 0.01
  // keeps them from collapsing onto the plane.
  n->ratio = fmaxf(0.01f, fminf(1.0f, n->ratio));
}

bool npOnRod(const NPnode* n) {
  // A node without a parent counts as having a default one, so it is not on a rod.
  int topo = n->parent ? n->parent->np_topo_id : 0;
  return topo == kNPtopoPin || npTopoIsRod(topo);
}

void npRotateDrag(NPnode* n, const NPdrag& d) {
  NPfloatXYZ& r = n->rotate;
  const NPboolXYZ& a = d.ax;
  // The right button rolls the node whatever axes are on. Angles may leave their ranges here;
  // npNodeUpdateRates brings them back right after the drag.
  if (d.right) {
    r.z += 35.0f * (d.h + d.w + d.g);
  } else if (a.x && a.y) {
    r.x -= 35.0f * d.h;
    r.y += 35.0f * d.w;
  } else if (a.x && a.z) {
    r.x -= 35.0f * d.h;
    r.z += 35.0f * d.w;
  } else if (a.x) {
    r.x -= 35.0f * d.h;
  } else if (a.y && a.z) {
    r.z -= 35.0f * d.h;
    r.y += 35.0f * d.w;
  } else if (a.y) {
    r.y += 35.0f * d.w;
  } else if (a.z) {
    r.z += 35.0f * (d.h + d.w + d.g);
  }
}

}  // namespace

// ---- Traversal ------------------------------------------------------------------------------------------

namespace {

// True when the node's own step would leave it as it is: no rates, limits and angles already
// holding, not on a wrapping edge of its parent, not a node the mouse may drag. Written so that a
// value that is not a number counts as moving, as the step changes some of those.
bool npUpdateIdle(const NPnode* n, NPdata* data) {
  if (n->freeze) return true;
  switch (n->type) {
    case kNPnodeGlyph:
    case kNPnodeGrid:
    case kNPnodeLink:
    case kNPnodeDefault:
    case kNPnodeVideo:
    case kNPnodeReserved3:
    case kNPnodeReserved4:
      break;
    default:
      return false;  // cameras take their own step; unknown types report every frame
  }
  if (n->scale_rate.x != 0.0f || n->scale_rate.y != 0.0f || n->scale_rate.z != 0.0f) return false;
  if (n == data->node.grid) return true;  // the main grid only grows by its rate
  if (n->translate_rate.x != 0.0f || n->translate_rate.y != 0.0f || n->translate_rate.z != 0.0f) return false;
  if (n->rotate_rate.x != 0.0f || n->rotate_rate.y != 0.0f || n->rotate_rate.z != 0.0f) return false;
  if (npDragTarget(n, data)) return false;
  const NPfloatXYZ& t = n->translate;
  if ((n->trigger_lo.x && t.x < n->set_lo.x) || (n->trigger_hi.x && t.x > n->set_hi.x)) return false;
  if ((n->trigger_lo.y && t.y < n->set_lo.y) || (n->trigger_hi.y && t.y > n->set_hi.y)) return false;
  if ((n->trigger_lo.z && t.z < n->set_lo.z) || (n->trigger_hi.z && t.z > n->set_hi.z)) return false;
  const NPfloatXYZ& r = n->rotate;
  if (!(r.x >= 0.0f && r.x <= 180.0f) || !(r.y >= 0.0f && r.y <= 360.0f) || !(r.z >= -180.0f && r.z <= 180.0f))
    return false;
  if (!n->parent) return true;
  int topo = n->parent->np_topo_id;
  if (topo == kNPtopoDefault || topo == kNPtopoPlane) return true;
  return t.x >= -180.0f && t.x <= 180.0f && t.y >= -180.0f && t.y <= 180.0f;
}

// What a node's step may change that the drawing shows.
struct NPstepSeen {
  NPfloatXYZ translate, rotate, scale;
  float ratio;
  int subspace;
  int selected;
  explicit NPstepSeen(const NPnode* n)
      : translate(n->translate), rotate(n->rotate), scale(n->scale), ratio(n->ratio), subspace(n->subspace),
        selected(n->selected) {}
  bool same(const NPnode* n) const {
    auto eq = [](const NPfloatXYZ& a, const NPfloatXYZ& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    return eq(translate, n->translate) && eq(rotate, n->rotate) && eq(scale, n->scale) && ratio == n->ratio &&
           subspace == n->subspace && selected == n->selected;
  }
};

// One node's step, noting in node.motion_seen when it changed what is drawn.
void npUpdateSeen(NPnode* n, NPdata* data) {
  NPstepSeen before(n);
  npUpdateOne(n, data);
  if (!before.same(n)) data->node.motion_seen = true;
}

// Appends an entry to the list of moving nodes; false when the list cannot grow.
bool npUpdateKeep(NPnodeData& nd, int root, int id) {
  if (nd.moving_count >= nd.moving_capacity) {
    int want = nd.moving_capacity ? 2 * nd.moving_capacity : 1024;
    auto* grown = static_cast<NPupdateEntry*>(realloc(nd.moving, sizeof(NPupdateEntry) * static_cast<size_t>(want)));
    if (!grown) return false;
    nd.moving = grown;
    nd.moving_capacity = want;
  }
  nd.moving[nd.moving_count++] = {root, id};
  return true;
}

constexpr int kNPupdateAhead = 6;  // siblings ahead whose memory is fetched early

// Asks for the cache lines of node n that its step reads (type and parent, the transform and rates,
// the limits and topology, the children).
inline void npUpdatePrefetch(const NPnode* n) {
  if (!n) return;
  const char* p = reinterpret_cast<const char*>(n);
  __builtin_prefetch(p);
  __builtin_prefetch(p + offsetof(NPnode, scale));
  __builtin_prefetch(p + offsetof(NPnode, translate_rate));
  __builtin_prefetch(p + offsetof(NPnode, set_lo));
  __builtin_prefetch(p + offsetof(NPnode, child_count));
}

// The update of one tree: every node's step in traversal order. With `root` >= 0, also lists the
// nodes that will still move in the next frame (under that root index); with `stamp`, stamps the
// tree's top when one of its nodes changes now. Returns the nodes visited, or -1 when the list
// could not grow.
int npUpdateTree(NPnode* top, int root, NPdata* data, bool stamp = false) {
  NPnodeData& nd = data->node;
  bool record = root >= 0;
  bool ok = true;
  int visited = 0;
  NPupdateFrame local[kNPupdateStackLocal];
  NPupdateFrame* stack = local;
  int cap = kNPupdateStackLocal, depth = 0;
  auto step = [&](NPnode* n) {
    visited++;
    if (!record) {
      npUpdateSeen(n, data);
      return;
    }
    if (stamp && !npUpdateIdle(n, data)) top->motion_stamp = nd.motion_count;
    npUpdateSeen(n, data);
    if (!npUpdateIdle(n, data) && !npUpdateKeep(nd, root, n->id)) ok = false;
  };
  step(top);
  stack[depth++] = {top, 0};
  while (depth > 0) {
    NPupdateFrame& f = stack[depth - 1];
    NPnode* n = f.node;
    if (n->type == kNPnodeLink || f.next >= n->child_count) {  // links are leaves
      depth--;
      continue;
    }
    // Siblings lie anywhere in memory: the lines of one a few places ahead that the step reads are
    // asked for now, so that the walk does not wait for memory node after node.
    if (f.next + kNPupdateAhead < n->child_count) npUpdatePrefetch(n->child[f.next + kNPupdateAhead]);
    NPnode* k = n->child[f.next++];
    if (!k) continue;
    step(k);
    if (k->type == kNPnodeLink || k->child_count == 0) continue;
    if (depth == cap) {
      // Deeper than the local frames: continue on the heap (rare; freed below).
      NPupdateFrame* grown = static_cast<NPupdateFrame*>(
          stack == local ? npMalloc(sizeof(NPupdateFrame) * cap * 2, 2560)
                         : npRealloc(stack, sizeof(NPupdateFrame) * cap * 2, 2561));
      if (!grown) break;
      if (stack == local)
        for (int i = 0; i < depth; i++) grown[i] = local[i];
      stack = grown;
      cap *= 2;
    }
    stack[depth++] = {k, 0};
  }
  if (stack != local) free(stack);
  return ok ? visited : -1;
}

// The list of moving nodes as node pointers sorted by address (a link listed under both ends stays
// there twice, and is stepped twice, as the tree walk steps it); empty when it cannot be made.
void npUpdateDenseList(NPnodeData& nd) {
  nd.dense_count = 0;
  if (nd.moving_count > nd.dense_capacity) {
    auto* grown = static_cast<NPnode**>(realloc(nd.dense, sizeof(NPnode*) * static_cast<size_t>(nd.moving_count)));
    if (!grown) return;  // the tree walk instead
    nd.dense = grown;
    nd.dense_capacity = nd.moving_count;
  }
  for (int i = 0; i < nd.moving_count; i++) {
    int id = nd.moving[i].id;
    NPnode* n = id > 0 && id < kNPnodeMax ? nd.id[id] : nullptr;
    if (n) nd.dense[nd.dense_count++] = n;
  }
  std::sort(nd.dense, nd.dense + nd.dense_count, std::less<NPnode*>());
}

}  // namespace

void npNodeUpdate(NPnode* root, NPdata* data) {
  data = npData(data);
  if (!root || !data) return;
  npUpdateTree(root, -1, data);
}

bool npNodeRegionSelecting(NPdata* data) { return npData(data)->mouse.tool == kNPtoolSelect; }

void npNodeUpdateScene(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPnodeData& nd = data->node;
  if (!nd.root) return;
  nd.motion_count++;
  nd.motion_seen = false;
  unsigned edits = nd.scene_edits.load(std::memory_order_relaxed);
  // Region selection looks at every node's screen position each frame: no node rests then.
  bool full = !nd.moving_valid || edits != nd.update_edits || npNodeRegionSelecting(data);
  if (nd.moving_dense && !full) {
    // Most nodes move: the plain pass over every tree costs least; the list is made again now and
    // then to see whether they still do.
    if (++nd.dense_frames < kNPupdateSlices) {
      for (int i = 3; i < nd.root_count; i++)
        if (nd.root[i]) nd.root[i]->motion_stamp = nd.motion_count;
      if (nd.dense_count > 0) {
        // The listed nodes in memory order: each step reads only its own node (and its parent's
        // topology), so the order does not change the result, and memory is read front to back.
        for (int i = 0; i < nd.dense_count; i++) npUpdateSeen(nd.dense[i], data);
      } else {
        for (int i = 3; i < nd.root_count; i++)
          if (nd.root[i]) npUpdateTree(nd.root[i], -1, data);
      }
      // Listed is not moved: most nodes may be listed only for being selected (drag targets), and
      // then nothing changes what is seen.
      if (nd.motion_seen) nd.motion_frames++;
      return;
    }
    full = true;
  }
  if (full) {
    nd.moving_count = 0;
    nd.dense_count = 0;
    nd.moving_valid = true;
    int visited = 0;
    for (int i = 3; i < nd.root_count; i++) {
      if (!nd.root[i]) continue;
      nd.root[i]->motion_stamp = nd.motion_count;
      int v = npUpdateTree(nd.root[i], i, data);
      if (v < 0) nd.moving_valid = false;  // no list: the next frame passes over everything again
      else visited += v;
    }
    nd.update_edits = edits;
    nd.sweep_nodes = visited;
    nd.sweep_root = 3;
    nd.moving_dense = nd.moving_count * 2 > visited;
    nd.dense_frames = 0;
    if (nd.moving_dense && nd.moving_valid) npUpdateDenseList(nd);
    if (nd.motion_seen) nd.motion_frames++;
    return;
  }
  // The nodes that move, in order; the roots of one slice are passed over in full instead, so that
  // a node changed where no lock was taken is found again within kNPupdateSlices frames.
  int first = nd.sweep_root < 3 || nd.sweep_root >= nd.root_count ? 3 : nd.sweep_root;
  int budget = std::max(nd.sweep_nodes / kNPupdateSlices, kNPupdateSliceMin);
  // The list of the last frame is read from the back buffer while this frame's is written.
  std::swap(nd.moving, nd.moving_back);
  std::swap(nd.moving_capacity, nd.moving_back_capacity);
  int count = nd.moving_count;
  const NPupdateEntry* old = nd.moving_back;
  nd.moving_count = 0;
  int e = 0, last = first;
  auto keepOld = [&](int below) {
    for (; e < count && old[e].root < below; e++) {
      NPnode* n = old[e].id > 0 && old[e].id < kNPnodeMax ? nd.id[old[e].id] : nullptr;
      if (!n) continue;
      NPnode* root = old[e].root < nd.root_count ? nd.root[old[e].root] : nullptr;
      if (root) root->motion_stamp = nd.motion_count;
      npUpdateSeen(n, data);
      if (!npUpdateIdle(n, data) && !npUpdateKeep(nd, old[e].root, old[e].id)) nd.moving_valid = false;
    }
  };
  keepOld(first);
  int visited = 0;
  for (last = first; last < nd.root_count && (visited < budget || last == first); last++) {
    for (; e < count && old[e].root == last; e++) {}
    if (!nd.root[last]) continue;
    int v = npUpdateTree(nd.root[last], last, data, true);
    if (v < 0) nd.moving_valid = false;
    else visited += v;
  }
  for (; e < count && old[e].root < last; e++) {}
  keepOld(nd.root_count);
  nd.sweep_root = last >= nd.root_count ? 3 : last;
  if (nd.motion_seen) nd.motion_frames++;
}

// ---- Generic step ---------------------------------------------------------------------------------------

void npNodeUpdateRates(NPnode* n, NPdata* data) {
  data = npData(data);
  if (!n) return;
  // The Select tool replaces dragging, so a node is never selected by region and dragged in the
  // same step.
  if (data->mouse.tool == kNPtoolSelect) npRegionSelect(n, data);
  else if (npDragTarget(n, data)) npNodeDrag(n, data);

  // Scale rates compound while the others add: a rate of 0.01 makes a node about 2.7 times as
  // large after 100 frames.
  n->scale.x *= 1.0f + n->scale_rate.x;
  n->scale.y *= 1.0f + n->scale_rate.y;
  n->scale.z *= 1.0f + n->scale_rate.z;
  NPfloatXYZ& t = n->translate;
  t.x += n->translate_rate.x;
  t.y += n->translate_rate.y;
  t.z += n->translate_rate.z;
  NPfloatXYZ& r = n->rotate;
  r.x += n->rotate_rate.x;
  r.y += n->rotate_rate.y;
  r.z += n->rotate_rate.z;

  // Each side has its own switch. The upper limit is tested last, so it wins if the two are set
  // crosswise.
  if (n->trigger_lo.x && t.x < n->set_lo.x) t.x = n->set_lo.x;
  if (n->trigger_hi.x && t.x > n->set_hi.x) t.x = n->set_hi.x;
  if (n->trigger_lo.y && t.y < n->set_lo.y) t.y = n->set_lo.y;
  if (n->trigger_hi.y && t.y > n->set_hi.y) t.y = n->set_hi.y;
  if (n->trigger_lo.z && t.z < n->set_lo.z) t.z = n->set_lo.z;
  if (n->trigger_hi.z && t.z > n->set_hi.z) t.z = n->set_hi.z;

  // Tilt stops at its ends, while heading goes round: -10 becomes 350.
  r.x = fmaxf(0.0f, fminf(180.0f, r.x));
  if (r.y > 360.0f) r.y -= 360.0f;
  else if (r.y < 0.0f) r.y += 360.0f;
  npWrap180(&r.z);

  if (!n->parent) return;
  switch (n->parent->np_topo_id) {
    // Positions under default and plane parents are distances rather than angles, so they are not
    // wrapped.
    case kNPtopoDefault:
    case kNPtopoPlane: break;
    case kNPtopoCube:
    case kNPtopoZCube: npCubeFacetChange(n); break;
    default:
      npWrap180(&t.x);
      npWrap180(&t.y);
      break;
  }
}

// ---- Drag step ------------------------------------------------------------------------------------------

void npNodeDrag(NPnode* n, NPdata* data) {
  data = npData(data);
  if (!n) return;
  // The Move tool reads the parent's type below, so a node without one must stop here.
  if (!n->parent) {
    npPostErrType(2458, "parent", 0);
    return;
  }
  NPmouseData& m = data->mouse;
  // The slider is handled before the camera mode test, so it follows the mouse in any camera mode.
  if (n->type == kNPnodeHUD) {
    if (n->hud_item == kNPtimeSliderItem) npSliderDrag(n, data);
    return;
  }
  if (m.cam_mode != kNPcamDragLeft && m.cam_mode != kNPcamDragRight) return;
  if (n->type != kNPnodeGlyph && n->type != kNPnodeGrid && n->type != kNPnodeLink) return;
  int tool = m.tool;
  if (tool != kNPtoolCreate && tool != kNPtoolCombo && tool != kNPtoolMove && tool != kNPtoolRotate &&
      tool != kNPtoolSize)
    return;

  NPdrag d{};
  d.dx = m.average.x;
  d.dy = m.average.y;
  d.w = 0.012f * d.dx;
  // One of h and g stays 0, and w - h + g gives the same result for either drag mode.
  if (m.cam_mode == kNPcamDragLeft) d.h = 0.022f * d.dy;
  else d.g = -0.022f * d.dy;
  const NPnode* cam = data->node.current_cam;
  // Without a camera the distance is 0, so moves scaled by it do nothing, while surface moves and
  // rotation still work.
  d.D = cam ? cam->proximity.x : 0.0f;
  float heading = cam ? cam->rotate.y / 57.29578f : 0.0f;
  d.s = sinf(heading);
  d.c = cosf(heading);
  d.right = m.right_down != 0;
  d.ax = data->tool.axis;

  switch (tool) {
    case kNPtoolCombo:
    case kNPtoolCreate:
      if (n->branch_level <= 1) {
        // The step grows with camera distance: at 20, ten pixels sideways move the node by 0.24.
        float k = 0.1f * d.D;
        if (d.right) n->translate.z += d.g * k;
        else npPlaneMove(n, k, d);
      } else if (m.cam_mode == kNPcamDragRight) {
        // One right drag does two jobs: vertical motion scales the enabled axes and sideways
        // motion changes the ratio. At distance 20, a dy of -10 adds 0.04.
        npScaleStep(n, -0.0002f * d.D * d.dy, d.ax);
        npRatioStep(n, d);
      } else if (npOnRod(n) || n->type == kNPnodeLink) {
        // Links take the rod move even when their parent is neither a pin nor a rod.
        npRodMove(n, d.D, false, d);
      } else {
        npSurfaceMove(n, d);
      }
      break;
    case kNPtoolMove:
      // Children placed directly on a grid move in its plane at any branch level.
      if (n->branch_level == 1 || n->parent->type == kNPnodeGrid) {
        float k = 0.1f * d.D;
        if (d.right) n->translate.z += d.g * k;
        else npPlaneMove(n, k, d);
      } else if (npOnRod(n)) {
        npRodMove(n, d.D, true, d);
      } else if (d.right) {
        n->translate.z += 35.0f * (d.w - d.h + d.g);
      } else {
        npSurfaceMove(n, d);
      }
      break;
    case kNPtoolRotate: npRotateDrag(n, d); break;
    case kNPtoolSize:
      // With both buttons down sideways motion belongs to the ratio, so vertical motion alone sets
      // the size. With the left button, dx 10 and dy -5 at distance 20 add 0.06.
      if (m.left_down) npScaleStep(n, 0.0002f * d.D * (d.right ? -d.dy : d.dx - d.dy), d.ax);
      if (d.right) npRatioStep(n, d);
      break;
    default: break;
  }
}
