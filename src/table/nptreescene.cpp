// Glyph trees of a table in the scene.
// Contents: column names; the rows that take part and their keys; sizes, places and colours of the
// groups; making group glyphs and moving the rows under them; putting the rows back; binding a
// reopened tree; labels and the picked group's lines.
#include "table/nptreescene.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include "core/npdata.h"
#include "platform/npos.h"
#include "data/nptagtable.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/npnodetag.h"
#include "node/nptagrec.h"
#include "node/nptopo.h"
#include "table/npscale.h"
#include "table/nptable.h"
#include "table/nptablemap.h"

namespace {

constexpr int kNPgeoSolidSphere = 3;
// Colour of a group when no column colours the glyphs.
constexpr NPubyteRGBA kNPtreeGroupGrey = {160, 168, 180, 255};
// Largest root radius against the widest extent of the rows when roots sit at their centroids.
constexpr float kNPtreeCentroidRadius = 0.06f;
// Largest root radius against the cell of the square arrangement.
constexpr float kNPtreeCellRadius = 0.42f;
// Tag scale of the labels of groups below the roots.
constexpr float kNPtreeInnerLabelScale = 0.6f;
constexpr int kNPtreeRootLabelsShown = 200;

// ---- Column names ----------------------------------------------------------------------------------

// The columns named in text ("a, b"), into cols; returns the count, or minus the error code after posting.
int npTreeParseColumns(const NPtable* t, const char* text, int* cols) {
  int n = 0;
  const char* p = text ? text : "";
  while (*p) {
    const char* e = strchr(p, ',');
    if (!e) e = p + strlen(p);
    std::string name(p, static_cast<size_t>(e - p));
    size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
    name = a == std::string::npos ? "" : name.substr(a, b - a + 1);
    if (!name.empty()) {
      if (n >= kNPtreeLevelsMax) {
        npPostErrValue(7404, "tree: too many columns, at most", kNPtreeLevelsMax);
        return -7404;
      }
      int c = npTableFind(t, name.c_str());
      if (c < 0) {
        char list[1024];
        npTableColumnList(t, 0, list, sizeof list);
        char msg[1400];
        snprintf(msg, sizeof msg, "tree: no column \"%.200s\"; the columns are %s", name.c_str(), list);
        npPostErr(7403, msg);
        return -7403;
      }
      cols[n++] = c;
    }
    p = *e ? e + 1 : e;
  }
  if (n == 0) npPostErr(7404, "tree: name one or more columns, e.g. tree country,city");
  return n ? n : -7404;
}

// ---- Rows and keys ---------------------------------------------------------------------------------

// The glyph of a table row, or null when it has none (left out, deleted). Scene lock held.
NPnode* npTreeRowGlyph(const NPtable* t, int64_t row, NPdata* data) {
  int id = t->node_of_row ? t->node_of_row[row] : 0;
  if (id <= 0 || id >= kNPnodeMax) return nullptr;
  NPnode* n = data->node.id[id];
  return n && n->type == kNPnodeGlyph && n->np_table_id == t->id ? n : nullptr;
}

// Key codes of table column c over the tree's rows.
void npTreeColumnKeys(const NPtable* t, int c, const std::vector<int32_t>& rows, uint32_t* codes) {
  const NPcolumn& col = t->columns[c];
  int64_t n = static_cast<int64_t>(rows.size());
  if (col.kind == kNPcolumnNumber && col.values) {
    std::vector<float> v(rows.size());
    for (size_t i = 0; i < rows.size(); i++) v[i] = col.values[rows[i]];
    npTreeKeysFloat(v.data(), n, codes);
    return;
  }
  npTreeKeysText(n, [&](int64_t i) {
    size_t len = 0;
    const char* s = npTableText(t, c, rows[static_cast<size_t>(i)], &len);
    return std::string_view(s ? s : "", s ? len : 0);
  }, codes);
}

// ---- Group glyphs ----------------------------------------------------------------------------------

// A group's glyph by index, null when it is gone. Scene lock held.
NPnode* npTreeGroupGlyph(const NPtreeState* s, const NPtable* t, size_t g, NPdata* data) {
  int id = g < s->group_node.size() ? s->group_node[g] : 0;
  if (id <= 0 || id >= kNPnodeMax) return nullptr;
  NPnode* n = data->node.id[id];
  return n && n->type == kNPnodeGlyph && n->np_table_id == t->id &&
                 n->record_id == s->record_base + 1 + static_cast<int64_t>(g)
             ? n
             : nullptr;
}

// The home the roots hang under: the grid of id home_id, else the main grid.
NPnode* npTreeHome(const NPtreeState* s, NPdata* data) {
  NPnodeData& nd = data->node;
  if (s->home_id > 0 && s->home_id < kNPnodeMax && nd.id[s->home_id] && nd.id[s->home_id]->type == kNPnodeGrid)
    return nd.id[s->home_id];
  return nd.grid;
}

// Appends nodes under home (the root list for the main grid), growing its array once.
void npTreeAttachAll(NPnode* home, const std::vector<NPnode*>& nodes, NPdata* data) {
  NPnodeData& nd = data->node;
  if (nodes.empty()) return;
  if (home == nd.grid) {
    size_t room = static_cast<size_t>(kNPnodeMax - nd.root_count);
    size_t count = std::min(room, nodes.size());
    if (count < nodes.size()) npPostErr(2829, "root list full");
    for (size_t i = 0; i < count; i++) {
      NPnode* n = nodes[i];
      n->parent = home;
      nd.root[nd.root_count++] = n;
      npNodeUpdateLevels(n);
    }
    return;
  }
  if (npNodeSetChildCapacity(home, home->child_count + static_cast<int>(nodes.size())) != 0) return;
  for (NPnode* n : nodes) {
    n->parent = home;
    home->child[home->child_count++] = n;
    npNodeUpdateLevels(n);
  }
}

// Takes every node for which gone(node) is true out of home's list (the root list for the main
// grid) in one pass, keeping the order of the rest.
template <class Gone>
void npTreeDetachAll(NPnode* home, Gone gone, NPdata* data) {
  NPnodeData& nd = data->node;
  NPnode** list = home == nd.grid ? nd.root : home->child;
  int count = home == nd.grid ? nd.root_count : home->child_count;
  int first = home == nd.grid ? kNPfixedRoots : 0;
  int kept = first;
  for (int i = first; i < count; i++) {
    NPnode* n = list[i];
    if (n && gone(n)) {
      n->parent = nullptr;
      continue;
    }
    list[kept++] = n;
  }
  for (int i = kept; i < count; i++) list[i] = nullptr;
  if (home == nd.grid) nd.root_count = kept;
  else home->child_count = kept;
}

// The label of a group's key: the raw cell of its first row, "(empty)" for an empty key.
std::string npTreeKeyText(const NPtable* t, const NPtreeState* s, int g) {
  const NPtreeGroup& x = s->tree.group[static_cast<size_t>(g)];
  if (x.key == kNPtreeKeyMissing) return "(empty)";
  size_t len = 0;
  const char* text = npTableText(t, s->column[x.level], s->row_of[static_cast<size_t>(x.key_row)], &len);
  return std::string(text ? text : "", text ? len : 0);
}

// The colour the colour mapping gives a value in data units, as its rows take theirs: through the
// mapping's scale and range (after the log on a log scale); the missing grey for none.
NPubyteRGBA npTreeValueColor(const NPtable* t, float v) {
  const NPmapping& m = t->map[kNProleColor];
  uint8_t rgb[3] = {kNPscaleMissing[0], kNPscaleMissing[1], kNPscaleMissing[2]};
  bool ok = !std::isnan(v) && (m.scale != kNPscaleLog || v > 0.0f);
  if (ok) {
    if (m.scale == kNPscaleLog) v = std::log10(v);
    float span = m.hi - m.lo;
    float f = span > 0.0f ? std::fmin(std::fmax((v - m.lo) / span, 0.0f), 1.0f) : 0.5f;
    npScaleColor(m.colors, f, rgb);
  }
  return {rgb[0], rgb[1], rgb[2], 255};
}

// The colours of the groups: the mean of a number colour column through the mapping's scale, the
// most frequent category of a text one (its colour is the one its rows show), grey without one.
void npTreeGroupColors(const NPtable* t, const NPtreeState* s, std::vector<NPubyteRGBA>* out, NPdata* data) {
  const NPtree& tr = s->tree;
  out->assign(tr.group.size(), kNPtreeGroupGrey);
  const NPmapping& m = t->map[kNProleColor];
  if (m.column < 0 || m.column >= t->column_count) return;
  const NPcolumn& col = t->columns[m.column];
  if (col.kind == kNPcolumnNumber && m.scale != kNPscaleCategory) {
    int a = -1;
    for (size_t k = 0; k < s->agg_column.size(); k++)
      if (s->agg_column[k] == m.column) a = static_cast<int>(k);
    for (size_t g = 0; g < tr.group.size(); g++) {
      const NPtreeAgg* agg = npTreeAggOf(&tr, static_cast<int>(g), a);
      float mean = agg && agg->n ? static_cast<float>(agg->sum / static_cast<double>(agg->n)) : NAN;
      (*out)[g] = npTreeValueColor(t, mean);
    }
    return;
  }
  // Categories: the leaves' codes in leaf order, where every group's rows are one run.
  std::vector<uint32_t> code(tr.row_group.size());
  npTreeColumnKeys(t, m.column, s->row_of, code.data());
  uint32_t top = 0;
  for (uint32_t c : code) top = std::max(top, c);
  std::vector<int64_t> count(static_cast<size_t>(top) + 1, 0);
  std::vector<int64_t> first(tr.group.size(), 0);
  // Each group's run in leaf_rows: its first leaf position and its count.
  for (size_t g = tr.group.size(); g-- > 0;) {
    const NPtreeGroup& x = tr.group[g];
    bool last = x.level == tr.levels - 1;
    first[g] = last ? x.first : first[static_cast<size_t>(x.first)];
  }
  for (size_t g = 0; g < tr.group.size(); g++) {
    int64_t at = first[g], n = tr.group[g].count;
    uint32_t best = kNPtreeKeyMissing;
    int64_t best_count = 0, best_row = -1;
    for (int64_t i = at; i < at + n; i++) {
      uint32_t c = code[static_cast<size_t>(tr.leaf_rows[static_cast<size_t>(i)])];
      if (c == kNPtreeKeyMissing) continue;
      int64_t k = ++count[c];
      if (k > best_count || (k == best_count && c < best)) {
        best = c;
        best_count = k;
        best_row = tr.leaf_rows[static_cast<size_t>(i)];
      }
    }
    for (int64_t i = at; i < at + n; i++) count[code[static_cast<size_t>(tr.leaf_rows[static_cast<size_t>(i)])]] = 0;
    if (best_row < 0) continue;
    // The category's colour as its rows show it (legend order: the table's categories).
    NPnode* leaf = npTreeRowGlyph(t, s->row_of[static_cast<size_t>(best_row)], data);
    if (leaf) (*out)[g] = leaf->color;
  }
}

// ---- Building ----------------------------------------------------------------------------------------

// Puts the rows back on the home grid at their flat places, moves anything else left under a group
// glyph home as well, and deletes the group glyphs. Scene lock held.
void npTreeDisband(NPtable* t, NPtreeState* s, NPdata* data) {
  NPnodeData& nd = data->node;
  NPnode* home = npTreeHome(s, data);
  const size_t groups = s->tree.group.size();
  std::vector<NPnode*> back;
  back.reserve(s->row_of.size());
  // Rows in table order; then whatever else hangs under the groups.
  auto group_node = [&](const NPnode* n) {
    return n->type == kNPnodeGlyph && n->np_table_id == t->id && n->record_id > s->record_base &&
           n->record_id <= s->record_base + static_cast<int64_t>(groups);
  };
  for (size_t i = 0; i < s->row_of.size(); i++) {
    NPnode* n = npTreeRowGlyph(t, s->row_of[i], data);
    if (!n) continue;
    if (n->parent && n->parent != home && group_node(n->parent)) {
      n->translate = s->flat_at[i];
      n->scale = s->flat_scale[i];
      n->parent = nullptr;   // taken: the pass over the groups leaves it out
      back.push_back(n);
    }
  }
  std::vector<NPnode*> roots;
  for (size_t g = 0; g < groups; g++) {
    NPnode* n = npTreeGroupGlyph(s, t, g, data);
    if (!n) continue;
    // Children that are not groups leave first, so that deleting the groups deletes groups only.
    int kept = 0;
    for (int k = 0; k < n->child_count; k++) {
      NPnode* c = n->child[k];
      if (!c) continue;
      if (group_node(c) || c->type == kNPnodeLink) {
        n->child[kept++] = c;
        continue;
      }
      if (c->parent == n) back.push_back(c);
      c->parent = nullptr;
    }
    for (int k = kept; k < n->child_count; k++) n->child[k] = nullptr;
    n->child_count = kept;
    if (n->parent == home || !n->parent || !group_node(n->parent)) roots.push_back(n);
  }
  npTreeDetachAll(home, [&](NPnode* n) { return group_node(n); }, data);
  for (NPnode* r : roots) {
    r->parent = nullptr;
    nd.link_end = nullptr;
    npNodeRemove(r, data);
  }
  npTreeAttachAll(home, back, data);
  s->group_node.clear();
}

// Lays out and makes the group glyphs of a built tree, and moves the rows under them. Scene lock held.
int npTreeGrow(NPtable* t, NPtreeState* s, NPdata* data) {
  NPnodeData& nd = data->node;
  NPtree& tr = s->tree;
  const size_t groups = tr.group.size();
  NPnode* home = npTreeHome(s, data);
  // Weights of the rows: the size column by area when one is mapped, else 1 each.
  const NPmapping& sm = t->map[kNProleSize];
  const float* size = (sm.column >= 0 && sm.column < t->column_count) ? t->columns[sm.column].values : nullptr;
  auto row_weight = [&](size_t i) {
    if (!size) return 1.0;
    float w = size[s->row_of[i]];
    return w > 0.0f && std::isfinite(w) ? static_cast<double>(w) : 0.0;
  };
  // Roots: at their rows' centroids when the rows have places and the roots stay apart there,
  // else a square arrangement, largest first.
  int roots = npTreeLevelCount(&tr, 0);
  std::vector<NPfloatXYZ> at(static_cast<size_t>(roots), NPfloatXYZ{0, 0, 0});
  std::vector<float> radius(static_cast<size_t>(roots), 1.0f);
  double wmax = 0.0;
  for (int g = 0; g < roots; g++) wmax = std::max(wmax, tr.group[static_cast<size_t>(g)].weight);
  auto root_radius = [&](int g, float largest) {
    double w = tr.group[static_cast<size_t>(g)].weight;
    double r = wmax > 0.0 ? std::sqrt(w / wmax) : 1.0;
    return largest * static_cast<float>(std::max(r, 0.1));
  };
  s->centroids = false;
  {
    NPfloatXYZ lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    std::vector<double> sum(static_cast<size_t>(roots) * 3, 0.0);
    for (size_t i = 0; i < tr.row_group.size(); i++) {
      const NPfloatXYZ& p = s->flat_at[i];
      int g = tr.row_group[i];
      while (tr.group[static_cast<size_t>(g)].parent >= 0) g = tr.group[static_cast<size_t>(g)].parent;
      sum[static_cast<size_t>(g) * 3] += p.x;
      sum[static_cast<size_t>(g) * 3 + 1] += p.y;
      sum[static_cast<size_t>(g) * 3 + 2] += p.z;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    float widest = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    if (std::isfinite(widest) && widest > 0.0f) {
      for (int g = 0; g < roots; g++) {
        double n = static_cast<double>(tr.group[static_cast<size_t>(g)].count);
        at[static_cast<size_t>(g)] = {static_cast<float>(sum[static_cast<size_t>(g) * 3] / n),
                                      static_cast<float>(sum[static_cast<size_t>(g) * 3 + 1] / n),
                                      static_cast<float>(sum[static_cast<size_t>(g) * 3 + 2] / n)};
        radius[static_cast<size_t>(g)] = root_radius(g, kNPtreeCentroidRadius * widest);
      }
      s->centroids = npTreeRootsApart(roots, at.data(), radius.data());
    }
  }
  if (!s->centroids) {
    float cell = npTreeRootGrid(roots, at.data());
    for (int g = 0; g < roots; g++) radius[static_cast<size_t>(g)] = root_radius(g, kNPtreeCellRadius * cell);
  }
  std::vector<NPubyteRGBA> color;
  npTreeGroupColors(t, s, &color, data);
  // The group glyphs, breadth first: each parent exists before its children.
  s->group_node.assign(groups, 0);
  bool labels = groups <= static_cast<size_t>(kNPtreeLabelsShown);
  bool root_labels = roots <= kNPtreeRootLabelsShown;
  std::vector<NPnode*> made(groups, nullptr);
  std::vector<NPnode*> root_nodes;
  for (size_t g = 0; g < groups; g++) {
    const NPtreeGroup& x = tr.group[g];
    NPnode* n = npNodeMake(kNPnodeGlyph, x.level == 0 && home == nd.grid, data);
    if (!n) {
      // Out of ids or memory: the groups made so far are in no list yet.
      for (size_t k = 0; k < g; k++) npNodeFreeRecord(made[k], data);
      return 7402;
    }
    made[g] = n;
    n->np_topo_id = kNPtopoSphere;
    n->np_geometry_id = kNPgeoSolidSphere;
    n->np_table_id = t->id;
    n->record_id = s->record_base + 1 + static_cast<int64_t>(g);
    n->color = color[g];
    n->np_color_id = 0;
    n->np_palette_id = 0;
    if (x.level == 0) {
      n->translate = at[g];
      float r = radius[g];
      n->scale = {r, r, r};
    } else {
      const NPtreeGroup& p = tr.group[static_cast<size_t>(x.parent)];
      n->translate = npTreeChildSpot(static_cast<int64_t>(g) - p.first + 1);
      double largest = 0.0;
      for (int j = p.first; j < p.first + p.children; j++) largest = std::max(largest, tr.group[static_cast<size_t>(j)].weight);
      float k = npTreeChildScale(x.weight, p.weight, p.children, largest);
      n->scale = {k, k, k};
    }
    char label[kNPtagTitleMax + 1];
    npTreeGroupLabel(t, static_cast<int>(g), label, sizeof label);
    npNodeSetTagTitle(n, label, strlen(label), data);
    n->tag_mode = (labels || (x.level == 0 && root_labels)) ? 1 : 0;
    // White text in a box bordered by the group's colour reads over the group's own sphere; inner
    // groups speak smaller than their roots, so that neighbours' labels overlap less.
    if (n->tag) {
      n->tag->box_mode = 1;
      if (x.level > 0) n->tag->tag_scale = kNPtreeInnerLabelScale;
    }
    npNodeTagOffset(n);
  }
  // Into the scene: the id table, the roots under home, each child group under its parent.
  for (size_t g = 0; g < groups; g++) {
    NPnode* n = made[g];
    nd.id[n->id] = n;
    if (n->id > nd.max_id) nd.max_id = n->id;
    s->group_node[g] = n->id;
    const NPtreeGroup& x = tr.group[g];
    int kids = x.children;
    if (kids > 0) npNodeSetChildCapacity(n, kids);
    if (x.level == 0) {
      root_nodes.push_back(n);
    } else {
      NPnode* p = made[static_cast<size_t>(x.parent)];
      n->parent = p;
      if (p->child_count < p->child_capacity) p->child[p->child_count++] = n;
      n->branch_level = p->branch_level + 1;
    }
  }
  // The rows leave home in one pass and hang under their last-level groups, in file order.
  std::vector<uint8_t> leaf(static_cast<size_t>(nd.max_id) + 1, 0);
  for (size_t i = 0; i < s->row_of.size(); i++) {
    NPnode* n = npTreeRowGlyph(t, s->row_of[i], data);
    if (n) leaf[static_cast<size_t>(n->id)] = 1;
  }
  npTreeDetachAll(home, [&](NPnode* n) { return n->id > 0 && n->id <= nd.max_id && leaf[static_cast<size_t>(n->id)]; }, data);
  // A row glyph moved elsewhere (under another node) leaves its parent too.
  for (size_t i = 0; i < s->row_of.size(); i++) {
    NPnode* n = npTreeRowGlyph(t, s->row_of[i], data);
    if (n && n->parent) npNodeDetach(n->parent, n, data);
  }
  npTreeAttachAll(home, root_nodes, data);
  int last = tr.level_first[static_cast<size_t>(tr.levels) - 1];
  for (size_t g = static_cast<size_t>(last); g < groups; g++) {
    NPnode* p = made[g];
    const NPtreeGroup& x = tr.group[g];
    auto row_at = [&](int k) { return static_cast<size_t>(tr.leaf_rows[static_cast<size_t>(x.first + k)]); };
    double largest = 0.0;
    for (int k = 0; k < x.children; k++) largest = std::max(largest, row_weight(row_at(k)));
    for (int k = 0; k < x.children; k++) {
      size_t i = row_at(k);
      NPnode* n = npTreeRowGlyph(t, s->row_of[i], data);
      if (!n) continue;
      n->translate = npTreeChildSpot(k + 1);
      float sc = npTreeChildScale(row_weight(i), x.weight, x.children, largest);
      n->scale = {sc, sc, sc};
      n->parent = p;
      if (p->child_count < p->child_capacity) p->child[p->child_count++] = n;
      if (n->child_count > 0) npNodeUpdateLevels(n);
      else n->branch_level = p->branch_level + 1;
    }
  }
  for (NPnode* r : root_nodes) npNodeUpdateLevels(r);
  return 0;
}

// The rows that have a glyph, with their flat places (from the glyphs, or kept from before).
void npTreeCollectRows(const NPtable* t, NPtreeState* s, const NPtreeState* old, NPdata* data) {
  s->row_of.clear();
  s->flat_at.clear();
  s->flat_scale.clear();
  // Rows of the old tree keep the places they had before it; new ones take their glyph's.
  std::vector<int32_t> old_index;
  if (old) {
    old_index.assign(static_cast<size_t>(t->row_count), -1);
    for (size_t i = 0; i < old->row_of.size(); i++) old_index[static_cast<size_t>(old->row_of[i])] = static_cast<int32_t>(i);
  }
  for (int64_t r = 0; r < t->row_count; r++) {
    NPnode* n = npTreeRowGlyph(t, r, data);
    if (!n) continue;
    s->row_of.push_back(static_cast<int32_t>(r));
    int32_t k = old ? old_index[static_cast<size_t>(r)] : -1;
    s->flat_at.push_back(k >= 0 ? old->flat_at[static_cast<size_t>(k)] : n->translate);
    s->flat_scale.push_back(k >= 0 ? old->flat_scale[static_cast<size_t>(k)] : n->scale);
  }
  if (!old) {
    NPnode* first = s->row_of.empty() ? nullptr : npTreeRowGlyph(t, s->row_of[0], data);
    s->home_id = first && first->parent && first->parent->type == kNPnodeGrid && first->parent != data->node.grid
                     ? first->parent->id
                     : 0;
  } else {
    s->home_id = old->home_id;
  }
}

// Groups s's rows by its columns: keys, tree and aggregates over every number column.
int npTreeCompute(const NPtable* t, NPtreeState* s) {
  const size_t n = s->row_of.size();
  std::vector<std::vector<uint32_t>> keys(static_cast<size_t>(s->levels), std::vector<uint32_t>(n));
  const uint32_t* kp[kNPtreeLevelsMax];
  for (int l = 0; l < s->levels; l++) {
    npTreeColumnKeys(t, s->column[l], s->row_of, keys[static_cast<size_t>(l)].data());
    kp[l] = keys[static_cast<size_t>(l)].data();
  }
  const NPmapping& sm = t->map[kNProleSize];
  std::vector<float> weight;
  if (sm.column >= 0 && sm.column < t->column_count && t->columns[sm.column].values) {
    weight.resize(n);
    for (size_t i = 0; i < n; i++) weight[i] = t->columns[sm.column].values[s->row_of[i]];
  }
  int e = npTreeBuild(&s->tree, kp, s->levels, static_cast<int64_t>(n), weight.empty() ? nullptr : weight.data());
  if (e) return e;
  s->agg_column.clear();
  for (int c = 0; c < t->column_count; c++)
    if (t->columns[c].kind == kNPcolumnNumber && t->columns[c].values) s->agg_column.push_back(c);
  std::vector<std::vector<float>> cols(s->agg_column.size(), std::vector<float>(n));
  std::vector<const float*> cp(s->agg_column.size());
  for (size_t k = 0; k < s->agg_column.size(); k++) {
    const float* v = t->columns[s->agg_column[k]].values;
    for (size_t i = 0; i < n; i++) cols[k][i] = v[s->row_of[i]];
    cp[k] = cols[k].data();
  }
  return npTreeAggregate(&s->tree, cp.data(), static_cast<int>(cp.size()));
}

// A tree record for the columns cols[0..levels) over the table's rows that have glyphs, grouped and
// aggregated (the flat places of the rows of old are kept). Null with *error set (7402 out of
// memory, 7406 no row has a glyph); nothing is posted.
NPtreeState* npTreeMake(NPtable* t, const int* cols, int levels, const NPtreeState* old, int* error, NPdata* data) {
  auto* s = new (std::nothrow) NPtreeState();
  *error = s ? 0 : 7402;
  if (!s) return nullptr;
  s->levels = levels;
  std::copy(cols, cols + levels, s->column);
  s->record_base = t->row_count;
  try {
    npTreeCollectRows(t, s, old, data);
    *error = s->row_of.empty() ? 7406 : npTreeCompute(t, s);
  } catch (const std::bad_alloc&) {
    *error = 7402;
  }
  if (*error) {
    delete s;
    return nullptr;
  }
  return s;
}

// The rows of a tree read back from a dataset, flat again: placed and sized by the mapping.
void npTreeRemap(NPtable* t, NPdata* data) {
  NPnode** nodes = npTableRowNodes(t, data);
  if (!nodes) return;
  for (int role : {kNProleX, kNProleY, kNProleZ}) npTableMapApply(t, role, nodes, data);
  npTableApplyAutoSize(t, nodes, data);
  if (t->map[kNProleSize].column >= 0 && !t->map[kNProleSize].as_is) npTableMapApply(t, kNProleSize, nodes, data);
  free(nodes);
}

}  // namespace

// ---- Public ------------------------------------------------------------------------------------------

NPtreeState* npTreeOf(NPtable* t, NPdata* data) {
  if (!t) return nullptr;
  if (!t->tree && t->tree_saved[0]) {
    data = npData(data);
    char cols[sizeof t->tree_saved];
    memcpy(cols, t->tree_saved, sizeof cols);
    t->tree_saved[0] = '\0';
    free(npTableRowNodes(t, data));   // the rows' glyphs found in the scene first
    // Before the dataset's node table is in, there is nothing to bind yet: asked again later.
    if (npTreeBind(t, cols, data) == 7406) memcpy(t->tree_saved, cols, sizeof cols);
  }
  return t->tree;
}

int npTreeSet(NPtable* t, const char* columns, NPdata* data) {
  data = npData(data);
  if (!t) return npPostErr(7405, "tree: no table is loaded");
  int cols[kNPtreeLevelsMax];
  double start = npGetTime();
  NPsceneGuard hold(data);
  int levels = npTreeParseColumns(t, columns, cols);
  if (levels < 0) return -levels;
  // A tree read back from a dataset knows no flat places: its rows go back to the mapping's first.
  NPtreeState* was = npTreeOf(t, data);
  if (was && !was->flat_known) {
    npTreeDisband(t, was, data);
    npTreeFree(was);
    t->tree = nullptr;
    npTreeRemap(t, data);
  }
  int e = 0;
  NPtreeState* s = npTreeMake(t, cols, levels, t->tree, &e, data);
  if (!s) {
    if (e == 7406) return npPostErr(7406, "tree: no row of the table has a glyph");
    return npPostErr(7402, "tree: out of memory");
  }
  try {
    if (t->tree) npTreeDisband(t, t->tree, data);
    npTreeFree(t->tree);
    t->tree = s;
    e = npTreeGrow(t, s, data);
  } catch (const std::bad_alloc&) {
    e = 7402;
  }
  if (e) {
    npTreeDisband(t, s, data);
    t->tree = nullptr;
    npTreeFree(s);
    return npPostErr(7402, "tree: out of memory");
  }
  char names[512];
  npTreeColumns(t, names, sizeof names);
  npPostMsgF(kNPmsgInfo, data, "tree: %s, %d roots, %zu groups, %zu rows (%.2f s)", names,
             npTreeLevelCount(&s->tree, 0), s->tree.group.size(), s->row_of.size(), npGetTime() - start);
  return 0;
}

int npTreeOff(NPtable* t, NPdata* data) {
  data = npData(data);
  if (!t) return npPostErr(7405, "tree: no table is loaded");
  NPsceneGuard hold(data);
  NPtreeState* s = npTreeOf(t, data);
  if (!s) {
    npPostMsgF(kNPmsgInfo, data, "tree: off");
    return 0;
  }
  if (t->map[kNProleX].column < 0 && t->map[kNProleY].column < 0)
    return npPostErr(7407, "tree off: the rows have no places of their own; map columns to x and y first (map x COLUMN)");
  npTreeDisband(t, s, data);
  bool remap = !s->flat_known;
  npTreeFree(s);
  t->tree = nullptr;
  if (remap) npTreeRemap(t, data);
  npPostMsgF(kNPmsgInfo, data, "tree: off");
  return 0;
}

int npTreeBind(NPtable* t, const char* columns, NPdata* data) {
  data = npData(data);
  if (!t) return 7405;
  int cols[kNPtreeLevelsMax];
  int levels = npTreeParseColumns(t, columns, cols);
  if (levels < 0) return -levels;
  int e = 0;
  NPtreeState* s = npTreeMake(t, cols, levels, nullptr, &e, data);
  if (!s) return e;
  // The loaded group glyphs by record id; the rows' flat places are unknown: the mapping places them
  // again when the rows are put back.
  s->flat_known = false;
  s->group_node.assign(s->tree.group.size(), 0);
  NPnodeData& nd = data->node;
  for (int id = 1; id <= nd.max_id && id < kNPnodeMax; id++) {
    NPnode* n = nd.id[id];
    if (!n || n->type != kNPnodeGlyph || n->np_table_id != t->id) continue;
    int64_t g = n->record_id - s->record_base - 1;
    if (g >= 0 && g < static_cast<int64_t>(s->group_node.size())) s->group_node[static_cast<size_t>(g)] = id;
  }
  if (std::none_of(s->group_node.begin(), s->group_node.end(), [](int32_t id) { return id != 0; })) {
    delete s;   // the group glyphs are not in the scene (yet)
    return 7406;
  }
  NPnode* first = s->group_node.empty() ? nullptr : npTreeGroupGlyph(s, t, 0, data);
  s->home_id = first && first->parent && first->parent->type == kNPnodeGrid && first->parent != nd.grid ? first->parent->id : 0;
  npTreeFree(t->tree);
  t->tree = s;
  return 0;
}

void npTreeRefresh(NPtable* t, int role, NPdata* data) {
  data = npData(data);
  NPsceneGuard hold(data);
  NPtreeState* s = npTreeOf(t, data);
  if (!s) return;
  // What the mapping just wrote into the row glyphs is their flat state now.
  for (size_t i = 0; i < s->row_of.size(); i++) {
    NPnode* n = npTreeRowGlyph(t, s->row_of[i], data);
    if (!n) continue;
    // Axes place the rows and size them again by their spacing; a size mapping sizes them.
    if (role == kNProleX || role == kNProleY || role == kNProleZ) {
      s->flat_at[i] = n->translate;
      s->flat_scale[i] = n->scale;
    }
    if (role == kNProleSize) s->flat_scale[i] = n->scale;
  }
  char names[512];
  npTreeColumns(t, names, sizeof names);
  npTreeSet(t, names, data);
}

void npTreeFree(NPtreeState* tree) { delete tree; }

int npTreeGroupOfNode(const NPnode* n, const NPtable* t, NPdata* data) {
  // Only glyphs with a record id after the rows' can be groups: rows never start a binding.
  if (!n || !t || n->np_table_id != t->id || n->record_id <= t->row_count) return -1;
  // Binding a tree read back is filling a cache: the table's rows and columns stay as they are.
  const NPtreeState* s = npTreeOf(const_cast<NPtable*>(t), data);
  if (!s) return -1;
  int64_t g = n->record_id - s->record_base - 1;
  if (g < 0 || g >= static_cast<int64_t>(s->group_node.size())) return -1;
  return s->group_node[static_cast<size_t>(g)] == n->id ? static_cast<int>(g) : -1;
}

void npTreeColumns(const NPtable* t, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = '\0';
  if (!t) return;
  if (!t->tree && t->tree_saved[0]) {
    snprintf(out, size, "%s", t->tree_saved);
    return;
  }
  if (!t->tree) return;
  size_t at = 0;
  for (int l = 0; l < t->tree->levels && at + 1 < size; l++) {
    int w = snprintf(out + at, size - at, "%s%s", l ? "," : "", t->columns[t->tree->column[l]].name);
    if (w < 0) break;
    at += static_cast<size_t>(w);
  }
}

void npTreeGroupLabel(const NPtable* t, int g, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = '\0';
  if (!t || !t->tree || g < 0 || static_cast<size_t>(g) >= t->tree->tree.group.size()) return;
  std::string key = npTreeKeyText(t, t->tree, g);
  snprintf(out, size, "%.200s (%lld)", key.c_str(), static_cast<long long>(t->tree->tree.group[static_cast<size_t>(g)].count));
}

int npTreeGroupLines(const NPtable* t, int g, char* out, size_t size) {
  if (!out || !size) return 0;
  out[0] = '\0';
  if (!t || !t->tree || g < 0 || static_cast<size_t>(g) >= t->tree->tree.group.size()) return 0;
  const NPtreeState* s = t->tree;
  const NPtreeGroup& x = s->tree.group[static_cast<size_t>(g)];
  size_t at = 0;
  int lines = 0;
  auto put = [&](const char* fmt, auto... args) {
    if (at + 1 >= size) return;
    int w = snprintf(out + at, size - at, fmt, args...);
    if (w < 0) return;
    at = std::min(size - 1, at + static_cast<size_t>(w));
    lines++;
  };
  std::string key = npTreeKeyText(t, s, g);
  put("%s: %.200s\n", t->columns[s->column[x.level]].name, key.c_str());
  put("count: %lld\n", static_cast<long long>(x.count));
  for (size_t k = 0; k < s->agg_column.size(); k++) {
    const NPtreeAgg* a = npTreeAggOf(&s->tree, g, static_cast<int>(k));
    const char* name = t->columns[s->agg_column[k]].name;
    if (!a || a->n == 0) put("%s: -\n", name);
    else put("%s: %g / %g / %g\n", name, static_cast<double>(a->min), a->sum / static_cast<double>(a->n), static_cast<double>(a->max));
  }
  return lines;
}
