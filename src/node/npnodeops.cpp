// Navigation and editing of the node graph. Sections: helpers, current node, position in the tree,
// detach and move, delete, branch copy, grid list, traversal and selection, description, teardown.
#include "node/npnodeops.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/npdata.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/npnodetag.h"
#include "node/npspiral.h"
#include "node/nptagrec.h"

// ---- Helpers -----------------------------------------------------------------------------------

namespace {

// Null until the fourth root exists. Parentless nodes then compare equal to it, so callers that
// need to tell the two apart test the parent for null first.
NPnode* npMainGrid(NPnodeData& nd) { return nd.root_count > 3 ? nd.root[3] : nullptr; }

// Index of node in p's child array, searched from the last entry; -1 when absent.
int npIndexIn(NPnode* p, NPnode* node) {
  // A null parent gives -1, so link ends that may be missing can be passed unchecked. Searching
  // from the end finds the last child at once, which is the order in which subtrees are deleted.
  if (!p) return -1;
  for (int i = p->child_count - 1; i >= 0; i--)
    if (p->child[i] == node) return i;
  return -1;
}

// Index of node in the root list, searched from the last root down to index 1; -1 when absent.
int npRootIndexOf(NPnodeData& nd, NPnode* node) {
  for (int i = nd.root_count - 1; i >= 1; i--)
    if (nd.root[i] == node) return i;
  return -1;
}

// Removes root index i, closing the gap. The current root index follows its root when that root
// moves down one place, so that it keeps naming the root of the current node; it is then clamped
// to the new last root.
void npRootRemoveAt(NPnodeData& nd, int i) {
  // Example with 7 roots and root_index 5: removing index 4 moves 7 - 4 - 1 = 2 pointers down,
  // leaves 6 roots and turns root_index into 4. Removing index 6 while root_index is 6 leaves it
  // equal to the new count, and the last line sets it to 5.
  int old = nd.root_count;
  memmove(nd.root + i, nd.root + i + 1, static_cast<size_t>(old - i - 1) * sizeof(NPnode*));
  nd.root[old - 1] = nullptr;
  nd.root_count--;
  if (nd.root_index > i) nd.root_index--;
  if (nd.root_index >= old - 1) nd.root_index = old - 2;
}

// Removes child index i of p, closing the gap and shrinking the array to the count.
void npChildRemoveAt(NPnode* p, int i) {
  memmove(p->child + i, p->child + i + 1, static_cast<size_t>(p->child_count - i - 1) * sizeof(NPnode*));
  p->child_count--;
  p->child[p->child_count] = nullptr;
  // The result can be ignored: on failure the array stays at its larger size, which still holds
  // all the remaining entries.
  npNodeSetChildCapacity(p, p->child_count);
  // With no children left, chosen_child becomes 0 rather than -1, so readers must check
  // child_count before they use it as an index.
  if (p->chosen_child > p->child_count - 1) p->chosen_child = std::max(0, p->child_count - 1);
}

// Takes node out of parent's array (root list under the main grid) if it is listed; no messages.
void npDetachQuiet(NPnode* parent, NPnode* node, NPdata* data) {
  NPnodeData& nd = data->node;
  if (!parent) return;
  if (parent == npMainGrid(nd)) {
    // Data roots are listed in the root list, not in the main grid's child array. An index of 3 or
    // less is a fixed root, or -1 for a node that is not listed; both are left alone.
    int i = npRootIndexOf(nd, node);
    if (i > 3) npRootRemoveAt(nd, i);
    return;
  }
  int i = npIndexIn(parent, node);
  if (i >= 0) npChildRemoveAt(parent, i);
}

// True for nodes npNodeRemove refuses to delete: HUD nodes, the main camera, the default node, the
// main grid and the clipboard. The child cameras are not covered and can be deleted.
bool npLocked(NPnode* n, NPnodeData& nd) {
  return n->type == kNPnodeHUD || n == nd.camera || n == nd.hud || n == nd.grid || n == nd.clipboard ||
         (nd.root_count > 0 && n == nd.root[0]) || (nd.root_count > 3 && n == nd.root[3]);
}

// Registry pointers never keep a deleted node (callers redirect first; this covers the rest).
void npForget(NPnode* n, NPdata* data) {
  NPnodeData& nd = data->node;
  NPnode* grid = npMainGrid(nd);
  // current_node is replaced before previous_node is tested, because previous_node takes its
  // value. In the other order, a node that was both current and previous would leave previous_node
  // pointing at the freed record.
  if (nd.current_node == n) nd.current_node = grid;
  if (nd.previous_node == n) nd.previous_node = nd.current_node;
  if (nd.current_grid == n) nd.current_grid = grid;
  if (nd.current_cam == n) nd.current_cam = nd.camera;
  if (nd.current_glyph == n) nd.current_glyph = nullptr;
  if (nd.current_hud == n) nd.current_hud = nullptr;
  if (nd.link_end == n) nd.link_end = nullptr;
  if (nd.link_entry == n) nd.link_entry = nullptr;
  if (nd.load_grid == n) nd.load_grid = nullptr;
}

// Deletes node and its subtree without the lock check. Post-order with an explicit stack.
void npRemoveTree(NPnode* top, NPdata* data) {
  NPnodeData& nd = data->node;
  struct Item {
    NPnode* n;
    NPnode* owner;  // the node whose child array the entry was taken from; null for top
  };
  // The explicit stack keeps deep branches from exhausting the call stack. An item stays on it
  // until its child_count has dropped to 0, so children are freed before their owner.
  std::vector<Item> stack;
  stack.push_back({top, nullptr});
  while (!stack.empty()) {
    NPnode* n = stack.back().n;
    if (n->child_count > 0) {
      // The child is pushed but stays in the array; its entry is dropped when it is popped. A null
      // entry is just counted off, otherwise the loop would meet it again without end.
      NPnode* c = n->child[n->child_count - 1];
      if (!c) {
        n->child_count--;
        continue;
      }
      stack.push_back({c, n});
      continue;
    }
    NPnode* owner = stack.back().owner;
    stack.pop_back();
    if (owner) {
      // The owner is being deleted too: drop the entry without shrinking its array.
      if (owner->child_count > 0 && owner->child[owner->child_count - 1] == n) {
        owner->child[--owner->child_count] = nullptr;
      } else {
        // The entry is no longer last in the owner's array, so it is searched for and the gap
        // closed.
        int i = npIndexIn(owner, n);
        if (i >= 0) npChildRemoveAt(owner, i);
      }
      if (n->type == kNPnodeLink) {
        // A link is listed under both of its ends. The owner's entry is gone by now, so the link
        // must also leave the other end's array, which may lie outside the deleted tree and would
        // keep a dangling pointer.
        NPnode* other = (owner == n->link_b) ? n->parent : n->link_b;
        if (other && other != owner) npDetachQuiet(other, n, data);
      } else if (n->parent && n->parent != owner) {
        npDetachQuiet(n->parent, n, data);
      }
    } else {
      // The top node has no owner on the stack, so it is detached from its parent here, and a link
      // from both ends. The quiet detach matters for half-built copies, whose ends may not list
      // them.
      if (n->type == kNPnodeLink && n->link_b) npDetachQuiet(n->link_b, n, data);
      if (n->parent) npDetachQuiet(n->parent, n, data);
    }
    // The hook runs while the record is intact but already out of its parent's list. Registry
    // pointers and the id-table entry are cleared next, since npNodeFreeRecord releases both the
    // memory and the id.
    if (nd.on_delete) nd.on_delete(n, data);
    npForget(n, data);
    if (n->id > 0 && n->id < kNPnodeMax && nd.id[n->id] == n) nd.id[n->id] = nullptr;
    npNodeFreeRecord(n, data);
  }
}

}  // namespace

