// Mapping columns onto glyphs.
// Contents: role words and requests; finding a column; setting a mapping; values; applying a role;
// the automatic size; the load's mapping; the console's words.
#include "table/nptablemap.h"
#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>
#include "core/npdata.h"
#include "data/nptagtable.h"
#include "node/npnode.h"
#include "table/npscale.h"
#include "table/nptable.h"
#include "table/nptreescene.h"

namespace {

// Indexed by role number, so the order must match the kNProle values. x, y and z have to stay
// first, as npTableMapApply uses their role as an offset from translate.x.
constexpr const char* kNProleNames[kNProleCount] = {"x", "y", "z", "color", "size", "label"};
// Column names a table's labels are looked for under, in this order.
constexpr const char* kNPlabelNames[] = {"label", "name", "title", "city", "id"};
// Size mapping: radii from this part of the automatic size up to that many times it.
constexpr float kNPsizeSmallest = 0.35f;
constexpr float kNPsizeLargest = 3.0f;
// Values from this size on are written short, with a k, M, B or T ("250k", "19.59M").
constexpr double kNPvalueShortFrom = 1e5;
// Points sampled for the automatic size.
constexpr int kNPsizeSample = 512;
constexpr int kNPsizeScan = 4096;   // neighbours looked at on each side of a sampled point

// The grid the points lie on: its half width and half height (the main grid's extent).
void npMapGridHalf(NPdata* data, float* hw, float* hh) {
  *hw = 180.0f;
  *hh = 90.0f;
  // The 180 by 90 default stays when there is no grid, and per side when that side's extent is
  // zero, negative or not finite. 36 segments of 10 across give a width of 360 and so a half width
  // of 180.
  const NPnode* g = data ? data->node.grid : nullptr;
  if (!g) return;
  NPintXYZ seg = npGridSegments(g);
  float w = seg.x * g->aux_a.x, h = seg.y * g->aux_a.y;
  if (w > 0.0f && std::isfinite(w)) *hw = 0.5f * w;
  if (h > 0.0f && std::isfinite(h)) *hh = 0.5f * h;
}

// The number of row r in column c through the scale; false when there is none.
bool npMapNumber(const NPtable* t, const NPmapping& m, int64_t r, float* v) {
  // On a log scale the result is the exponent (1000 gives 3), so the lo and hi of a log mapping
  // are exponents too. Zero and negative numbers have no logarithm and count as missing. When
  // false is returned, *v may still have been written.
  if (!npTableNumber(t, m.column, r, v)) return false;
  if (m.scale == kNPscaleLog) {
    if (*v <= 0.0f) return false;
    *v = std::log10(*v);
  }
  return true;
}

// The categories shown in colour, by their text.
using NPcategoryIndex = std::unordered_map<std::string_view, int>;
// Maps a category's text to its place in t->categories, for the first kNPcategoriesShown of them.
// The keys are views, not copies, so the index must not outlive the text they point to.
NPcategoryIndex npMapCategoryIndex(const NPtable* t, int c) {
  NPcategoryIndex index;
  for (int i = 0; i < t->category_count && i < kNPcategoriesShown; i++) {
    size_t n = 0;
    const char* s = npTableText(t, c, t->categories[i].first_row, &n);
    index.emplace(std::string_view(s, n), i);
  }
  return index;
}

void npMapSetColor(NPnode* n, const uint8_t rgb[3]) {
  n->color.r = rgb[0];
  n->color.g = rgb[1];
  n->color.b = rgb[2];
  n->np_palette_id = 0;
  n->np_color_id = 0;
}

// Posts what a role now shows.
void npMapPost(const NPtable* t, int role, NPdata* data) {
  const NPmapping& m = t->map[role];
  if (m.column < 0) return;
  const NPcolumn& col = t->columns[m.column];
  if (role == kNProleLabel || col.kind == kNPcolumnText) {
    npPostMsgF(kNPmsgInfo, data, "%s: %s%s", npMapRoleName(role), col.name,
               role == kNProleColor ? " (categories)" : "");
    return;
  }
  const char* kind = role == kNProleColor ? (m.colors == kNPcolorDiverging ? ", diverging" : ", sequential") : "";
  const char* how = m.as_is ? ", as is" : "";
  // Log bounds are stored as exponents and go back to plain values for the message: a stored 2 is
  // posted as 100.
  float lo = m.scale == kNPscaleLog ? std::pow(10.0f, m.lo) : m.lo;
  float hi = m.scale == kNPscaleLog ? std::pow(10.0f, m.hi) : m.hi;
  npPostMsgF(kNPmsgInfo, data, "%s: %s (%s%s%s, %g to %g)", npMapRoleName(role), col.name,
             m.scale == kNPscaleLog ? "log" : "linear", kind, how, static_cast<double>(lo), static_cast<double>(hi));
}

}  // namespace

// ---- Role words and requests --------------------------------------------------------------------------

int npMapRoleByName(const char* word, size_t n) {
  if (!word) return -1;
  // The British spelling is tried first because the table of names holds only "color".
  if (npTableNameIs(word, n, "colour")) return kNProleColor;
  for (int r = 0; r < kNProleCount; r++)
    if (npTableNameIs(word, n, kNProleNames[r])) return r;
  return -1;
}

