// Label layout: priority order, then a greedy placement over a grid of window cells that lists the
// boxes kept so far, so each label is tested only against the boxes near it.
#include "render/nplabel.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kNPlabelCell = 32;   // grid cell size in pixels

struct NPlabelKey {
  float key, depth;
  int index;
};

// Scratch memory kept between frames (no allocation once it has grown).
struct NPlabelScratch {
  std::vector<NPlabelKey> keys;
  std::vector<NPlabelRect> kept;   // boxes kept so far, grown by half the gap on each side
  std::vector<int> head;           // first entry of each cell, -1 when empty
  std::vector<int> next;           // next entry of the same cell
  std::vector<int> rect;           // the kept box an entry points at
};

NPlabelScratch& npScratch() {
  thread_local NPlabelScratch s;
  return s;
}

struct NPlabelGrid {
  NPlabelScratch& s;
  int cols, rows;

  int Col(float x) const { return std::clamp(static_cast<int>(std::floor(x / kNPlabelCell)), 0, cols - 1); }
  int Row(float y) const { return std::clamp(static_cast<int>(std::floor(y / kNPlabelCell)), 0, rows - 1); }

  bool Free(const NPlabelRect& r) const {
    for (int row = Row(r.y0); row <= Row(r.y1); row++)
      for (int col = Col(r.x0); col <= Col(r.x1); col++)
        for (int e = s.head[static_cast<size_t>(row * cols + col)]; e >= 0; e = s.next[static_cast<size_t>(e)]) {
          const NPlabelRect& k = s.kept[static_cast<size_t>(s.rect[static_cast<size_t>(e)])];
          if (r.x0 < k.x1 && k.x0 < r.x1 && r.y0 < k.y1 && k.y0 < r.y1) return false;
        }
    return true;
  }

  void Add(const NPlabelRect& r) {
    int id = static_cast<int>(s.kept.size());
    s.kept.push_back(r);
    for (int row = Row(r.y0); row <= Row(r.y1); row++)
      for (int col = Col(r.x0); col <= Col(r.x1); col++) {
        int& h = s.head[static_cast<size_t>(row * cols + col)];
        s.next.push_back(h);
        s.rect.push_back(id);
        h = static_cast<int>(s.next.size()) - 1;
      }
  }
};

// The shift that brings [a, b] inside [0, size]; false when it is wider than size.
bool npFitSpan(float a, float b, float size, float* shift) {
  *shift = 0.0f;
  if (b - a > size) return false;
  if (a < 0.0f) *shift = -a;
  else if (b > size) *shift = size - b;
  return true;
}

}  // namespace

int npLabelLayout(NPlabelItem* items, int count, const NPlabelRect* blocked, int blocked_count, int width, int height,
                  int max_shown, int* order_out, NPlabelMeasure measure, void* ctx, NPlabelAhead ahead) {
  if (!items || count <= 0 || width <= 0 || height <= 0) return 0;
  NPlabelScratch& s = npScratch();
  NPlabelGrid grid{s, (width + kNPlabelCell - 1) / kNPlabelCell, (height + kNPlabelCell - 1) / kNPlabelCell};
  s.head.assign(static_cast<size_t>(grid.cols * grid.rows), -1);
  s.next.clear();
  s.rect.clear();
  s.kept.clear();
  for (int i = 0; i < blocked_count; i++) grid.Add(blocked[i]);

  // Sorted as compact keys (priority, depth, index) rather than through the items, for the cache.
  s.keys.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    s.keys[static_cast<size_t>(i)] = {items[i].key, items[i].depth, i};
    items[i].shown = false;
    items[i].dx = items[i].dy = 0.0f;
  }
  std::sort(s.keys.begin(), s.keys.end(), [](const NPlabelKey& p, const NPlabelKey& q) {
    if (p.key != q.key) return p.key > q.key;
    if (p.depth != q.depth) return p.depth < q.depth;
    return p.index < q.index;
  });

  const float half = kNPlabelGap * 0.5f;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  int shown = 0;
  constexpr size_t kAhead = 8;
  for (size_t j = 0; j < s.keys.size(); j++) {
    if (shown >= max_shown) break;
    if (ahead && j + kAhead < s.keys.size()) ahead(s.keys[j + kAhead].index, ctx);
    int i = s.keys[j].index;
    NPlabelItem& it = items[i];
    // A box always holds its anchor, and moving it inside the window keeps it there when the anchor
    // is inside: an anchor on a kept box rules the label out before it is measured.
    bool inside = it.x >= 0.0f && it.x <= w && it.y >= 0.0f && it.y <= h;
    if (inside && !grid.Free({it.x, it.y, it.x, it.y})) continue;
    if (measure) measure(&it, i, ctx);
    float dx = 0.0f, dy = 0.0f;
    if (!npFitSpan(it.x + it.x0, it.x + it.x1, w, &dx) || !npFitSpan(it.y + it.y0, it.y + it.y1, h, &dy)) continue;
    NPlabelRect r{it.x + it.x0 + dx - half, it.y + it.y0 + dy - half, it.x + it.x1 + dx + half, it.y + it.y1 + dy + half};
    if (!grid.Free(r)) continue;
    grid.Add(r);
    it.shown = true;
    it.dx = dx;
    it.dy = dy;
    if (order_out) order_out[shown] = i;
    shown++;
  }
  return shown;
}