// ---- Current node ------------------------------------------------------------------------------

void npSelectNode(NPnode* node, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!node) return;
  int t = node->type;
  // The type is checked before anything is written, so a refused node leaves the current and
  // previous nodes as they were.
  if (t != kNPnodeCamera && t != kNPnodeGlyph && t != kNPnodeLink && t != kNPnodeGrid && t != kNPnodeHUD) {
    npPostErrValue(6843, "unknown node type", t);
    return;
  }
  nd.previous_node = nd.current_node;
  NPnode* remember = node->parent;
  // link_entry records the end from which the link was reached. Coming from end B sets it to B,
  // and it stays B while the link is selected again, unless the current node is end A. All other
  // cases give end A. The choice decides whose chosen_child is updated and which siblings npStep
  // walks.
  if (t == kNPnodeLink) {
    NPnode* b = node->link_b;
    if (nd.current_node == b || (nd.link_entry == b && nd.current_node != node->parent))
      nd.link_entry = b;
    else
      nd.link_entry = node->parent;
    remember = nd.link_entry;
  }
  // The main grid is left out because its position is kept in root_index. Elsewhere the parent
  // remembers this child, so that going back down returns to it. The clamp turns a -1 from a
  // failed lookup into 0.
  if (remember && remember != npMainGrid(nd) && remember->child_count > 0) {
    int i = npIndexIn(remember, node);
    if (i < 0) i = npNodeChildIndex(node, data);
    remember->chosen_child = std::min(std::max(i, 0), remember->child_count - 1);
  }
  if (t == kNPnodeGlyph || t == kNPnodeGrid) {
    // Selecting the main grid gives 3 and leaves root_index on the last data root, which is where
    // npNodeGridEntry goes back in. Links do not change root_index either.
    int r = npNodeRootIndex(node, data);
    if (r > 3 || (r == 3 && nd.root_count < 4)) nd.root_index = r;
  }
  switch (t) {
    case kNPnodeCamera: nd.current_cam = node; break;
    case kNPnodeGlyph:
    case kNPnodeLink: nd.current_glyph = node; break;
    case kNPnodeGrid: nd.current_grid = node; break;
    default: nd.current_hud = node; break;
  }
  nd.current_node = node;
  if (t != kNPnodeCamera && t != kNPnodeHUD) npSetCamTarget(data);  // the orbit target follows
}