const char* npMapRoleName(int role) { return role >= 0 && role < kNProleCount ? kNProleNames[role] : "?"; }

// Splits "COLUMN[:log|:lin|:linear]" into a column name and a scale. It does not check that the
// column exists; npTableMapFind does that later. On false, *out may already be cleared or partly
// filled.
bool npMapRequestParse(const char* text, NPmapRequest* out) {
  if (!text || !out) return false;
  *out = NPmapRequest{};
  // The last colon counts, so "a:b:log" names the column "a:b" on a log scale. "a:b" alone is
  // refused, because "b" is no scale; such a column needs its scale written out.
  const char* colon = strrchr(text, ':');
  size_t n = colon ? static_cast<size_t>(colon - text) : strlen(text);
  if (colon) {
    const char* suffix = colon + 1;
    size_t k = strlen(suffix);
    if (npTableNameIs(suffix, k, "log")) out->scale = kNPscaleLog;
    else if (npTableNameIs(suffix, k, "lin") || npTableNameIs(suffix, k, "linear")) out->scale = kNPscaleLinear;
    else return false;
  }
  while (n > 0 && (*text == ' ' || *text == '\t')) text++, n--;
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) n--;
  // A name that does not fit with its terminator (64 bytes or more) is refused rather than cut,
  // since a cut name could match another column.
  if (n == 0 || n >= sizeof out->column) return false;
  memcpy(out->column, text, n);
  out->column[n] = '\0';
  return true;
}

// ---- Finding a column -------------------------------------------------------------------------------------

int npTableMapFind(const NPtable* t, const char* name, NPdata* data) {
  int c = npTableFind(t, name);
  if (c >= 0) return c;
  char list[1024];
  npTableColumnList(t, 0, list, sizeof list);
  npPostMsgF(kNPmsgErr, data, "err %d - no column \"%.60s\" in %.60s; columns: %s", 6920, name ? name : "",
             t ? t->name : "the scene (no table loaded)", list);
  return -1;
}

// ---- Setting a mapping --------------------------------------------------------------------------------------

int npTableMapSet(NPtable* t, int role, int c, int scale, bool fixed, float lo, float hi, float base, NPdata* data) {
  // Only records the mapping and works out its ranges; the glyphs change when npTableMapApply
  // runs. A negative c unmaps the role. Returns 0 or the code of the error.
  if (!t || role < 0 || role >= kNProleCount) return npPostErr(6921, "no table to map");
  NPmapping& m = t->map[role];
  if (c < 0) {
    m.column = -1;
    return 0;
  }
  if (c >= t->column_count) return npPostErr(6922, "column out of range");
  const NPcolumn& col = t->columns[c];
  // Text can only become categories (colour) or titles (label). The other roles need a number to
  // place on a range, so they are refused before the old mapping is touched.
  bool text = col.kind != kNPcolumnNumber;
  if (text && role != kNProleColor && role != kNProleLabel) {
    char list[1024];
    npTableColumnList(t, kNPcolumnNumber, list, sizeof list);
    npPostMsgF(kNPmsgErr, data, "err %d - column \"%s\" holds text, %s needs numbers; number columns: %s", 6923,
               col.name, npMapRoleName(role), list[0] ? list : "none");
    return 6923;
  }
  // Column and scale have to be in m before the range is scanned below, because npMapNumber reads
  // both from it. A text column takes the category scale whatever scale was asked for.
  m = NPmapping{c, text ? kNPscaleCategory : scale, kNPcolorSequential, fixed, false, false, 0, 0, 0, 0};
  if (role == kNProleLabel) return 0;
  if (text) {
    m.colors = kNPcolorQualitative;
    return npTableCategories(t, c) ? 0 : 6924;
  }
  // A given range comes in plain values and is stored in the scale's own units: on a log scale 10
  // to 1000 becomes 1 to 3.
  if (fixed) {
    if (scale == kNPscaleLog) {
      if (lo <= 0.0f || hi <= 0.0f) return npPostErr(6925, "a log scale needs a range above 0");
      lo = std::log10(lo);
      hi = std::log10(hi);
    }
    // Written as a negation so that a NaN bound is refused as well as an empty or reversed range.
    if (!(lo < hi)) return npPostErr(6926, "the range's minimum must be below its maximum");
    m.lo = lo;
    m.hi = hi;
  } else {
    // The range starts inside out, so the first value sets both ends. If no row has a usable
    // number, a stays above b, which the test after the loop turns into 0 to 0.
    float a = INFINITY, b = -INFINITY, v;
    for (int64_t r = 0; r < t->row_count; r++) {
      if (!npMapNumber(t, m, r, &v)) continue;
      a = std::fmin(a, v);
      b = std::fmax(b, v);
    }
    if (!(a <= b)) a = b = 0.0f;   // no value at all
    m.lo = a;
    m.hi = b;
  }
  // Values on both sides of zero take the diverging scale, centred on zero.
  if (role == kNProleColor && scale == kNPscaleLinear && m.lo < 0.0f && m.hi > 0.0f) {
    m.colors = kNPcolorDiverging;
    // Data from -2 to 8 is widened to -8 to 8, which puts zero at the fraction 0.5. A range the
    // user gave is kept as typed, so -2 to 8 leaves zero at 0.2.
    if (!fixed) {
      float e = std::fmax(-m.lo, m.hi);
      m.lo = -e;
      m.hi = e;
    }
  }
  float hw, hh;
  npMapGridHalf(data, &hw, &hh);
  // The output range in scene units: x and y span the whole grid, z rises from the ground to half
  // the grid's height. With the default grid that is -180 to 180, -90 to 90 and 0 to 90. Size goes
  // from 0.35 to 3 times base; colour and label use no output range.
  if (role == kNProleX) m.out_lo = -hw, m.out_hi = hw;
  if (role == kNProleY) m.out_lo = -hh, m.out_hi = hh;
  if (role == kNProleZ) m.out_lo = 0.0f, m.out_hi = hh;
  if (role == kNProleSize) m.out_lo = base * kNPsizeSmallest, m.out_hi = base * kNPsizeLargest;
  return 0;
}

