// Axes along the data's bounds.
#include "render/npaxes.h"
#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdio>
#include "core/npdata.h"
#include "node/npnode.h"
#include "render/nplegend.h"
#include "render/npoverlay.h"
#include "table/nptable.h"
#include "table/nptreescene.h"
#include "table/nptablemap.h"

namespace {

constexpr float kNPaxesTextPx = 13.0f;
constexpr float kNPaxesTick = 6.0f;               // tick length in pixels
constexpr int kNPaxesTicks = 6;                   // round values per axis at most
constexpr float kNPaxesShortest = 40.0f;          // pixels an axis must span on screen to be drawn
constexpr unsigned char kNPaxesLine[4] = {210, 210, 210, 220};
constexpr unsigned char kNPaxesText[4] = {230, 230, 230, 255};

struct NPscreenPoint {
  float x, y;
  bool ok;   // in front of the camera
};

struct NPaxesView {
  GLdouble model[16], proj[16];
  GLint viewport[4];
  NPfloatXYZ scale;   // the main grid's scale: root glyphs sit at scale * translate
};

NPscreenPoint npAxesProject(const NPaxesView& v, float x, float y, float z) {
  GLdouble sx = 0, sy = 0, sz = 0;
  GLint r = gluProject(v.scale.x * x, v.scale.y * y, v.scale.z * z, v.model, v.proj, v.viewport, &sx, &sy, &sz);
  return {static_cast<float>(sx), static_cast<float>(sy), r == GL_TRUE && sz > 0.0 && sz < 1.0};
}

}  // namespace

bool npAxesRange(const NPtable* t, int role, float* posLo, float* posHi, double* valueLo, double* valueHi) {
  if (!t || role < kNProleX || role > kNProleZ) return false;
  const NPmapping& m = t->map[role];
  if (m.column < 0 || m.column >= t->column_count) return false;
  if (m.as_is) {
    const NPcolumn& c = t->columns[m.column];
    if (!(c.lo <= c.hi)) return false;
    *posLo = c.lo;
    *posHi = c.hi;
    *valueLo = c.lo;
    *valueHi = c.hi;
    return true;
  }
  *valueLo = m.lo;
  *valueHi = m.hi;
  *posLo = m.hi > m.lo ? m.out_lo : 0.0f;   // a constant column sits at 0
  *posHi = m.hi > m.lo ? m.out_hi : 0.0f;
  return true;
}