// Chooses the node that becomes current when the given one is about to go. It only moves registry
// pointers: chosen_child and the camera target are not updated as npSelectNode would do. Call it
// while the node is still attached, because the search goes through its siblings.
NPnode* npSelectNodeRedirect(NPnode* node, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!node) {
    npPostErrType(4424, "npSelectNodeRedirect", 1);
    return nullptr;
  }
  NPnode* grid = npMainGrid(nd);
  if (node->type == kNPnodeCamera) {
    if (node == nd.camera) {
      npPostErr(4426, "can't redirect main camera");
      return nullptr;
    }
    if (node == nd.previous_node) nd.previous_node = nd.camera;
    // Null here is no error: the camera was not the current one, so the current camera and node
    // stay.
    if (node != nd.current_cam) return nullptr;
    NPnode* cam = nd.camera;
    NPnode* next = cam;
    if (cam && cam->child_count > 1) {
      int i = npIndexIn(cam, node);
      if (i < 0) {
        npPostErr(4426, "invalid cam index");
        return nullptr;
      }
      // Takes the next sibling, or the one before when the camera is last: of three cameras,
      // removing index 2 gives index 1. The count above 1 makes i - 1 valid; a single child camera
      // falls back to the main camera.
      next = (i == cam->child_count - 1) ? cam->child[i - 1] : cam->child[i + 1];
    }
    nd.current_cam = next;
    nd.current_node = next;
    return next;
  }
  if (node->type == kNPnodeGrid && node == grid) {
    npPostErr(4427, "cannot redirect main grid");
    return nullptr;
  }
  if (node->type != kNPnodeGlyph && node->type != kNPnodeLink && node->type != kNPnodeGrid) {
    npPostErrValue(4428, "cannot redirect type", node->type);
    return nullptr;
  }
  // K: the highest selected node between node and its topmost ancestor (exclusive), else node.
  NPnode* k = node;
  // Each selected ancestor overwrites k, so the topmost one wins. With main grid > 10 > 20 > 30
  // and both 10 and 30 selected, k is 10: a replacement inside 10 would go away when the selected
  // branches are deleted.
  for (NPnode* n = node; n && n->parent; n = n->parent)
    if (n->selected) k = n;
  NPnode* repl = nullptr;
  NPnode* p = k->parent;
  if (!p) {
    npPostErrValue(4429, "missing redirect parent", k->id);
    repl = grid;
  } else if (p == grid) {
    int i = npRootIndexOf(nd, k);
    // Later siblings are tried first, then earlier ones, skipping selected nodes. With data roots
    // 4..7, k at 5 and 6 selected, root 7 is taken; if 7 is selected too, root 4. Index 4 is the
    // lower limit so that no camera or HUD root is picked. An unlisted k (i = -1) skips both
    // loops.
    for (int j = i + 1; i >= 0 && j < nd.root_count && !repl; j++)
      if (!nd.root[j]->selected) repl = nd.root[j];
    for (int j = i - 1; j >= 4 && !repl; j--)
      if (!nd.root[j]->selected) repl = nd.root[j];
    if (!repl) repl = grid;
    nd.root_index = (repl == grid) ? 3 : npRootIndexOf(nd, repl);
  } else {
    int i = npIndexIn(p, k);
    for (int j = i + 1; i >= 0 && j < p->child_count && !repl; j++)
      if (p->child[j] && !p->child[j]->selected) repl = p->child[j];
    for (int j = i - 1; j >= 0 && !repl; j--)
      if (p->child[j] && !p->child[j]->selected) repl = p->child[j];
    // When no sibling is free, the parent takes over. It cannot be selected itself unless it is
    // the topmost ancestor, or k would have been higher.
    if (!repl) repl = p;
  }
  if (!repl) return nullptr;
  // All four pointers take the replacement, so none of them still leads into the branch that is
  // going away.
  nd.current_node = repl;
  nd.current_glyph = repl;
  nd.previous_node = repl;
  nd.link_entry = repl;
  if (repl->type != kNPnodeGrid) nd.current_grid = npNodeGrid(repl, data);
  return repl;
}