// ---- Values ---------------------------------------------------------------------------------------------------

bool npTableMapValue(const NPtable* t, int role, int64_t r, float* f) {
  // Gives the row's place in the mapped range as 0 to 1. Values outside a fixed range are clamped:
  // with 0 to 50, a value of 60 gives 1. A range of no width gives 0.5, which avoids a division by
  // zero.
  const NPmapping& m = t->map[role];
  float v;
  if (m.column < 0 || !npMapNumber(t, m, r, &v)) return false;
  float span = m.hi - m.lo;
  float x = span > 0.0f ? (v - m.lo) / span : 0.5f;
  *f = std::fmin(std::fmax(x, 0.0f), 1.0f);
  return true;
}

// ---- Applying a role ------------------------------------------------------------------------------------------

int64_t npTableMapApply(NPtable* t, int role, NPnode* const* nodes, NPdata* data) {
  // nodes needs one entry per row, null where the row has no glyph. The result counts rows that
  // have a glyph but no usable value; rows without a glyph are not counted, and labels always give
  // 0.
  if (!t || !nodes || role < 0 || role >= kNProleCount) return 0;
  const NPmapping& m = t->map[role];
  if (m.column < 0) return 0;
  int64_t without = 0;
  const int64_t rows = t->row_count;
  if (role == kNProleLabel) {
    for (int64_t r = 0; r < rows; r++) {
      NPnode* n = nodes[r];
      if (!n) continue;
      size_t len = 0;
      const char* s = npTableText(t, m.column, r, &len);
      // Line feeds become carriage returns, as tag files keep titles.
      char title[kNPtagFileTitleMax + 1];
      len = std::min<size_t>(len, kNPtagFileTitleMax);
      for (size_t i = 0; i < len; i++) title[i] = s[i] == '\n' ? '\r' : s[i];
      title[len] = '\0';
      npNodeSetTagTitle(n, title, len, data);
      n->tag_mode = 1;   // shown for any number of rows: the label layout keeps them from overlapping
    }
    return 0;
  }
  if (role == kNProleColor && m.scale == kNPscaleCategory) {
    // Built once per pass, so each row costs one hash look-up instead of a search through the
    // categories.
    NPcategoryIndex index = npMapCategoryIndex(t, m.column);
    for (int64_t r = 0; r < rows; r++) {
      NPnode* n = nodes[r];
      if (!n) continue;
      uint8_t rgb[3];
      if (npTableMissing(t, m.column, r)) {
        memcpy(rgb, kNPscaleMissing, 3);
        without++;
      } else {
        size_t len = 0;
        const char* s = npTableText(t, m.column, r, &len);
        auto it = index.find(std::string_view(s, len));
        // Texts beyond the first kNPcategoriesShown are not in the index and all share the one
        // colour after the last shown category.
        npScaleCategory(it == index.end() ? kNPcategoriesShown : it->second, rgb);
      }
      npMapSetColor(n, rgb);
    }
    t->color_missing = without;
    return without;
  }
  // Number columns: one pass over the column's values.
  const NPcolumn& col = t->columns[m.column];
  const float* values = col.values;
  const uint8_t* valid = col.valid;
  const bool log = m.scale == kNPscaleLog;
  const float lo = m.lo, span = m.hi - m.lo;
  // Dividing once here leaves a multiplication per row. The zero for a range without width is
  // never used for a result, as f is then set to 0.5.
  const float inv = span > 0.0f ? 1.0f / span : 0.0f;
  for (int64_t r = 0; r < rows; r++) {
    NPnode* n = nodes[r];
    if (!n) continue;
    float v = values[r];
    // Validity is one bit per row, lowest bit first: row 10 is bit 2 of byte 1.
    bool ok = (valid[r >> 3] >> (r & 7)) & 1u;
    if (ok && log) {
      ok = v > 0.0f;
      if (ok) v = std::log10(v);
    }
    // The same fraction as npTableMapValue gives. Change both together, or fractions asked for
    // elsewhere stop matching what the glyphs show.
    float f = ok ? (span > 0.0f ? std::fmin(std::fmax((v - lo) * inv, 0.0f), 1.0f) : 0.5f) : 0.0f;
    switch (role) {
      case kNProleColor: {
        uint8_t rgb[3];
        if (ok) npScaleColor(m.colors, f, rgb);
        else memcpy(rgb, kNPscaleMissing, 3);
        npMapSetColor(n, rgb);
        break;
      }
      case kNProleSize: {
        // A row without a value keeps the smallest radius, so its glyph can still be seen and
        // picked.
        float radius = m.out_lo;
        if (ok) {
          // By area: the radius grows with the square root of the value.
          float a = m.lo >= 0.0f && m.hi > 0.0f ? std::fmin(std::fmax(v / m.hi, 0.0f), 1.0f) : f;
          // With a range of 0 to 100 and a largest radius of 3, a value of 25 gives a = 0.25 and a
          // radius of 1.5: a quarter of the area. The smallest radius is a floor, so values near
          // zero do not vanish. A range that starts below zero uses the fraction f instead, since
          // a negative value has no area.
          radius = std::fmax(m.out_lo, m.out_hi * std::sqrt(a));
        }
        n->scale = {radius, radius, radius};
        break;
      }
      default: {
        // Relies on translate holding x, y and z next to each other, in role order. A scaled value
        // runs linearly over the output range: 75 in 0 to 100 on -180 to 180 lands at 90. A
        // missing z puts the glyph at height 0, where a missing x or y hides it.
        float* axis = &n->translate.x + role;
        if (ok) {
          if (!m.as_is) *axis = span > 0.0f ? m.out_lo + f * (m.out_hi - m.out_lo) : 0.0f;
          else *axis = v;
          if (role != kNProleZ) n->hide = false;
        } else if (role != kNProleZ) {
          n->hide = true;   // never placed at 0
        } else {
          *axis = 0.0f;
        }
        break;
      }
    }
    if (!ok) without++;
  }
  // Kept on the table so that callers can report the grey glyphs after the pass.
  if (role == kNProleColor) t->color_missing = without;
  return without;
}

