// The legend and the picked row.
// Contents: layout constants; which table; the colour bar; categories; the size entry; the row panel.
#include "render/nplegend.h"
#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "core/npdata.h"
#include "node/npnode.h"
#include "render/npoverlay.h"
#include "table/npscale.h"
#include "table/nptable.h"
#include "table/nptreescene.h"
#include "table/nptablemap.h"

namespace {

// ---- Layout (pixels) --------------------------------------------------------------------------------
constexpr int kNPlegendPanel = 200;      // width of the panel
constexpr int kNPlegendMargin = 10;      // from the window's right edge
constexpr int kNPlegendTop = 34;         // from the top edge (below the frame rate)
constexpr float kNPlegendTitlePx = 15.0f;
constexpr float kNPlegendTextPx = 13.0f;
constexpr float kNPlegendLine = 17.0f;   // line step of lists
constexpr float kNPlegendBarWidth = 18.0f;
constexpr float kNPlegendBarMin = 100.0f;
constexpr float kNPlegendBarMax = 240.0f;
constexpr int kNPlegendBarSteps = 64;    // quads the bar is drawn with
constexpr int kNProwLinesMax = 16;       // columns the row panel lists
constexpr size_t kNProwTextMax = 28;     // characters of a row panel line
constexpr unsigned char kNPlegendBack[4] = {16, 16, 20, 200};
constexpr unsigned char kNPlegendText[4] = {235, 235, 235, 255};
constexpr unsigned char kNPlegendTick[4] = {200, 200, 200, 255};

// A size column mapped through a scale (not taken as it is): the legend has a size entry.
bool npLegendSizeMapped(const NPtable* t) { return t->map[kNProleSize].column >= 0 && !t->map[kNProleSize].as_is; }

bool npLegendShows(const NPtable* t, const NPdata* data) {
  if (!t || data->table.legend_hidden) return false;
  return t->map[kNProleColor].column >= 0 || npLegendSizeMapped(t);
}

// The picked glyph's table row, or -1: the current glyph's, once it is another than the one the
// load made current.
int64_t npLegendRow(const NPtable* t, NPdata* data) {
  const NPnode* n = data->node.current_node;
  if (!t || !n || n->type != kNPnodeGlyph || n->id == t->load_current) return -1;
  return npTableRowOfNode(n, t);
}

// The tree group the current glyph stands for, or -1.
int npLegendGroup(const NPtable* t, NPdata* data) {
  const NPnode* n = data->node.current_node;
  if (!t || !n || n->type != kNPnodeGlyph) return -1;
  return npTreeGroupOfNode(n, t, data);
}

// Text cut to `most` characters (at a UTF-8 character boundary), with "..." when cut.
void npLegendCut(const char* s, size_t n, size_t most, char* out, size_t size) {
  if (n <= most) {
    snprintf(out, size, "%.*s", static_cast<int>(n), s);
    return;
  }
  size_t k = most > 3 ? most - 3 : most;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) k--;
  snprintf(out, size, "%.*s...", static_cast<int>(k), s);
}

// ---- The colour bar ------------------------------------------------------------------------------------
// Draws the bar for a number column from y0 (its minimum) up to y1; returns the lowest y used.
float npLegendBar(const NPtable* t, float x, float top, float barHeight, NPdata* data) {
  const NPmapping& m = t->map[kNProleColor];
  float y1 = top, y0 = top - barHeight;
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i <= kNPlegendBarSteps; i++) {
    float f = static_cast<float>(i) / kNPlegendBarSteps;
    uint8_t rgb[3];
    npScaleColor(m.colors, f, rgb);
    glColor4ub(rgb[0], rgb[1], rgb[2], 255);
    float y = y0 + f * barHeight;
    glVertex2f(x, y);
    glVertex2f(x + kNPlegendBarWidth, y);
  }
  glEnd();
  // Ticks beside the bar, never across it: the minimum and maximum, and round values between.
  float tx = x + kNPlegendBarWidth;
  double span = static_cast<double>(m.hi) - m.lo;
  char text[64];
  // A tick at height y with the text last written to `text`.
  auto mark = [&](float y) {
    npOverlayLine(tx, y, tx + 5.0f, y, kNPlegendTick);
    glColor4ubv(kNPlegendText);
    npOverlayText(tx + 8.0f, y - 4.0f, kNPlegendTextPx, kNPalignLeft, text, data);
  };
  npTableValueText(m.lo, m.scale, text, sizeof text);
  mark(y0);
  if (span > 0.0) {
    npTableValueText(m.hi, m.scale, text, sizeof text);
    mark(y1);
    double ticks[kNPticksMax], step = 0;
    int n = npTableTicksFor(m, m.lo, m.hi, 4, ticks, &step);
    for (int i = 0; i < n; i++) {
      float y = y0 + static_cast<float>((ticks[i] - m.lo) / span) * barHeight;
      if (y - y0 < kNPlegendLine || y1 - y < kNPlegendLine) continue;   // too near the ends' labels
      npTableTickText(ticks[i], step, m.scale, 0, text, sizeof text);
      mark(y);
    }
  }
  return y0;
}