// ---- Position in the tree ----------------------------------------------------------------------

int npNodeChildIndex(NPnode* node, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!node) {
    npPostErrValue(4288, "node", 1);
    return -1;
  }
  // For roots and nodes directly under the main grid the result is an index in the root list, so
  // the first data root gives 4, not 0.
  if (!node->parent || node->parent == npMainGrid(nd)) return npNodeRootIndex(node, data);
  int i = npIndexIn(node->parent, node);
  if (i < 0) npPostErrValue(4290, "not attached to parent", node->parent->id);
  return i;
}

// Climbs to the ancestor that sits in the root list: a glyph two levels below root 6 gives 6, a
// child camera gives 1. A null node gives 3.
int npNodeRootIndex(NPnode* node, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  NPnode* grid = npMainGrid(nd);
  if (!node) return 3;
  NPnode* n = node;
  while (n->parent && n->parent != grid) n = n->parent;
  int i = npRootIndexOf(nd, n);
  if (i >= 1) return i;
  if (n->parent != grid) npPostErrValue(4284, "missing root", n->id);
  // A lookup that fails also changes the current node. The nested call ends there, because the
  // main grid is found at index 3 when npSelectNode asks for its root index.
  if (grid) npSelectNode(grid, data);
  return 3;
}

namespace {

// The parent used for sibling steps: a link's navigation end, else the parent.
NPnode* npStepParent(NPnode* node, NPnodeData& nd) {
  // link_entry may belong to another link, so it counts only when it is one of this link's ends.
  if (node->type == kNPnodeLink && nd.link_entry &&
      (nd.link_entry == node->parent || nd.link_entry == node->link_b))
    return nd.link_entry;
  return node->parent;
}

// A step of 1 wraps round the siblings, a larger one stops at the end. With data roots 4..9: from
// 9 one step right gives 4, from 8 five steps right give 9, from 5 three steps left give 4.
// Parentless or unlisted nodes return themselves.
NPnode* npStep(NPnode* node, int step, bool right, NPdata* data) {
  NPnodeData& nd = data->node;
  if (step < 1) {
    npPostErr(4278, right ? "npNodeRight" : "npNodeDown");
    return nullptr;
  }
  if (!node->parent) return node;
  NPnode* p = npStepParent(node, nd);
  if (p == npMainGrid(nd)) {
    int idx = npRootIndexOf(nd, node);
    if (idx < 0 || nd.root_count < 5) return node;
    int i = right ? idx + step : idx - step;
    if (right && i >= nd.root_count) i = step > 1 ? nd.root_count - 1 : 4;
    if (!right && i < 4) i = step > 1 ? 4 : nd.root_count - 1;
    return nd.root[i];
  }
  int idx = npIndexIn(p, node);
  if (idx < 0) return node;
  int i = right ? idx + step : idx - step;
  if (right && i >= p->child_count) i = step > 1 ? p->child_count - 1 : 0;
  if (!right && i < 0) i = step > 1 ? 0 : p->child_count - 1;
  return p->child[i];
}

}  // namespace

NPnode* npNodeRight(NPnode* node, int step, NPdata* data) {
  if (!node) return nullptr;
  return npStep(node, step, true, npData(data));
}

NPnode* npNodeDown(NPnode* node, int step, NPdata* data) {
  if (!node) return nullptr;
  return npStep(node, step, false, npData(data));
}

NPnode* npNodeById(int id, NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  return id > 0 && id < kNPnodeMax && nd.id ? nd.id[id] : nullptr;
}