// ---- The automatic size ------------------------------------------------------------------------------------------

float npTableAutoSize(NPnode* const* nodes, int64_t count) {
  // Estimates a glyph radius from the typical distance between neighbours: it samples points,
  // finds each one's nearest other point and takes a share of the median. Null and hidden glyphs
  // are left out, as they take no room in the picture.
  struct P {
    float x, y, z;
  };
  std::vector<P> pts;
  for (int64_t i = 0; i < count; i++) {
    const NPnode* n = nodes[i];
    if (n && !n->hide) pts.push_back({n->translate.x, n->translate.y, n->translate.z});
  }
  if (pts.empty()) return 1.0f;
  P lo = pts[0], hi = pts[0];
  for (const P& p : pts) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  float widest = std::fmax(hi.x - lo.x, std::fmax(hi.y - lo.y, hi.z - lo.z));
  // Points that all share one place, or an infinite extent, give no spacing to measure, so the
  // neutral size 1 is used.
  if (!(widest > 0.0f) || !std::isfinite(widest)) return 1.0f;
  // The order by x is what lets the neighbour search below stop early.
  std::sort(pts.begin(), pts.end(), [](const P& a, const P& b) { return a.x < b.x; });
  const int64_t n = static_cast<int64_t>(pts.size());
  const int64_t samples = std::min<int64_t>(n, kNPsizeSample);
  std::vector<float> nearest;
  nearest.reserve(static_cast<size_t>(samples));
  for (int64_t s = 0; s < samples; s++) {
    // Spreads the samples evenly over the sorted points: with 2048 points and 512 samples, every
    // fourth one is taken.
    int64_t i = samples == n ? s : s * n / samples;
    const P& a = pts[static_cast<size_t>(i)];
    float best = INFINITY;
    for (int side = -1; side <= 1; side += 2) {
      // The cap matters when many points share almost the same x and the early stop never comes.
      // It bounds the work to 512 samples times 2 sides times 4096 neighbours; the distance found
      // may then be larger than the true nearest one.
      for (int64_t k = 1; k <= kNPsizeScan; k++) {
        int64_t j = i + side * k;
        if (j < 0 || j >= n) break;
        const P& b = pts[static_cast<size_t>(j)];
        float dx = b.x - a.x;
        // Points further on this side differ at least this much in x alone, so none of them can be
        // nearer than best.
        if (dx * dx >= best * best) break;
        float d = std::sqrt(dx * dx + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        // Points at the very same place are skipped, or repeated rows would pull the size down to
        // zero.
        if (d > 0.0f && d < best) best = d;
      }
    }
    // best stays infinite when every point looked at lies at the same place as a; such a sample
    // says nothing about spacing.
    if (std::isfinite(best)) nearest.push_back(best);
  }
  float r = widest * 0.01f;
  if (!nearest.empty()) {
    // Only the middle element is needed, so nth_element does instead of a full sort. The order of
    // nearest is not usable afterwards.
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<long>(nearest.size() / 2), nearest.end());
    // At 0.4 of the median spacing, two neighbours 1 apart have radii of 0.4 and leave a gap of
    // 0.2 between them.
    r = 0.4f * nearest[nearest.size() / 2];
  }
  // Keeps glyphs between 0.03 % and 2 % of the widest extent: for points 360 wide, from 0.108 to
  // 7.2.
  return std::fmin(std::fmax(r, widest * 0.0003f), widest * 0.02f);
}