// A swatch and its text at (x, y), the text's baseline at y.
void npLegendSwatch(float x, float y, const uint8_t rgb[3], const char* text, NPdata* data) {
  unsigned char c[4] = {rgb[0], rgb[1], rgb[2], 255};
  npOverlayRect(x, y - 1.0f, x + 12.0f, y + 11.0f, c);
  glColor4ubv(kNPlegendText);
  npOverlayText(x + 18.0f, y, kNPlegendTextPx, kNPalignLeft, text, data);
}

// ---- Categories ------------------------------------------------------------------------------------------
float npLegendCategories(const NPtable* t, float x, float y, NPdata* data) {
  const NPmapping& m = t->map[kNProleColor];
  int64_t shownRows = 0;
  char text[96], name[64];
  for (int i = 0; i < t->category_count && i < kNPcategoriesShown; i++) {
    size_t n = 0;
    const char* s = npTableText(t, m.column, t->categories[i].first_row, &n);
    npLegendCut(s, n, 16, name, sizeof name);
    snprintf(text, sizeof text, "%s (%lld)", name, static_cast<long long>(t->categories[i].count));
    uint8_t rgb[3];
    npScaleCategory(i, rgb);
    npLegendSwatch(x, y, rgb, text, data);
    shownRows += t->categories[i].count;
    y -= kNPlegendLine;
  }
  if (t->category_count > kNPcategoriesShown) {
    int64_t all = 0;
    for (int i = 0; i < t->category_count; i++) all += t->categories[i].count;
    snprintf(text, sizeof text, "%d others (%lld)", t->category_count - kNPcategoriesShown,
             static_cast<long long>(all - shownRows));
    npLegendSwatch(x, y, kNPscaleOther, text, data);
    y -= kNPlegendLine;
  }
  return y;
}

