// Navigation and editing of the node graph: the current-node state, redirect before deletion,
// sibling steps, grid lookup, move, detach, delete, branch copy, the grid list, traversal, the
// selection helpers and the one-line node description. Every function here expects the caller to
// hold the scene lock (NPsceneGuard) around its group of operations; none takes it itself.
// Deep trees are walked with explicit stacks: no recursion depth limit.
#pragma once
#include <cstdint>

struct NPdata;
struct NPnode;

// ---- Current node ------------------------------------------------------------------------------
// Makes node the current node (and current camera, glyph, grid or HUD item by its type).
void npSelectNode(NPnode* node, NPdata* data);
// Moves the current node off `node` before it is deleted; returns the node made current, or null.
NPnode* npSelectNodeRedirect(NPnode* node, NPdata* data);

// ---- Position in the tree ----------------------------------------------------------------------
// Index among the parent's children, or in the root list for roots; -1 on error.
int npNodeChildIndex(NPnode* node, NPdata* data);
// Root-list index of the node's top ancestor (3, the main grid, when it is not a listed root).
int npNodeRootIndex(NPnode* node, NPdata* data);
// The sibling `step` places after / before the node (wrapping for step 1, clamping above).
NPnode* npNodeRight(NPnode* node, int step, NPdata* data);
NPnode* npNodeDown(NPnode* node, int step, NPdata* data);
// The node with the id, or null when the id is out of range or free.
NPnode* npNodeById(int id, NPdata* data);
// Nearest grid ancestor, or the main grid.
NPnode* npNodeGrid(NPnode* node, NPdata* data);
// The node itself when a grid, else its nearest grid ancestor (posting each ancestor passed).
NPnode* npNodeGridParent(NPnode* node, NPdata* data);
// The node to go to when descending from a grid, or null.
NPnode* npNodeGridEntry(NPnode* grid, NPdata* data);

// ---- Editing ------------------------------------------------------------------------------------
// Moves node under parent. Returns 0, 4433 (null), 4434 (link), 4436 (parent is a link) or 4435
// (parent inside the node's own branch, which would make a cycle); attach errors pass through, the
// node then back under its old parent.
int npNodeMove(NPnode* parent, NPnode* node, NPdata* data);
// Takes node out of parent's child array (or the root list). Returns 0, 8541, 8543 or 8559.
int npNodeDetach(NPnode* parent, NPnode* node, NPdata* data);
// Deletes node with its whole subtree (links touching the subtree too). Returns 0, 4447 (null)
// or 4448 (locked: default node, main camera, HUD root, main grid, HUD nodes, clipboard).
int npNodeRemove(NPnode* node, NPdata* data);
// Deletes every child of node, last to first.
void npNodeRemoveChildren(NPnode* node, NPdata* data);
// A new, unattached copy of the branch with fresh ids, or null (nothing left behind). Links whose
// end B lies inside the branch are connected to the copy of that end; links to outside ends are
// entered in that end's child array like any link.
NPnode* npNodeCopyBranch(NPnode* node, NPdata* data);

// ---- Grid list ------------------------------------------------------------------------------------
struct NPgridList {
  NPnode** grid;   // kNPgridListMax entries
  int count;
};
// Every grid by id order, at most kNPgridListMax (4295 when cut). Free with npGridListFree.
NPgridList* npGridList(NPdata* data);
void npGridListFree(NPgridList* list);

// ---- Traversal and selection --------------------------------------------------------------------
typedef void (*NPnodeFn)(NPnode* node, NPdata* data);
// fn on the main grid and every data root with their subtrees (links once, from end A).
void npNodeTraverse(NPnodeFn fn, NPdata* data);
// fn on node and its subtree, pre-order.
void npNodeTraverseBranch(NPnodeFn fn, NPnode* node, NPdata* data);
// Select all glyphs and links / clear every selection / toggle glyphs and links (the first node
// that becomes selected is made current when the registry's select_first_current flag is set).
void npNodeSelectAll(NPdata* data);
void npNodeSelectNone(NPdata* data);
void npNodeSelectToggle(NPdata* data);

// ---- Description --------------------------------------------------------------------------------
// Posts the node's one-line description (kind 8).
void npNodePost(NPnode* node, NPdata* data);

// ---- Teardown -----------------------------------------------------------------------------------
// Frees every node and the placement cache (context teardown; no lock needed, no threads left).
void npNodeFreeAll(NPdata* data);