void npTableApplyAutoSize(NPtable* t, NPnode* const* nodes, NPdata* data) {
  (void)data;
  if (!t || !nodes) return;
  const NPmapping& m = t->map[kNProleSize];
  if (m.column >= 0) return;   // a size column sizes them
  // Hidden glyphs play no part in the measurement but are given the size too, so they fit if they
  // are shown later.
  float r = npTableAutoSize(nodes, t->row_count);
  for (int64_t i = 0; i < t->row_count; i++)
    if (nodes[i]) nodes[i]->scale = {r, r, r};
}

// Returns a new array of the glyph of each row, which the caller must free. Null means there is no
// table, no row or no memory; a row without a glyph has a null entry.
NPnode** npTableRowNodes(NPtable* t, NPdata* data) {
  data = npData(data);
  if (!t || !t->node_of_row || t->row_count <= 0) return nullptr;
  auto* out = static_cast<NPnode**>(npCalloc(static_cast<size_t>(t->row_count), sizeof(NPnode*), 6927));
  if (!out) return nullptr;
  bool stale = false;
  for (int64_t r = 0; r < t->row_count; r++) {
    int id = t->node_of_row[r];
    NPnode* n = id > 0 && id < kNPnodeMax ? data->node.id[id] : nullptr;
    // An id alone is not enough, since a slot can hold another node by now. The node must carry
    // this table's id and the row's number, which counts from 1.
    if (n && n->np_table_id == t->id && n->record_id == r + 1) out[r] = n;
    else if (id) stale = true;
  }
  if (stale || t->bind_pending) {   // glyphs came from a node table, or were replaced: look again
    // Remembered before npTableBindScene runs. If the table was waiting for its glyphs and still
    // has none placed, the flag is set again so that the next call repeats the search.
    bool waiting = t->bind_pending;
    npTableBindScene(t, data);
    if (waiting && t->placed == 0) t->bind_pending = true;   // the node table is not in the scene yet
    // Fills every entry anew, so nothing found before the binding is kept.
    for (int64_t r = 0; r < t->row_count; r++) {
      int id = t->node_of_row[r];
      out[r] = id > 0 && id < kNPnodeMax ? data->node.id[id] : nullptr;
    }
  }
  return out;
}

// ---- The load's mapping -------------------------------------------------------------------------------------------

// Whether one word of a column's name (words split at anything but letters and digits, and where a
// lower-case letter meets a capital) is `word`, without case: "Airport Name", "station_id", "cityName".
bool npMapNameHasWord(const char* name, const char* word) {
  return npTableNameWords(name, strlen(name), [word](const char* b, size_t n) { return npTableNameIs(b, n, word); });
}

int npTableLabelGuess(const NPtable* t) {
  if (!t) return -1;
  // Each label name in turn: a column of that very name, else one that has it as a word of its name
  // ("Airport Name" before "City").
  for (const char* name : kNPlabelNames) {
    // The exact match takes a column of any kind, the match by word below only text columns.
    int c = npTableFind(t, name);
    if (c >= 0) return c;
    for (c = 0; c < t->column_count; c++)
      if (t->columns[c].kind == kNPcolumnText && npMapNameHasWord(t->columns[c].name, name)) return c;
  }
  // The last resort is the first text column in which some cell was counted, so a column with both
  // counts at zero is passed over.
  for (int c = 0; c < t->column_count; c++)
    if (t->columns[c].kind == kNPcolumnText && t->columns[c].numbers + t->columns[c].non_numeric > 0) return c;
  return -1;
}