// ---- The size entry --------------------------------------------------------------------------------------
float npLegendSize(const NPtable* t, float x, float y, NPdata* data) {
  const NPmapping& m = t->map[kNProleSize];
  char text[96], lo[32], hi[32];
  glColor4ubv(kNPlegendText);
  npLegendCut(t->columns[m.column].name, strlen(t->columns[m.column].name), 18, lo, sizeof lo);
  snprintf(text, sizeof text, "size: %s", lo);
  npOverlayText(x, y, kNPlegendTitlePx, kNPalignLeft, text, data);
  y -= 22.0f;
  npTableValueText(m.lo, m.scale, lo, sizeof lo);
  npTableValueText(m.hi, m.scale, hi, sizeof hi);
  // Two discs by area: the smallest and the largest value.
  auto disc = [](float cx, float cy, float r) {
    glColor4ubv(kNPlegendTick);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(cx, cy);
    for (int i = 0; i <= 24; i++) {
      float a = static_cast<float>(i) * 6.2831853f / 24.0f;
      glVertex2f(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    glEnd();
  };
  disc(x + 8.0f, y, 3.0f);
  glColor4ubv(kNPlegendText);
  npOverlayText(x + 18.0f, y - 4.0f, kNPlegendTextPx, kNPalignLeft, lo, data);
  disc(x + 100.0f, y, 10.0f);
  npOverlayText(x + 116.0f, y - 4.0f, kNPlegendTextPx, kNPalignLeft, hi, data);
  return y - 22.0f;
}

// ---- The row panel ---------------------------------------------------------------------------------------
float npLegendRowPanel(const NPtable* t, int64_t row, float x, float y, NPdata* data) {
  char text[128], value[64];
  glColor4ubv(kNPlegendText);
  snprintf(text, sizeof text, "row %lld", static_cast<long long>(row + 1));
  npOverlayText(x, y, kNPlegendTitlePx, kNPalignLeft, text, data);
  y -= kNPlegendLine + 2.0f;
  int lines = 0;
  for (int c = 0; c < t->column_count && lines < kNProwLinesMax; c++, lines++) {
    size_t n = 0;
    const char* s = npTableText(t, c, row, &n);
    char line[160];
    size_t nameLen = strlen(t->columns[c].name);
    npLegendCut(t->columns[c].name, nameLen, 12, value, sizeof value);
    snprintf(line, sizeof line, "%s: ", value);
    size_t room = kNProwTextMax > strlen(line) ? kNProwTextMax - strlen(line) : 4;
    npLegendCut(s, n, room, value, sizeof value);
    for (char* p = value; *p; p++)
      if (*p == '\n' || *p == '\r' || *p == '\t') *p = ' ';
    strncat(line, value, sizeof line - strlen(line) - 1);
    npOverlayText(x, y, kNPlegendTextPx, kNPalignLeft, line, data);
    y -= kNPlegendLine;
  }
  if (t->column_count > kNProwLinesMax) {
    snprintf(text, sizeof text, "(%d more: console 'row')", t->column_count - kNProwLinesMax);
    npOverlayText(x, y, kNPlegendTextPx, kNPalignLeft, text, data);
    y -= kNPlegendLine;
  }
  return y;
}

// A picked tree group: its key, its count and each number column's min / mean / max, one line each.
float npLegendGroupPanel(const NPtable* t, int group, float x, float y, NPdata* data) {
  char lines[2048], value[64];
  npTreeGroupLines(t, group, lines, sizeof lines);
  glColor4ubv(kNPlegendText);
  char label[96];
  npTreeGroupLabel(t, group, label, sizeof label);
  npLegendCut(label, strlen(label), 24, value, sizeof value);
  npOverlayText(x, y, kNPlegendTitlePx, kNPalignLeft, value, data);
  y -= kNPlegendLine + 2.0f;
  int shown = 0;
  for (char* line = lines; *line && shown < kNProwLinesMax;) {
    char* end = strchr(line, '\n');
    size_t n = end ? static_cast<size_t>(end - line) : strlen(line);
    npLegendCut(line, n, kNProwTextMax, value, sizeof value);
    npOverlayText(x, y, kNPlegendTextPx, kNPalignLeft, value, data);
    y -= kNPlegendLine;
    shown++;
    line += n + (end ? 1 : 0);
  }
  return y;
}

}  // namespace

NPtable* npLegendTable(NPdata* data) {
  data = npData(data);
  NPtable* t = npTableOfNode(data->node.current_node, data);
  if (!t) t = npTableActive(data);
  return npTableHasGlyphs(t, data) ? t : nullptr;   // its glyphs deleted: no legend, no axes
}

int npLegendWidth(NPdata* data) {
  data = npData(data);
  NPsceneGuard hold(data, false);
  NPtable* t = npLegendTable(data);
  if (!t) return 0;
  if (npLegendShows(t, data) || npLegendRow(t, data) >= 0 || npLegendGroup(t, data) >= 0)
    return kNPlegendPanel + kNPlegendMargin;
  return 0;
}

void npLegendDraw(NPdata* data) {
  data = npData(data);
  if (data->win.pick_pass || data->win.width <= 0 || data->win.height <= 0) return;
  NPtable* t = npLegendTable(data);
  if (!t) return;
  const NPnode* current = data->node.current_node;
  if (t->load_current && (!current || current->id != t->load_current)) t->load_current = 0;   // picked since
  bool legend = npLegendShows(t, data);
  int64_t row = npLegendRow(t, data);
  int group = row < 0 ? npLegendGroup(t, data) : -1;
  if (!legend && row < 0 && group < 0) return;
  float w = static_cast<float>(data->win.width), h = static_cast<float>(data->win.height);
  float x0 = w - kNPlegendMargin - kNPlegendPanel, x = x0 + 10.0f;
  float top = h - kNPlegendTop;
  float barHeight = std::clamp(0.33f * h, kNPlegendBarMin, kNPlegendBarMax);
  npOverlayBegin(data);
  // The panel's height: the parts below one another.
  const NPmapping& cm = t->map[kNProleColor];
  bool bar = legend && cm.column >= 0 && cm.scale != kNPscaleCategory;
  bool cats = legend && cm.column >= 0 && cm.scale == kNPscaleCategory;
  bool size = legend && npLegendSizeMapped(t);
  float need = 12.0f;
  if (legend && cm.column >= 0) need += 26.0f;
  if (bar) need += barHeight + 14.0f + (t->color_missing ? kNPlegendLine : 0.0f);
  if (cats) {
    int lines = std::min(t->category_count, kNPcategoriesShown) + (t->category_count > kNPcategoriesShown) +
                (t->color_missing > 0);
    need += lines * kNPlegendLine + 4.0f;
  }
  if (size) need += 60.0f;
  if (row >= 0) need += (std::min(t->column_count, kNProwLinesMax) + 2) * kNPlegendLine + 10.0f;
  if (group >= 0) need += (std::min(t->column_count + 2, kNProwLinesMax) + 1) * kNPlegendLine + 12.0f;
  need = std::min(need, h - kNPlegendTop - kNPlegendMargin);
  npOverlayRect(x0, top - need, x0 + kNPlegendPanel, top, kNPlegendBack);
  float y = top - 20.0f;
  char text[96], name[64];
  if (legend && cm.column >= 0) {
    const char* col = t->columns[cm.column].name;
    npLegendCut(col, strlen(col), 20, name, sizeof name);
    snprintf(text, sizeof text, "%s%s", name, cm.scale == kNPscaleLog ? " (log)" : "");
    glColor4ubv(kNPlegendText);
    npOverlayText(x, y, kNPlegendTitlePx, kNPalignLeft, text, data);
    y -= 14.0f;
    if (bar) {
      y = npLegendBar(t, x, y - 6.0f, barHeight, data) - 20.0f;
    } else {
      y -= 8.0f;
      y = npLegendCategories(t, x, y, data);
    }
    if (t->color_missing) {
      snprintf(text, sizeof text, "no value (%lld)", static_cast<long long>(t->color_missing));
      npLegendSwatch(x, y, kNPscaleMissing, text, data);
      y -= kNPlegendLine;
    }
    y -= 8.0f;
  }
  if (size) y = npLegendSize(t, x, y - 4.0f, data);
  if (row >= 0) npLegendRowPanel(t, row, x, y - 6.0f, data);
  if (group >= 0) npLegendGroupPanel(t, group, x, y - 6.0f, data);
  npOverlayEnd();
}
