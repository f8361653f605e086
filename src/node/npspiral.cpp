// Cached spiral cell orders for glyph placement. The spiral starts at (0, 0) heading (0, -1) and
// turns left at each corner, so it visits (0,0), (1,0), (1,1), (0,1), (-1,1), (-1,0), (-1,-1),
// (0,-1), (1,-1), (2,-1), ... The walk is done one straight leg at a time: the inside cells of a
// leg are found by clipping the leg against the grid rectangle, so legs outside cost O(1).
#include "node/npspiral.h"
#include <algorithm>
#include <cstdlib>
#include "core/npdata.h"
#include "node/npnode.h"

namespace {

constexpr int kNPspiralSlots = 8;  // grid geometries kept at once

struct NPspiralOrder {
  bool used;
  int seg_x, seg_y;
  int64_t half_h, half_g;    // inside when |h| <= half_h and |g| <= half_g
  int64_t steps;             // spiral cells the walk may visit
  int32_t* cells;            // h, g pairs of inside cells in spiral order
  int64_t count, capacity;   // pairs stored / allocated
  // walk state: position at the end of the last leg, its direction and length
  int64_t h, g, dx, dy, len, legs, index;  // index = spiral index of (h, g)
  bool done;
  uint64_t stamp;            // last use, for replacement
};

}  // namespace

struct NPspiralCache {
  NPspiralOrder order[kNPspiralSlots];
  uint64_t clock;
};

namespace {

bool npSpiralPush(NPspiralOrder& o, int64_t h, int64_t g) {
  if (o.count >= o.capacity) {
    int64_t cap = o.capacity ? o.capacity * 2 : 256;
    auto* p = static_cast<int32_t*>(realloc(o.cells, static_cast<size_t>(cap) * 2 * sizeof(int32_t)));
    if (!p) return false;
    o.cells = p;
    o.capacity = cap;
  }
  o.cells[2 * o.count] = static_cast<int32_t>(h);
  o.cells[2 * o.count + 1] = static_cast<int32_t>(g);
  o.count++;
  return true;
}

// Range of i in [1, len] with |c0 + i*d| <= half (d is -1 or 1); empty when lo > hi.
void npLegClip(int64_t c0, int64_t d, int64_t len, int64_t half, int64_t* lo, int64_t* hi) {
  // c0 + i*d in [-half, half]  <=>  i in [(-half - c0)*d, (half - c0)*d] for d = 1, swapped for d = -1
  int64_t a = d > 0 ? -half - c0 : c0 - half;
  int64_t b = d > 0 ? half - c0 : c0 + half;
  *lo = std::max<int64_t>(1, a);
  *hi = std::min<int64_t>(len, b);
}

// Walks whole legs until at least `need` inside cells are known or the walk ends.
void npSpiralExtend(NPspiralOrder& o, int64_t need) {
  while (o.count < need && !o.done) {
    int64_t len = std::min<int64_t>(o.len, o.steps - 1 - o.index);
    if (len <= 0 || o.half_h < 0 || o.half_g < 0) {
      o.done = true;
      break;
    }
    int64_t lo, hi;
    if (o.dy == 0) {  // horizontal leg: g fixed
      if (o.g < -o.half_g || o.g > o.half_g) {
        lo = 1;
        hi = 0;
      } else {
        npLegClip(o.h, o.dx, len, o.half_h, &lo, &hi);
      }
    } else {          // vertical leg: h fixed
      if (o.h < -o.half_h || o.h > o.half_h) {
        lo = 1;
        hi = 0;
      } else {
        npLegClip(o.g, o.dy, len, o.half_g, &lo, &hi);
      }
    }
    for (int64_t i = lo; i <= hi; i++)
      if (!npSpiralPush(o, o.h + i * o.dx, o.g + i * o.dy)) {
        o.done = true;  // out of memory: later glyphs fall back to the centre
        return;
      }
    o.h += len * o.dx;
    o.g += len * o.dy;
    o.index += len;
    int64_t t = o.dx;  // turn left: (dx, dy) -> (-dy, dx)
    o.dx = -o.dy;
    o.dy = t;
    if (++o.legs % 2 == 0) o.len++;
  }
}

void npSpiralReset(NPspiralOrder& o, int seg_x, int seg_y) {
  int32_t* keep = o.cells;
  int64_t cap = o.capacity;
  o = NPspiralOrder{};
  o.cells = keep;
  o.capacity = cap;
  o.used = true;
  o.seg_x = seg_x;
  o.seg_y = seg_y;
  int64_t a = 4 * static_cast<int64_t>(seg_x) + 1, b = 4 * static_cast<int64_t>(seg_y) + 1;
  o.half_h = a / 2;  // C division truncates like the integer division of the rule
  o.half_g = b / 2;
  if (a < 0 && a % 2) o.half_h = -1;  // negative sizes: nothing is inside
  if (b < 0 && b % 2) o.half_g = -1;
  int64_t m = 4 * static_cast<int64_t>(std::max(seg_x, seg_y)) + 1;
  o.steps = m * m;
  o.dx = 1;  // the centre turns at once from (0, -1) to (1, 0)
  o.dy = 0;
  o.len = 1;
  if (o.steps >= 1 && o.half_h >= 0 && o.half_g >= 0) npSpiralPush(o, 0, 0);
  if (o.steps <= 1) o.done = true;
}

}  // namespace

bool npSpiralCell(int seg_x, int seg_y, int n, int* h, int* g, NPdata* data) {
  data = npData(data);
  if (n < 1) return false;
  // Larger sizes would overflow the walk's arithmetic; placement passes held sizes anyway.
  seg_x = std::min(seg_x, kNPsegmentsMax);
  seg_y = std::min(seg_y, kNPsegmentsMax);
  NPspiralCache*& c = data->node.spiral;
  if (!c) {
    c = static_cast<NPspiralCache*>(calloc(1, sizeof(NPspiralCache)));
    if (!c) return false;
  }
  NPspiralOrder* o = nullptr;
  NPspiralOrder* oldest = &c->order[0];
  for (auto& e : c->order) {
    if (e.used && e.seg_x == seg_x && e.seg_y == seg_y) {
      o = &e;
      break;
    }
    if (!e.used || (oldest->used && e.stamp < oldest->stamp)) oldest = &e;
  }
  if (!o) {
    o = oldest;
    npSpiralReset(*o, seg_x, seg_y);
  }
  o->stamp = ++c->clock;
  npSpiralExtend(*o, n);
  if (n > o->count) return false;
  *h = o->cells[2 * (n - 1)];
  *g = o->cells[2 * (n - 1) + 1];
  return true;
}

void npSpiralFree(NPdata* data) {
  data = npData(data);
  if (!data || !data->node.spiral) return;
  for (auto& e : data->node.spiral->order) free(e.cells);
  free(data->node.spiral);
  data->node.spiral = nullptr;
}