// Chooses a column for each role, then applies the mappings. A command-line request comes first,
// then the caller's guess (one entry per role, negative for none). A requested column that is not
// found posts its error and falls back to the guess.
void npTableMapLoad(NPtable* t, NPnode* const* nodes, const int guess[6], bool colours_given, bool sized_by_name,
                    NPdata* data) {
  data = npData(data);
  if (!t || !nodes) return;
  const NPmapRequest* req = data->table.request;
  for (int role = 0; role < kNProleCount; role++) {
    int c = -1;
    int scale = kNPscaleLinear;
    bool asked = req[role].column[0] != '\0';
    if (asked) {
      c = npTableMapFind(t, req[role].column, data);
      scale = req[role].scale;
    }
    if (c < 0) {
      c = guess[role];
      // Colours that came with the data win over a guessed column, but not over one that was asked
      // for.
      if (role == kNProleColor && colours_given) c = -1;
      if (role == kNProleLabel && c < 0) c = npTableLabelGuess(t);
      // Cleared so that the range of a request that failed is not applied to the guessed column.
      asked = false;
    }
    if (c < 0) continue;
    bool axis = role <= kNProleZ;
    if (role == kNProleSize && !asked && sized_by_name) {
      // The size column gives the radii as they are.
      t->map[role] = NPmapping{c, kNPscaleLinear, 0, false, true, true, t->columns[c].lo, t->columns[c].hi, 0, 0};
      continue;
    }
    // The size's radii follow the automatic size, known once the positions are mapped (below).
    if (npTableMapSet(t, role, c, scale, req[role].fixed && asked, req[role].lo, req[role].hi, 1.0f, data) != 0) continue;
    // Set after npTableMapSet, which overwrites the whole mapping. A guessed linear axis takes the
    // column's numbers as coordinates; an axis that was asked for is spread over the grid.
    t->map[role].guessed = !asked;
    t->map[role].as_is = axis && !asked && scale == kNPscaleLinear;
    if (role == kNProleZ && !asked && t->z_height) {
      // Metres beside degrees: a relief of a twentieth of the map's width, not 1:1.
      t->map[role].as_is = false;
      // Needs x and y to be mapped already, which the role order of this loop ensures. If the x
      // column spans 10 and the y column 4, z rises to 0.05 * 10 = 0.5.
      float wide = 0.0f;
      for (int a = 0; a < 2; a++) {
        int ca = t->map[a].column;
        if (ca >= 0 && t->columns[ca].hi > t->columns[ca].lo) wide = std::fmax(wide, t->columns[ca].hi - t->columns[ca].lo);
      }
      t->map[role].out_hi = 0.05f * (wide > 0.0f ? wide : 1.0f);
    }
  }
  // Positions first (the size depends on them), then sizes, colours and labels.
  for (int role = 0; role <= kNProleZ; role++)
    if (!t->map[role].as_is) npTableMapApply(t, role, nodes, data);
  // Does nothing when a size column is mapped. In that case the block below measures the spacing,
  // sets the radii from it and applies the column; radii taken as they are need neither.
  npTableApplyAutoSize(t, nodes, data);
  NPmapping& sm = t->map[kNProleSize];
  if (sm.column >= 0 && !sm.as_is) {
    float base = npTableAutoSize(nodes, t->row_count);
    sm.out_lo = base * kNPsizeSmallest;
    sm.out_hi = base * kNPsizeLargest;
    npTableMapApply(t, kNProleSize, nodes, data);
  }
  npTableMapApply(t, kNProleColor, nodes, data);
  npTableMapApply(t, kNProleLabel, nodes, data);
  for (int role = 0; role < kNProleCount; role++) npMapPost(t, role, data);
  if (t->map[kNProleColor].column >= 0 && t->color_missing)
    npPostMsgF(kNPmsgInfo, data, "color: %lld glyphs grey: empty or not a number", static_cast<long long>(t->color_missing));
}

// ---- The console's words --------------------------------------------------------------------------------------------