// Starts at the parent, so a sub grid yields the grid that contains it, not itself. A link is
// placed by its end A. With no grid above, the main grid is returned.
NPnode* npNodeGrid(NPnode* node, NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  NPnode* grid = npMainGrid(nd);
  if (!node || node == grid) return grid;
  for (NPnode* p = node->parent; p; p = p->parent)
    if (p->type == kNPnodeGrid) return p;
  return grid;
}

// Unlike npNodeGrid, this starts at the node itself, so a grid returns itself. It also posts the
// description of each ancestor it climbs to, the grid found included.
NPnode* npNodeGridParent(NPnode* node, NPdata* data) {
  data = npData(data);
  if (!node) {
    npPostErrType(4292, "npNodeGridParent", 1);
    return nullptr;
  }
  NPnode* n = node;
  while (n->parent) {
    if (n->type == kNPnodeGrid) return n;
    npNodePost(n->parent, data);
    n = n->parent;
  }
  return n->type == kNPnodeGrid ? n : npMainGrid(data->node);
}

NPnode* npNodeGridEntry(NPnode* grid, NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  if (!grid || grid->type != kNPnodeGrid) return nullptr;
  if (grid == npMainGrid(nd)) {
    if (nd.root_count <= 4) return nullptr;
    // The first data root when the index still points at the fixed roots (start-up, after a load),
    // as the arrow keys clamp it.
    int i = nd.root_index;
    if (i < 4) i = 4;
    if (i >= nd.root_count) i = nd.root_count - 1;
    return nd.root[i];
  }
  if (grid->child_count < 1) return nullptr;
  // The child visited last is preferred, then the first one that is not a grid. Null means the
  // grid is empty or holds only sub grids; the main grid case above returns a root of any type.
  int c = grid->chosen_child;
  if (c >= 0 && c < grid->child_count && grid->child[c] && grid->child[c]->type != kNPnodeGrid)
    return grid->child[c];
  for (int i = 0; i < grid->child_count; i++)
    if (grid->child[i] && grid->child[i]->type != kNPnodeGrid) return grid->child[i];
  return nullptr;
}

// ---- Detach and move ---------------------------------------------------------------------------

int npNodeDetach(NPnode* parent, NPnode* node, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!parent || !node) return npPostErrType(8541, "detach", 1);
  if (parent == npMainGrid(nd)) {
    int i = npRootIndexOf(nd, node);
    if (i <= 0) return npPostErrValue(8559, "orphan root node", node->id);
    npRootRemoveAt(nd, i);
  } else {
    int i = npIndexIn(parent, node);
    if (i < 0) return npPostErr(8543, "missing parent->child[] id");
    npChildRemoveAt(parent, i);
  }
  // Only the tie to the given parent is undone. A link taken off its end B keeps end A as parent,
  // and link_b is not cleared here.
  if (!(node->type == kNPnodeLink && parent == node->link_b)) node->parent = nullptr;
  return 0;
}

// All refusals come before the detach, so a refused move leaves the tree unchanged. A node without
// a parent, such as a fresh copy from npNodeCopyBranch, goes straight to the attach.
int npNodeMove(NPnode* parent, NPnode* node, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!parent || !node) return npPostErrType(4433, "npNodeMove", 1);
  if (node->type == kNPnodeLink) return npPostErr(4434, "cannot move link");
  if (parent->type == kNPnodeLink) return npPostErrValue(4436, "cannot move under a link", parent->id);
  // A move under the node's own branch would make a cycle; the four fixed roots stay where they are.
  for (NPnode* p = parent; p; p = p->parent)
    if (p == node) return npPostErrValue(4435, "cannot move node into its own branch", node->id);
  for (int i = 0; i < 4 && i < nd.root_count; i++)
    if (nd.root[i] == node) return npPostErrValue(4435, "cannot move fixed root", node->id);
  NPnode* from = node->parent;
  if (from) {
    int err = npNodeDetach(from, node, data);
    if (err) return err;
  }
  int err = npNodeAttach(parent, node, data);
  // The new parent could not take it: put the branch back rather than leave it in no list.
  if (err && from && npNodeAttach(from, node, data) != 0) node->parent = nullptr;
  // This is the error of the first attach, even when the branch was put back where it came from.
  return err;
}

// ---- Delete ------------------------------------------------------------------------------------

