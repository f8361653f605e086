// Glyph trees in the scene: a loaded table's row glyphs grouped by columns in place (`tree COL1,COL2`,
// `--tree`), and back to flat (`tree off`). Each group is a glyph of sphere topology: roots on the
// grid the rows were on, child groups and then the rows on their parent's surface. Group glyphs
// carry the table's id and record ids after the rows' (row count + 1 + group index), so their tags
// match and a saved dataset loads back the same; their sizes follow their row counts (or the sum of
// the size column) by area, their colours the mean of the colour column on the legend's scale, their
// labels "value (count)". Layer 4; every function here takes the scene lock itself unless it says so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "table/nptree.h"

struct NPdata;
struct NPnode;
struct NPtable;

constexpr int kNPtreeLabelsShown = 60;    // every group label is shown up to this many groups, root labels up to 200

// A table's tree: the grouping columns, the groups, and what the flat glyphs were before.
struct NPtreeState {
  int levels = 0;
  int column[kNPtreeLevelsMax] = {};
  NPtree tree;
  std::vector<int32_t> row_of;         // table row of each tree row (the rows that have a glyph)
  std::vector<int32_t> group_node;     // glyph id of each group (0: none, deleted)
  std::vector<int> agg_column;         // the table's number columns, as aggregated in tree.agg
  std::vector<NPfloatXYZ> flat_at;     // per tree row: the glyph's translate before grouping
  std::vector<NPfloatXYZ> flat_scale;  // and its scale
  int home_id = 0;                     // grid the roots hang under (0: the main grid, the root list)
  int64_t record_base = 0;             // group g has record id record_base + 1 + g
  bool centroids = false;              // roots sit at their rows' centroids (else a square arrangement)
  bool flat_known = true;              // flat_at and flat_scale hold the rows' places (not for a tree read back)
};

// Groups the rows of table t into trees by the comma-separated column names (matched without case),
// replacing a tree it already has; the row glyphs become the leaves. Returns 0, or posts and returns
// 7403 (a name that is no column, with the columns that exist), 7404 (more than kNPtreeLevelsMax
// columns or none), 7405 (no table), 7406 (no row has a glyph), 7402 (out of memory). A refusal
// leaves the scene unchanged. Takes the scene lock.
int npTreeSet(NPtable* t, const char* columns, NPdata* data);
// Puts the rows back as they were before grouping and deletes the group glyphs (0; 7405 no table;
// 7407 when the rows have no places of their own, no column mapped to x or y, and the trees stay;
// a table without a tree is left as it is). Rows of a tree read back from a dataset are placed by
// the mapping again. Takes the scene lock.
int npTreeOff(NPtable* t, NPdata* data);
// Rebuilds the tree record of a table read back from a dataset whose glyphs already form the tree
// (the saved grouping columns in `columns`): the groups are bound to the loaded group glyphs by
// record id, nothing in the scene moves. 0, 7406 (posting nothing) while the rows' or the groups'
// glyphs are not in the scene, or the errors of npTreeSet. Scene lock held.
int npTreeBind(NPtable* t, const char* columns, NPdata* data);
// Places the tree's glyphs again after the mapping of role (NPmapRole) changed the row glyphs:
// what the mapping wrote (positions for the axes, scales for the size) becomes their flat state,
// then the groups are sized, placed and coloured anew. Scene lock held or not.
void npTreeRefresh(NPtable* t, int role, NPdata* data);
// The table's tree record; a grouping read back from a dataset (t->tree_saved) is bound first.
// Null when the rows are flat. Scene lock held.
NPtreeState* npTreeOf(NPtable* t, NPdata* data);
// Frees a table's tree record (null ignored); the glyphs are the scene's.
void npTreeFree(NPtreeState* tree);

// The group a glyph stands for in its table's tree, -1 when it is none (a tree read back from a
// dataset is bound first). Scene lock held.
int npTreeGroupOfNode(const NPnode* node, const NPtable* t, NPdata* data);
// The grouping columns as "a,b" (names of the table's columns), "" when t has no tree.
void npTreeColumns(const NPtable* t, char* out, size_t size);
// The lines a picked group shows: "NAME: value (count)", "count: N" and one "COL: min / mean / max"
// per number column ("COL: -" when no row of the group holds a number), each ending in "\n", into
// out (terminated, cut at size). Returns the lines written.
int npTreeGroupLines(const NPtable* t, int group, char* out, size_t size);
// The label of group g: "value (count)" with "(empty)" for an empty key.
void npTreeGroupLabel(const NPtable* t, int g, char* out, size_t size);
