// Grouping rows into trees and placing the groups.
// Contents: key codes; a flat hash of (parent, key) pairs; grouping; aggregates; child places;
// scales; the roots' arrangement and overlap test.
#include "table/nptree.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <unordered_map>
#include "node/npnode.h"

// ---- Key codes -----------------------------------------------------------------------------------

namespace {

// Open-addressing table from 64-bit keys to 32-bit values (keys never 0: callers add 1).
struct NPflatMap {
  std::vector<uint64_t> key;
  std::vector<int32_t> value;
  uint64_t mask = 0;

  explicit NPflatMap(int64_t expected) {
    uint64_t size = 64;
    while (size < static_cast<uint64_t>(expected) * 2) size <<= 1;
    key.assign(size, 0);
    value.assign(size, -1);
    mask = size - 1;
  }
  static uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return k;
  }
  // The slot of k: its own, or the empty one where it belongs.
  size_t slot(uint64_t k) const {
    size_t i = static_cast<size_t>(mix(k) & mask);
    while (key[i] != 0 && key[i] != k) i = (i + 1) & mask;
    return i;
  }
  // Stores k -> v in the empty slot s; the table doubles (every key entered again) before it is half full.
  void put(size_t s, uint64_t k, int32_t v) {
    key[s] = k;
    value[s] = v;
    if (++used * 2 <= key.size()) return;
    NPflatMap wider(static_cast<int64_t>(key.size()));
    for (size_t j = 0; j < key.size(); j++) {
      if (key[j] == 0) continue;
      size_t d = wider.slot(key[j]);
      wider.key[d] = key[j];
      wider.value[d] = value[j];
    }
    wider.used = used;
    *this = std::move(wider);
  }
  size_t used = 0;
};

}  // namespace

uint32_t npTreeKeysFloat(const float* values, int64_t rows, uint32_t* codes) {
  // Distinct numbers are at most the rows; a flat map over their bit patterns (+0 for -0).
  NPflatMap map(std::min<int64_t>(rows, 1 << 22));
  uint32_t next = 1;
  for (int64_t i = 0; i < rows; i++) {
    float v = values[i];
    if (std::isnan(v)) {
      codes[i] = kNPtreeKeyMissing;
      continue;
    }
    if (v == 0.0f) v = 0.0f;
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    uint64_t k = static_cast<uint64_t>(bits) + 1;
    size_t s = map.slot(k);
    if (map.key[s] == 0) {
      codes[i] = next;
      map.put(s, k, static_cast<int32_t>(next++));
      continue;
    }
    codes[i] = static_cast<uint32_t>(map.value[s]);
  }
  return next;
}

using NPtextMap = std::unordered_map<std::string_view, uint32_t>;

void* npTreeTextMapNew(int64_t rows) {
  auto* m = new (std::nothrow) NPtextMap();
  if (m) m->reserve(static_cast<size_t>(std::min<int64_t>(rows, 1 << 16)));
  return m;
}

void npTreeTextMapFree(void* map) { delete static_cast<NPtextMap*>(map); }

uint32_t npTreeTextCode(std::string_view text, void* map, uint32_t* next) {
  auto& m = *static_cast<NPtextMap*>(map);
  auto [at, made] = m.try_emplace(text, *next);
  if (made) ++*next;
  return at->second;
}

// ---- Grouping --------------------------------------------------------------------------------------