int npNodeRemove(NPnode* node, NPdata* data) {
  data = npData(data);
  if (!node) return npPostErrType(4447, "npNodeRemove", 1);
  // Only this check separates the call from npRemoveTree. Pointers still naming the node fall back
  // to defaults such as the main grid; call npSelectNodeRedirect beforehand to land on a
  // neighbour.
  if (npLocked(node, data->node)) {
    npPostMsg("LOCKED - cannot delete:", kNPmsgWarn, data);
    npNodePost(node, data);
    return 4448;
  }
  npRemoveTree(node, data);
  return 0;
}

void npNodeRemoveChildren(NPnode* node, NPdata* data) {
  data = npData(data);
  if (!node) return;
  // Going backwards keeps the lower indexes valid as entries close up. A locked child is refused
  // and stays, and the loop moves on past it.
  for (int i = node->child_count - 1; i >= 0; i--) {
    if (i >= node->child_count) continue;  // a removed link took more than one entry
    data->node.link_end = nullptr;
    npNodeRemove(node->child[i], data);
  }
}

// ---- Branch copy -------------------------------------------------------------------------------

namespace {

// One node copied field by field into a new unattached node of the same type, or null.
NPnode* npCopyOne(NPnode* src, NPdata* data) {
  // The new node supplies its own id, pick colour, data record and tag. They are saved before the
  // memcpy and put back after it, because two nodes sharing an owned pointer would free it twice.
  NPnode* n = npNodeNew(src->type, nullptr, data);
  if (!n) return nullptr;
  int32_t id = n->id;
  uint8_t pick[3] = {n->pick_color[0], n->pick_color[1], n->pick_color[2]};
  void* rec = n->data;
  NPtagDraw* tag = n->tag;
  memcpy(n, src, sizeof(NPnode));
  n->id = id;
  memcpy(n->pick_color, pick, 3);
  n->data = rec;
  n->tag = tag;
  // The copied pointer is the source's own child array. The copy starts empty, and
  // npNodeCopyBranch fills it through npNodeAttach.
  n->child = nullptr;
  n->child_capacity = 0;
  n->child_count = 0;
  n->child_id = 0;
  // The copy still listens to the source's input channel but feeds none, otherwise both nodes
  // would feed the same one. record_id is kept, so the copy matches the same tags. link_b still
  // names the source's end B until npNodeCopyBranch replaces it.
  n->np_ch_out_id = 0;
  n->selected = 0;
  n->parent = nullptr;
  n->branch_level = 0;
  if (src->tag) npNodeTagSetTitle(n->tag, src->tag->title);
  return n;
}

}  // namespace

// Copies the tree first and connects the link ends afterwards, when all copies exist. A link
// between two copied nodes joins their copies; one that leads out of the branch gets the same
// outside end B. The result is not attached to a parent, and a failure returns null with the
// partial copy deleted.
NPnode* npNodeCopyBranch(NPnode* node, NPdata* data) {
  data = npData(data);
  if (!node) return nullptr;
  NPnode* top = npCopyOne(node, data);
  if (!top) return nullptr;
  struct Frame {
    NPnode* src;
    NPnode* dst;
    int next;
  };
  std::vector<Frame> stack;
  std::vector<std::pair<NPnode*, NPnode*>> made;   // source, copy
  std::vector<std::pair<NPnode*, NPnode*>> links;  // copied link, source end B
  made.push_back({node, top});
  if (top->type == kNPnodeLink) links.push_back({top, node->link_b});
  stack.push_back({node, top, 0});
  bool failed = false;
  while (!stack.empty() && !failed) {
    Frame& f = stack.back();
    if (f.src->type == kNPnodeLink || f.next >= f.src->child_count) {
      NPnode* dst = f.dst;
      // chosen_child came from the source, but links listed there as their end B were skipped. A
      // value of 2 from three children becomes 1 when the copy holds two.
      if (dst->chosen_child > dst->child_count - 1) dst->chosen_child = std::max(0, dst->child_count - 1);
      stack.pop_back();
      continue;
    }
    // The child and the destination are taken out of the frame now, because the push_back below
    // may move the stack and leave f dangling.
    NPnode* c = f.src->child[f.next++];
    NPnode* dst = f.dst;
    if (!c) {
      failed = true;
      break;
    }
    // Such a link is copied when the walk reaches its end A. If that end lies outside the branch,
    // the link is not copied.
    if (c->type == kNPnodeLink && c->parent != f.src) continue;  // listed here as its end B
    NPnode* cc = npCopyOne(c, data);
    if (!cc || npNodeAttach(dst, cc, data)) {
      // This copy is in no child array yet, so deleting top later would miss it.
      if (cc) npRemoveTree(cc, data);
      failed = true;
      break;
    }
    made.push_back({c, cc});
    if (cc->type == kNPnodeLink) links.push_back({cc, c->link_b});
    stack.push_back({c, cc, 0});
  }
  if (!failed && !links.empty()) {
    // Sorted by source address so that each end B is found by binary search. The null second
    // member sorts before any copy, so lower_bound stops at the entry for that source.
    std::sort(made.begin(), made.end());
    for (auto& [lc, b] : links) {
      lc->link_b = nullptr;
      if (!b) continue;
      auto it = std::lower_bound(made.begin(), made.end(), std::make_pair(b, static_cast<NPnode*>(nullptr)));
      NPnode* end = (it != made.end() && it->first == b) ? it->second : b;
      // End A must stay the link's parent, so it is saved across the attach to end B and put back.
      // The levels are then worked out again from end A.
      NPnode* a = lc->parent;
      if (npNodeAttach(end, lc, data)) {
        failed = true;
        break;
      }
      lc->link_b = end;
      lc->parent = a;
      npNodeUpdateLevels(lc);
    }
  }
  if (failed) {
    // Links already connected to nodes outside the branch are taken out of those nodes' arrays as
    // well.
    npRemoveTree(top, data);
    return nullptr;
  }
  return top;
}