int npTableMapCommand(const char* args, NPdata* data) {
  data = npData(data);
  const char* p = args ? args : "";
  // Takes the next word from p. Double quotes let a name hold blanks, as in "Max Speed:log". A
  // word too long for its buffer is cut, but p still moves past all of it, so the next word starts
  // in the right place. At the end of the text the word is empty.
  auto word = [&](char* out, size_t size) {
    while (*p == ' ' || *p == '\t') p++;
    size_t n = 0;
    bool quoted = *p == '"';
    if (quoted) p++;
    while (*p && (quoted ? *p != '"' : (*p != ' ' && *p != '\t'))) {
      if (n + 1 < size) out[n++] = *p;
      p++;
    }
    if (quoted && *p == '"') p++;
    out[n] = '\0';
    return n;
  };
  char roleWord[32], column[80], a[64], b[64];
  size_t rn = word(roleWord, sizeof roleWord);
  word(column, sizeof column);
  word(a, sizeof a);
  word(b, sizeof b);
  int role = npMapRoleByName(roleWord, rn);
  if (role < 0 || role >= kNProleCount || !column[0]) {
    npPostMsgF(kNPmsgConsole, data, "usage: map x|y|z|color|size|label COLUMN[:log] [MIN MAX], or map ROLE off");
    return 6928;
  }
  NPsceneGuard hold(data);
  NPtable* t = npTableActive(data);
  if (!t) return npPostErr(6929, "map: no table loaded");
  int c = -1;
  NPmapRequest req{};
  // These two words are taken before any column of that name. A column really called "off" can
  // still be mapped as "off:lin".
  bool off = !strcmp(column, "off") || !strcmp(column, "none");
  if (!off) {
    if (!npMapRequestParse(column, &req)) {
      npPostMsgF(kNPmsgErr, data, "err %d - map: unknown scale in \"%s\" (use COLUMN, COLUMN:log)", 6930, column);
      return 6930;
    }
    c = npTableMapFind(t, req.column, data);
    if (c < 0) return 6920;
  }
  // A range needs both ends; with one number or none, npTableMapSet takes the range from the data.
  bool fixed = a[0] && b[0];
  float lo = 0, hi = 0;
  if (fixed) {
    char* e1 = nullptr;
    char* e2 = nullptr;
    lo = strtof(a, &e1);
    hi = strtof(b, &e2);
    // strtof stops at the first character it cannot use, so "12abc" leaves e1 at the "a" and is
    // refused. "inf" and "nan" do parse, which is why the values are tested as well.
    if (*e1 || *e2 || !std::isfinite(lo) || !std::isfinite(hi)) {
      npPostMsgF(kNPmsgErr, data, "err %d - map: range \"%s %s\" is not two numbers", 6931, a, b);
      return 6931;
    }
  }
  // Fetched before the mapping is set, so that a table without glyphs keeps its mapping unchanged.
  // From here on, every path must reach the free at the end.
  NPnode** nodes = npTableRowNodes(t, data);
  if (!nodes) return npPostErr(6932, "map: the table has no glyphs");
  float base = role == kNProleSize ? npTableAutoSize(nodes, t->row_count) : 1.0f;
  int r = npTableMapSet(t, role, c, req.scale, fixed, lo, hi, base, data);
  if (r == 0) {
    t->map[role].guessed = false;
    if (off && role == kNProleColor) {
      // Back to one colour: the table's own colours are not kept, so the glyph default.
      uint8_t rgb[3] = {50, 100, 200};
      for (int64_t i = 0; i < t->row_count; i++)
        if (nodes[i]) npMapSetColor(nodes[i], rgb);
    }
    // Without a column npTableMapApply returns at once, so the glyphs that missing values had
    // hidden must be shown again here. They keep their last position.
    if (off && role <= kNProleZ) {
      for (int64_t i = 0; i < t->row_count; i++)
        if (nodes[i]) nodes[i]->hide = false;
    }
    npTableMapApply(t, role, nodes, data);
    // Moving the glyphs changes their spacing, and switching the size column off leaves its radii
    // behind; both call for a new automatic size. It must come after the positions are applied.
    if (role <= kNProleZ || (role == kNProleSize && c < 0)) npTableApplyAutoSize(t, nodes, data);
    if (role <= kNProleZ && t->map[kNProleSize].column >= 0 && !t->map[kNProleSize].as_is)
      npTableMapApply(t, kNProleSize, nodes, data);
    npMapPost(t, role, data);
    npTreeRefresh(t, role, data);   // a tree's groups follow what the rows show now
    if (off) npPostMsgF(kNPmsgInfo, data, "%s: off", npMapRoleName(role));
    if (role == kNProleColor && c >= 0 && t->color_missing)
      npPostMsgF(kNPmsgInfo, data, "color: %lld glyphs grey: empty or not a number",
                 static_cast<long long>(t->color_missing));
    if (role <= kNProleZ && c >= 0) {
      int64_t hidden = 0;
      for (int64_t i = 0; i < t->row_count; i++) hidden += nodes[i] && nodes[i]->hide;
      if (hidden) npPostMsgF(kNPmsgInfo, data, "%s: %lld glyphs left out: empty or not a number", npMapRoleName(role),
                             static_cast<long long>(hidden));
    }
  }
  free(nodes);
  return r;
}

// Prints the current node's row, or the group's lines when the node is a tree's group. The group
// is tested first, because the row check below would reject a glyph that stands for no single row.
int npTableRowPost(NPdata* data) {
  data = npData(data);
  NPsceneGuard hold(data);
  NPnode* n = data->node.current_node;
  NPtable* t = npTableOfNode(n, data);
  int64_t r = npTableRowOfNode(n, t);
  int group = npTreeGroupOfNode(n, t, data);
  if (group >= 0) {   // a group of a tree: its aggregate
    char lines[4096];
    npTreeGroupLines(t, group, lines, sizeof lines);
    npPostMsgF(kNPmsgConsole, data, "%s group", t->name);
    // strtok_r writes terminators into lines, which is why they are held in a local buffer. Empty
    // lines are skipped.
    char* keep = nullptr;
    for (char* line = strtok_r(lines, "\n", &keep); line; line = strtok_r(nullptr, "\n", &keep))
      npPostMsgF(kNPmsgConsole, data, "%.200s", line);
    return 0;
  }
  if (!t || r < 0) {
    npPostMsgF(kNPmsgConsole, data, "row: the current node is no table's row");
    return 6933;
  }
  npPostMsgF(kNPmsgConsole, data, "%s row %lld", t->name, static_cast<long long>(r + 1));
  for (int c = 0; c < t->column_count; c++) {
    size_t len = 0;
    const char* s = npTableText(t, c, r, &len);
    npPostMsgF(kNPmsgConsole, data, "%s: %.*s", t->columns[c].name, static_cast<int>(std::min<size_t>(len, 200)), s);
  }
  return 0;
}

// ---- Ticks -------------------------------------------------------------------------------------------------------