void npAxesDraw(NPdata* data) {
  data = npData(data);
  if (!data->win.pick_pass) data->win.axes_name_count = 0;
  if (data->win.pick_pass || data->table.axes_hidden || data->win.width <= 0) return;
  NPtable* t = npLegendTable(data);
  if (!t || t->placed <= 0) return;
  // Roots a tree lays out in a square on the grid stand at no coordinate: axes would mislabel them.
  if (t->tree && !t->tree->centroids) return;
  NPnode* cam = data->node.current_cam;
  NPcamera* c = cam && cam->type == kNPnodeCamera ? static_cast<NPcamera*>(cam->data) : nullptr;
  if (!c) return;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  double vlo[3] = {0, 0, 0}, vhi[3] = {0, 0, 0};
  bool has[3];
  for (int a = 0; a < 3; a++) has[a] = npAxesRange(t, a, &lo[a], &hi[a], &vlo[a], &vhi[a]);
  if (!has[0] && !has[1]) return;
  NPaxesView v;
  for (int i = 0; i < 16; i++) v.model[i] = c->view_matrix[i];
  glGetDoublev(GL_PROJECTION_MATRIX, v.proj);
  glGetIntegerv(GL_VIEWPORT, v.viewport);
  v.scale = data->node.grid ? data->node.grid->scale : NPfloatXYZ{1.0f, 1.0f, 1.0f};
  npOverlayBegin(data);
  glLineWidth(1.0f);
  char text[64];
  for (int a = 0; a < 3; a++) {
    if (!has[a] || (a == 2 && hi[2] <= lo[2])) continue;
    // The axis runs from the corner at the lowest values along its own direction.
    float p0[3] = {lo[0], lo[1], lo[2]}, p1[3] = {lo[0], lo[1], lo[2]};
    p1[a] = hi[a];
    NPscreenPoint s0 = npAxesProject(v, p0[0], p0[1], p0[2]);
    NPscreenPoint s1 = npAxesProject(v, p1[0], p1[1], p1[2]);
    if (!s0.ok || !s1.ok) continue;
    // Ticks point away from the data: perpendicular to the axis on screen. An axis seen end-on
    // (z from above) is left out.
    float dx = s1.x - s0.x, dy = s1.y - s0.y, len = std::sqrt(dx * dx + dy * dy);
    if (len < kNPaxesShortest) continue;
    npOverlayLine(s0.x, s0.y, s1.x, s1.y, kNPaxesLine);
    float nx = dy / len, ny = -dx / len;   // right of the axis direction
    if (a == 1) nx = -nx, ny = -ny;        // the y axis's ticks point left
    const NPmapping& m = t->map[a];
    int geo = t->geo && m.as_is && a < 2 ? a + 1 : 0;
    double ticks[kNPticksMax], step = 0;
    int n = npTableTicksFor(m, vlo[a], vhi[a], kNPaxesTicks, ticks, &step);
    float lastX = -1e9f, lastY = -1e9f;
    for (int i = 0; i < n; i++) {
      double f = vhi[a] > vlo[a] ? (ticks[i] - vlo[a]) / (vhi[a] - vlo[a]) : 0.0;
      float q[3] = {p0[0], p0[1], p0[2]};
      q[a] = lo[a] + static_cast<float>(f) * (hi[a] - lo[a]);
      NPscreenPoint s = npAxesProject(v, q[0], q[1], q[2]);
      if (!s.ok) continue;
      npOverlayLine(s.x, s.y, s.x + nx * kNPaxesTick, s.y + ny * kNPaxesTick, kNPaxesLine);
      npTableTickText(ticks[i], step, m.scale, geo, text, sizeof text);
      float tw = npOverlayTextWidth(kNPaxesTextPx, text, data);
      // Labels that would overlap the previous one are left out.
      if (std::fabs(s.x - lastX) < tw + 6.0f && std::fabs(s.y - lastY) < kNPaxesTextPx + 2.0f) continue;
      lastX = s.x;
      lastY = s.y;
      float lx = s.x + nx * (kNPaxesTick + 4.0f), ly = s.y + ny * (kNPaxesTick + 4.0f);
      int align = nx > 0.5f ? kNPalignLeft : nx < -0.5f ? kNPalignRight : kNPalignCentre;
      if (ny < -0.5f) ly -= kNPaxesTextPx;
      else if (std::fabs(ny) <= 0.5f) ly -= 0.35f * kNPaxesTextPx;
      glColor4ubv(kNPaxesText);
      npOverlayText(lx, ly, kNPaxesTextPx, align, text, data);
    }
    // The column's name past the axis's end.
    const char* name = t->columns[m.column].name;
    snprintf(text, sizeof text, "%.40s%s", name, m.scale == kNPscaleLog ? " (log)" : "");
    float ex = s1.x + dx / len * 10.0f, ey = s1.y + dy / len * 10.0f;
    int align = dx < 0.0f ? kNPalignRight : kNPalignLeft;
    float tw = npOverlayTextWidth(kNPaxesTextPx + 1.0f, text, data);
    float w = static_cast<float>(data->win.width), h = static_cast<float>(data->win.height);
    if ((align == kNPalignLeft && ex + tw > w - 4.0f) || ey + kNPaxesTextPx > h - 4.0f) {
      // Past the window's edge: above the axis's end instead, inside the window.
      ex = std::fmin(s1.x, w - 4.0f);
      ey = std::fmin(s1.y + 10.0f, h - kNPaxesTextPx - 4.0f);
      align = kNPalignRight;
      if (ex - tw < 4.0f) ex = tw + 4.0f;
    }
    glColor4ubv(kNPaxesText);
    npOverlayText(ex, ey - 4.0f, kNPaxesTextPx + 1.0f, align, text, data);
    // Its box, which the labels of the glyphs keep clear of (the descenders and a little margin).
    float* box = data->win.axes_names[data->win.axes_name_count++];
    box[0] = align == kNPalignLeft ? ex : ex - tw;
    box[1] = ey - 4.0f - 0.3f * kNPaxesTextPx;
    box[2] = align == kNPalignLeft ? ex + tw : ex;
    box[3] = ey - 4.0f + kNPaxesTextPx + 2.0f;
  }
  npOverlayEnd();
}