// ---- Grid list ---------------------------------------------------------------------------------

NPgridList* npGridList(NPdata* data) {
  NPnodeData& nd = npData(data)->node;
  auto* list = static_cast<NPgridList*>(npCalloc(1, sizeof(NPgridList), 4293));
  if (!list) return nullptr;
  list->grid = static_cast<NPnode**>(npCalloc(kNPgridListMax, sizeof(NPnode*), 4294));
  if (!list->grid) {
    free(list);
    return nullptr;
  }
  // Grids come out in id order, the main grid among them. When the list is full an error is
  // posted, but the shortened list is still returned. The caller releases it with npGridListFree,
  // which leaves the nodes alone.
  for (int i = 0; i <= nd.max_id && i < kNPnodeMax; i++) {
    NPnode* n = nd.id[i];
    if (!n || n->type != kNPnodeGrid) continue;
    if (list->count >= kNPgridListMax) {
      npPostErr(4295, "kNPgridListMax");
      break;
    }
    list->grid[list->count++] = n;
  }
  return list;
}

void npGridListFree(NPgridList* list) {
  if (!list) return;
  free(list->grid);
  free(list);
}

// ---- Traversal and selection -------------------------------------------------------------------

void npNodeTraverseBranch(NPnodeFn fn, NPnode* node, NPdata* data) {
  // Calls fn on a node before its children. fn must not delete nodes or reorder child arrays,
  // because the stack holds node pointers and child indexes between calls.
  data = npData(data);
  if (!node || !fn) return;
  struct Frame {
    NPnode* n;
    int next;
  };
  std::vector<Frame> stack;
  fn(node, data);
  if (node->type != kNPnodeLink) stack.push_back({node, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.n->child_count) {
      stack.pop_back();
      continue;
    }
    NPnode* p = f.n;
    NPnode* c = p->child[f.next++];
    if (!c) {
      npPostErrValue(4282, "NULL child of node", p->id);
      continue;
    }
    if (c->type == kNPnodeLink) {
      // A link is listed under both ends, so it is visited only from end A. Without the test a
      // toggle would flip it twice and change nothing.
      if (c->parent == p) fn(c, data);
      continue;
    }
    fn(c, data);
    stack.push_back({c, 0});
  }
}

void npNodeTraverse(NPnodeFn fn, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  // Starts at the main grid, so cameras, HUD nodes and the default node are not visited.
  for (int i = 3; i < nd.root_count; i++) npNodeTraverseBranch(fn, nd.root[i], data);
}

namespace {

bool npSelectable(NPnode* n) { return n->type == kNPnodeGlyph || n->type == kNPnodeLink; }

void npSelectOn(NPnode* n, NPdata*) {
  if (npSelectable(n)) n->selected = 1;
}

void npSelectOff(NPnode* n, NPdata*) { n->selected = 0; }

void npSelectFlip(NPnode* n, NPdata* data) {
  if (!npSelectable(n)) return;
  n->selected = n->selected ? 0 : 1;
  // The flag is cleared before the call, so only the first node switched on becomes current.
  if (n->selected && data->node.select_first_current) {
    data->node.select_first_current = false;
    npSelectNode(n, data);
  }
}

}  // namespace

