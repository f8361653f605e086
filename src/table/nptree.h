// Glyph trees from a table's columns: the rows grouped by one key column per level into nested
// groups (counts, weights, min/mean/max of numeric columns), and where the groups sit: roots at
// their rows' centroid or in a square arrangement on the main grid, children on their parent's
// topology with further layers past the places it keeps apart. Plain data and arithmetic only; the
// scene half (group glyphs, leaves moved under them) is in table/nptreescene.h.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>
#include "types/npvec.h"

constexpr int kNPtreeLevelsMax = 8;          // grouping columns at most
constexpr uint32_t kNPtreeKeyMissing = 0;    // key code of an empty or unreadable cell
constexpr float kNPtreeChildScaleMax = 0.6f; // largest child scale: neighbours 15 degrees apart stay apart
constexpr float kNPtreeLayerStep = 34.377468f;  // height between layers of children: 0.15 parent radii

// Min, max and sum of one numeric column over a group's rows (n of them held a number).
struct NPtreeAgg {
  float min, max;
  double sum;
  int64_t n;
};

// One group. Indexes are into NPtree::group; the children of a group are consecutive.
struct NPtreeGroup {
  int32_t parent;     // -1 for a root
  int32_t level;      // 0 for roots
  uint32_t key;       // key code of the group at its level
  int32_t key_row;    // first row of the group in file order (its key's text is in that row)
  int32_t first;      // first child group, or at the last level the first position in leaf_rows
  int32_t children;   // child groups, or at the last level its rows
  int64_t count;      // rows below the group
  double weight;      // sum of the weight column over its rows (empty or negative cells add 0), or count
};

// Rows grouped into trees. Groups are stored breadth first: the roots, then the groups of level 1
// parent by parent, and so on; siblings run largest first (more rows, then the larger weight, then
// the key met first in the table).
struct NPtree {
  int levels = 0;
  int64_t rows = 0;
  std::vector<NPtreeGroup> group;
  std::vector<int32_t> level_first;  // first group of each level, plus one entry past the end
  std::vector<int32_t> leaf_rows;    // rows by their last-level group, in file order inside each
  std::vector<int32_t> row_group;    // last-level group of each row
  int agg_columns = 0;
  std::vector<NPtreeAgg> agg;        // agg_columns entries per group
};

// Key codes of a numeric column: equal numbers share a code (codes from 1 in order of first
// appearance), empty cells (NaN) get kNPtreeKeyMissing. Returns the number of codes used (+1).
uint32_t npTreeKeysFloat(const float* values, int64_t rows, uint32_t* codes);
// Key codes of a text column: cell(i) gives row i's text, or an empty view for an empty cell.
// Equal texts share a code, from 1 in order of first appearance.
template <class Cell>
uint32_t npTreeKeysText(int64_t rows, Cell cell, uint32_t* codes);

// Groups rows by the key columns (keys[l][row] is the code of row's cell in the column of level l).
// weight (may be null) is summed into each group's weight. Returns 0, 7401 for a bad argument
// (no levels, more than kNPtreeLevelsMax, no rows beyond int32 range) or 7402 when out of memory;
// the tree is left empty after a failure. Nothing is posted.
int npTreeBuild(NPtree* tree, const uint32_t* const* keys, int levels, int64_t rows, const float* weight);
// The min/mean/max of each numeric column (NaN for empty cells) over every group's rows.
// Returns 0 or 7402.
int npTreeAggregate(NPtree* tree, const float* const* columns, int count);
// Aggregate of column c of group g (null when out of range).
const NPtreeAgg* npTreeAggOf(const NPtree* tree, int g, int c);
// Groups of a level (0 when the level is out of range).
inline int npTreeLevelCount(const NPtree* t, int level) {
  if (!t || level < 0 || level + 1 >= static_cast<int>(t->level_first.size())) return 0;
  return t->level_first[static_cast<size_t>(level) + 1] - t->level_first[static_cast<size_t>(level)];
}

// Where child n (from 1) sits on a parent of sphere topology: the places the program gives its
// children (npChildSpot) first; the children past them go on further layers above the surface, each
// layer a finer net of columns and rings (never the poles, where columns meet), so that no two
// children share a place.
NPfloatXYZ npTreeChildSpot(int64_t n);
// Scale of a child of weight w under a parent of weight total whose heaviest child weighs largest:
// its area follows its share, all siblings shrunk alike so that the heaviest is at most
// kNPtreeChildScaleMax; at least a tenth of an equal share's scale (so no child vanishes).
float npTreeChildScale(double w, double total, int siblings, double largest);

// A square arrangement of k roots, largest first in reading order, centred on the main grid
// (360 x 180): cell (centre to centre) and the centre of root i. Returns the cell.
float npTreeRootGrid(int k, NPfloatXYZ* centre);
// True when no two of the k spheres (centres c, radii r) overlap.
bool npTreeRootsApart(int k, const NPfloatXYZ* c, const float* r);

// ---- Template body ---------------------------------------------------------------------------------

uint32_t npTreeTextCode(std::string_view text, void* map, uint32_t* next);
void* npTreeTextMapNew(int64_t rows);
void npTreeTextMapFree(void* map);

template <class Cell>
uint32_t npTreeKeysText(int64_t rows, Cell cell, uint32_t* codes) {
  void* map = npTreeTextMapNew(rows);
  uint32_t next = 1;
  for (int64_t i = 0; i < rows; i++) {
    std::string_view v = cell(i);
    codes[i] = v.empty() || !map ? kNPtreeKeyMissing : npTreeTextCode(v, map, &next);
  }
  npTreeTextMapFree(map);
  return next;
}