namespace {

// Groups of one level before they are ordered: parent (provisional index of the level above), key,
// first row, count, weight.
struct NPrawGroup {
  int32_t parent;
  uint32_t key;
  int32_t key_row;
  int64_t count;
  double weight;
};

int npTreeBuildLevels(NPtree* t, const uint32_t* const* keys, int levels, int64_t rows, const float* weight) {
  const size_t n = static_cast<size_t>(rows);
  // Per level: each row's provisional group, and the level's provisional groups.
  std::vector<std::vector<NPrawGroup>> raw(static_cast<size_t>(levels));
  std::vector<int32_t> cur(n), up(n, -1);
  for (int l = 0; l < levels; l++) {
    const uint32_t* key = keys[l];
    auto& groups = raw[static_cast<size_t>(l)];
    // Every (group above, key) pair: a flat map sized for the level above's groups times a few keys.
    NPflatMap map(std::min<int64_t>(rows, 1 << 20));
    for (size_t i = 0; i < n; i++) {
      uint64_t k = ((static_cast<uint64_t>(static_cast<uint32_t>(up[i] + 1)) << 32) | key[i]) + 1;
      size_t s = map.slot(k);
      int32_t g = map.value[s];
      if (map.key[s] == 0) {
        g = static_cast<int32_t>(groups.size());
        groups.push_back({up[i], key[i], static_cast<int32_t>(i), 0, 0.0});
        map.put(s, k, g);
      }
      NPrawGroup& r = groups[static_cast<size_t>(g)];
      r.count++;
      if (weight) {
        float w = weight[i];
        if (w > 0.0f && std::isfinite(w)) r.weight += w;
      } else {
        r.weight += 1.0;
      }
      cur[i] = g;
    }
    up.swap(cur);
  }
  // up holds each row's provisional last-level group. Order the levels breadth first: the final
  // index of a provisional group comes from its parent's final index and its rank among siblings.
  t->level_first.assign(1, 0);
  std::vector<int32_t> final_of_above;   // provisional -> final, level above
  for (int l = 0; l < levels; l++) {
    auto& groups = raw[static_cast<size_t>(l)];
    std::vector<int32_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    auto parent_final = [&](int32_t g) {
      int32_t p = groups[static_cast<size_t>(g)].parent;
      return p < 0 ? -1 : final_of_above[static_cast<size_t>(p)];
    };
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      int32_t pa = parent_final(a), pb = parent_final(b);
      if (pa != pb) return pa < pb;
      const NPrawGroup& x = groups[static_cast<size_t>(a)];
      const NPrawGroup& y = groups[static_cast<size_t>(b)];
      if (x.count != y.count) return x.count > y.count;
      if (x.weight != y.weight) return x.weight > y.weight;
      return x.key_row < y.key_row;
    });
    std::vector<int32_t> final_of(groups.size());
    int32_t base = static_cast<int32_t>(t->group.size());
    for (size_t r = 0; r < order.size(); r++) {
      const NPrawGroup& g = groups[static_cast<size_t>(order[r])];
      int32_t index = base + static_cast<int32_t>(r);
      final_of[static_cast<size_t>(order[r])] = index;
      int32_t parent = parent_final(order[r]);
      t->group.push_back({parent, l, g.key, g.key_row, -1, 0, g.count, g.weight});
      if (parent >= 0) {
        NPtreeGroup& p = t->group[static_cast<size_t>(parent)];
        if (p.first < 0) p.first = index;
        p.children++;
      }
    }
    t->level_first.push_back(static_cast<int32_t>(t->group.size()));
    final_of_above.swap(final_of);
  }
  // The rows: a counting sort by last-level group keeps file order inside each group.
  t->row_group.resize(n);
  for (size_t i = 0; i < n; i++) t->row_group[i] = final_of_above[static_cast<size_t>(up[i])];
  int32_t last = t->level_first[static_cast<size_t>(levels) - 1];
  std::vector<int32_t> at(t->group.size() - static_cast<size_t>(last) + 1, 0);
  for (size_t i = 0; i < n; i++) at[static_cast<size_t>(t->row_group[i] - last) + 1]++;
  for (size_t k = 1; k < at.size(); k++) at[k] += at[k - 1];
  for (size_t g = static_cast<size_t>(last); g < t->group.size(); g++) {
    t->group[g].first = at[g - static_cast<size_t>(last)];
    t->group[g].children = static_cast<int32_t>(t->group[g].count);
  }
  t->leaf_rows.resize(n);
  for (size_t i = 0; i < n; i++) t->leaf_rows[static_cast<size_t>(at[static_cast<size_t>(t->row_group[i] - last)]++)] = static_cast<int32_t>(i);
  return 0;
}

}  // namespace

int npTreeBuild(NPtree* t, const uint32_t* const* keys, int levels, int64_t rows, const float* weight) {
  if (!t) return 7401;
  *t = NPtree{};
  if (!keys || levels < 1 || levels > kNPtreeLevelsMax || rows < 1 || rows >= INT32_MAX) return 7401;
  for (int l = 0; l < levels; l++)
    if (!keys[l]) return 7401;
  t->levels = levels;
  t->rows = rows;
  try {
    return npTreeBuildLevels(t, keys, levels, rows, weight);
  } catch (const std::bad_alloc&) {
    *t = NPtree{};
    return 7402;
  }
}