void npNodeSelectAll(NPdata* data) { npNodeTraverse(npSelectOn, data); }

void npNodeSelectNone(NPdata* data) { npNodeTraverse(npSelectOff, data); }

void npNodeSelectToggle(NPdata* data) {
  data = npData(data);
  // Restores the caller's setting, also when no node was switched on and the flag was left set.
  bool keep = data->node.select_first_current;
  data->node.select_first_current = true;  // cleared by the first node toggled on
  npNodeTraverse(npSelectFlip, data);
  data->node.select_first_current = keep;
}

// ---- Description -------------------------------------------------------------------------------

void npNodePost(NPnode* node, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!node) {
    npPostErrType(4255, "npNodePost", 1);
    return;
  }
  NPnode* grid = npMainGrid(nd);
  char prefix[64] = "";
  if (node->type == kNPnodeLink) {
    snprintf(prefix, sizeof prefix, "link");
  } else if (node->type == kNPnodeGrid && node == grid) {
    snprintf(prefix, sizeof prefix, "main grid height: 0 -");
  } else if (node->type == kNPnodeGrid) {
    // Height counts the ancestors up to the main grid: 1 for a grid directly under it, 2 for one
    // on a data root glyph. A branch that does not end at the main grid gets one more, as if it
    // were attached there.
    int height = 0;
    NPnode* top = node;
    for (NPnode* p = node->parent; p; p = p->parent) {
      height++;
      top = p;
    }
    if (top != grid) height++;
    snprintf(prefix, sizeof prefix, "sub grid height: %d -", height);
  } else if (node->type != kNPnodeCamera) {
    const char* word;
    // Nodes at level 0 or 1 without children are "solo", deeper ones "leaf". With children, only
    // level 1 is "root".
    if (node->branch_level <= 1)
      word = node->child_count == 0 ? "solo  " : (node->branch_level == 1 ? "root  " : "branch");
    else
      word = node->child_count == 0 ? "leaf  " : "branch";
    snprintf(prefix, sizeof prefix, "%s glyph ", word);
  }
  if (node->type == kNPnodeCamera) {
    npPostMsgF(kNPmsgInfo, data, "camera id: %d", node->id);
  } else if (node->type == kNPnodeLink) {
    // Both ends are read for the message, so a link that is not fully connected stops here.
    if (!node->parent || !node->link_b) {
      npPostErr(4257, "NULL link end");
      return;
    }
    npPostMsgF(kNPmsgInfo, data, "%s level: %-2d id: %d A-end: %d B-end: %d", prefix, node->branch_level, node->id,
               node->parent->id, node->link_b->id);
  } else if (node->record_id) {
    npPostMsgF(kNPmsgInfo, data, "%s level: %-2d topo: %-2d rec: %lld tag: %.30s", prefix, node->branch_level,
               node->np_topo_id, static_cast<long long>(node->record_id), node->tag ? node->tag->title : "");
  } else {
    npPostMsgF(kNPmsgInfo, data, "%s level: %-2d topo: %-2d id: %d", prefix, node->branch_level, node->np_topo_id,
               node->id);
  }
}

// ---- Teardown ----------------------------------------------------------------------------------

void npNodeFreeAll(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPnodeData& nd = data->node;
  if (nd.id) {
    // Goes through the id table rather than the tree, so unattached nodes such as the clipboard
    // are freed too. Links need no detaching as all nodes go, and on_delete is not called.
    for (int i = 0; i <= nd.max_id && i < kNPnodeMax; i++) {
      npNodeFreeRecord(nd.id[i], data);
      nd.id[i] = nullptr;
    }
  }
  // The root array itself is kept and only its used entries are cleared. The named pointers below
  // are reset because their nodes have just been freed.
  if (nd.root) memset(nd.root, 0, static_cast<size_t>(nd.root_count) * sizeof(NPnode*));
  nd.root_count = 0;
  nd.camera = nd.hud = nd.grid = nd.clipboard = nullptr;
  nd.current_cam = nd.current_hud = nd.current_grid = nd.current_glyph = nullptr;
  nd.current_node = nd.previous_node = nd.link_end = nd.link_entry = nd.load_grid = nullptr;
  npSpiralFree(data);
}