int npTableTicks(double lo, double hi, int most, double* out, double* step) {
  if (step) *step = 0.0;
  if (!out || most < 1 || !std::isfinite(lo) || !std::isfinite(hi)) return 0;
  // The caller's array must hold most + 2 values, or kNPticksMax if that is less.
  if (most > kNPticksMax) most = kNPticksMax;
  if (hi < lo) std::swap(lo, hi);
  if (hi == lo) {
    out[0] = lo;
    return 1;
  }
  // The smallest of 1, 2, 5 and 10 times a power of ten that gives at most most + 2 values.
  double raw = (hi - lo) / most;
  // For 0 to 100 with most = 5, raw is 20 and mag 10. A step of 10 would give 10 intervals, over
  // the limit of 6, so 20 is taken and the ticks are 0, 20, 40, 60, 80 and 100. Ten times mag is
  // above raw, so the loop always finds a step that fits.
  double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double s = mag;
  for (double k : {1.0, 2.0, 5.0, 10.0}) {
    s = k * mag;
    if ((hi - lo) / s <= most + 1 + 1e-9) break;
  }
  int n = 0;
  // The first multiple of s not below lo: for lo = 3 and s = 2 it is 2, so the ticks start at 4.
  // The small tolerance keeps a tick that rounding puts just beyond the end.
  double first = std::ceil(lo / s - 1e-9);
  // Each tick is computed from its whole multiple rather than by adding s again and again, so
  // rounding errors do not build up. Values that should be zero are set to exactly 0.
  for (double v = first * s; v <= hi + s * 1e-9 && n < most + 2 && n < kNPticksMax; v = (first + n) * s)
    out[n++] = std::fabs(v) < s * 1e-9 ? 0.0 : v;
  if (step) *step = s;
  return n;
}

// On a log scale lo, hi and the ticks are exponents. Steps of less than one power of ten are
// replaced by whole powers if at least two fit: 0.5 to 3.2 gives 1, 2 and 3, that is 10, 100 and
// 1000.
int npTableTicksFor(const NPmapping& m, double lo, double hi, int most, double* out, double* step) {
  int n = npTableTicks(lo, hi, most, out, step);
  if (m.scale != kNPscaleLog || !step || *step >= 1.0) return n;
  // A log scale ticks at powers of ten when the range spans one.
  n = 0;
  for (double k = std::ceil(lo); k <= hi && n < kNPticksMax; k += 1.0) out[n++] = k;
  if (n >= 2) {
    *step = 1.0;
    return n;
  }
  // The try at whole powers has overwritten out, so the finer ticks are computed again.
  return npTableTicks(lo, hi, most, out, step);
}

void npTableTickText(double v, double step, int scale, int geoAxis, char* out, size_t size) {
  if (!out || size == 0) return;
  if (scale == kNPscaleLog) {
    npTableValueText(v, scale, out, size);
    return;
  }
  int decimals = 0;
  // Just enough digits to tell steps of 1, 2 or 5 times a power of ten apart: 0.2 needs one, 0.05
  // needs two. The tolerance keeps a step of 0.1 from rounding up to two.
  if (step > 0.0 && step < 1.0) decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  if (decimals > 6) decimals = 6;
  // geoAxis 1 is written as a longitude and 2 as a latitude. The letter replaces the sign, so -30
  // on axis 1 reads "30°W"; zero gets no letter.
  if (geoAxis == 1 || geoAxis == 2) {
    const char* side = geoAxis == 1 ? (v < 0 ? "W" : v > 0 ? "E" : "") : (v < 0 ? "S" : v > 0 ? "N" : "");
    snprintf(out, size, "%.*f\u00b0%s", decimals, std::fabs(v), side);
    return;
  }
  if (decimals == 0 && std::fabs(v) >= kNPvalueShortFrom) {
    npTableValueText(v, kNPscaleLinear, out, size);
    return;
  }
  snprintf(out, size, "%.*f", decimals, v);
}

// On a log scale v is an exponent and is turned back into the value first, so 2 is written as
// "100".
void npTableValueText(double v, int scale, char* out, size_t size) {
  if (!out || size == 0) return;
  if (scale == kNPscaleLog) v = std::pow(10.0, v);
  // Large values read as thousands, millions, billions and trillions: "250k", "19.59M", "1.4B".
  static constexpr struct {
    double unit;
    const char* suffix;
  } kShort[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "k"}};
  // The units run from the largest down and the first that fits is taken: 19590000 is below 1e9,
  // so it is divided by 1e6 and reads "19.59M".
  if (std::isfinite(v) && std::fabs(v) >= kNPvalueShortFrom)
    for (const auto& k : kShort)
      if (std::fabs(v) >= k.unit && (std::fabs(v) < 1e15 || k.unit == 1e12)) {
        snprintf(out, size, "%.4g%s", v / k.unit, k.suffix);
        return;
      }
  double r = std::round(v);
  // The tolerance is relative for large values, so a power of ten that comes out as 99.9999999 is
  // written as "100". Other values get four significant digits.
  if (std::fabs(v - r) <= 1e-6 * std::fmax(1.0, std::fabs(v))) snprintf(out, size, "%.0f", r);
  else snprintf(out, size, "%.4g", v);
}