int npTreeAggregate(NPtree* t, const float* const* columns, int count) {
  if (!t || count < 0 || (count > 0 && !columns)) return 7401;
  try {
    t->agg_columns = count;
    t->agg.assign(t->group.size() * static_cast<size_t>(count), NPtreeAgg{INFINITY, -INFINITY, 0.0, 0});
  } catch (const std::bad_alloc&) {
    t->agg_columns = 0;
    t->agg.clear();
    return 7402;
  }
  const size_t cols = static_cast<size_t>(count);
  for (size_t c = 0; c < cols; c++) {
    const float* v = columns[c];
    if (!v) continue;
    for (size_t i = 0; i < t->row_group.size(); i++) {
      float x = v[i];
      if (std::isnan(x)) continue;
      NPtreeAgg& a = t->agg[static_cast<size_t>(t->row_group[i]) * cols + c];
      a.min = std::min(a.min, x);
      a.max = std::max(a.max, x);
      a.sum += x;
      a.n++;
    }
  }
  // Parents come before their children: fold each group into its parent, deepest first.
  for (size_t g = t->group.size(); g-- > 0;) {
    int32_t p = t->group[g].parent;
    if (p < 0) continue;
    for (size_t c = 0; c < cols; c++) {
      const NPtreeAgg& a = t->agg[g * cols + c];
      NPtreeAgg& b = t->agg[static_cast<size_t>(p) * cols + c];
      b.min = std::min(b.min, a.min);
      b.max = std::max(b.max, a.max);
      b.sum += a.sum;
      b.n += a.n;
    }
  }
  return 0;
}

const NPtreeAgg* npTreeAggOf(const NPtree* t, int g, int c) {
  if (!t || g < 0 || c < 0 || c >= t->agg_columns || static_cast<size_t>(g) >= t->group.size()) return nullptr;
  return &t->agg[static_cast<size_t>(g) * static_cast<size_t>(t->agg_columns) + static_cast<size_t>(c)];
}

// ---- Places ----------------------------------------------------------------------------------------

NPfloatXYZ npTreeChildSpot(int64_t n) {
  if (n < 1) n = 1;
  if (n <= kNPchildSpots) {
    double x = 0.0, y = 0.0;
    npChildSpot(static_cast<int>(n), &x, &y);
    return {static_cast<float>(npWrap180(x)), static_cast<float>(npWrap180(y)), 0.0f};
  }
  // Layer L (from 1) holds 24 (L + 1) columns times 12 (L + 1) rings, the rings at the middles of
  // equal bands of latitude, so none lies on a pole; each layer 0.15 parent radii above the last.
  int64_t m = n - kNPchildSpots - 1;
  int64_t layer = 1;
  for (;;) {
    int64_t cols = 24 * (layer + 1), rings = 12 * (layer + 1);
    if (m < cols * rings) {
      int64_t ring = m / cols, col = m % cols;
      double lon = -360.0 * static_cast<double>(col) / static_cast<double>(cols);
      double lat = -90.0 + (static_cast<double>(ring) + 0.5) * 180.0 / static_cast<double>(rings);
      return {static_cast<float>(npWrap180(lon)), static_cast<float>(lat),
              kNPtreeLayerStep * static_cast<float>(layer)};
    }
    m -= cols * rings;
    layer++;
  }
}

float npTreeChildScale(double w, double total, int siblings, double largest) {
  if (siblings < 1) siblings = 1;
  if (!(total > 0.0)) return static_cast<float>(std::min(std::sqrt(1.0 / siblings), double{kNPtreeChildScaleMax}));
  double top = largest > 0.0 ? std::sqrt(std::min(largest, total) / total) : 0.0;
  double fit = top > kNPtreeChildScaleMax ? kNPtreeChildScaleMax / top : 1.0;
  double s = w > 0.0 ? std::sqrt(w / total) * fit : 0.0;
  s = std::max(s, 0.1 * std::sqrt(1.0 / siblings) * fit);
  return static_cast<float>(std::min(s, static_cast<double>(kNPtreeChildScaleMax)));
}

float npTreeRootGrid(int k, NPfloatXYZ* centre) {
  if (k < 1) return 0.0f;
  int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(k))));
  int rows = (k + cols - 1) / cols;
  float cell = std::min(360.0f / static_cast<float>(cols), 180.0f / static_cast<float>(rows));
  cell = std::min(cell, 60.0f);
  for (int i = 0; i < k; i++) {
    int r = i / cols, c = i % cols;
    centre[i] = {(static_cast<float>(c) - 0.5f * static_cast<float>(cols - 1)) * cell,
                 (0.5f * static_cast<float>(rows - 1) - static_cast<float>(r)) * cell, 0.0f};
  }
  return cell;
}

bool npTreeRootsApart(int k, const NPfloatXYZ* c, const float* r) {
  if (k < 2) return true;
  // Sweep along x: only spheres whose x spans meet can overlap.
  float widest = *std::max_element(r, r + k);
  std::vector<int> order(static_cast<size_t>(k));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return c[a].x < c[b].x; });
  for (size_t i = 0; i < order.size(); i++) {
    const NPfloatXYZ& a = c[order[i]];
    for (size_t j = i + 1; j < order.size(); j++) {
      const NPfloatXYZ& b = c[order[j]];
      if (b.x - a.x >= r[order[i]] + widest) break;
      float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      float reach = r[order[i]] + r[order[j]];
      if (dx * dx + dy * dy + dz * dz < reach * reach) return false;
    }
  }
  return true;
}
