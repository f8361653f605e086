// Fitting the view to the data.
// Contents: the walk that places every node as the drawing does; the distance for the camera's
// view; moving the camera.
#include "render/npfit.h"
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npcamera.h"
#include "render/npframe.h"
#include "render/npgeometry.h"
#include "render/nplegend.h"
#include "render/nphud.h"
#include "types/npmat.h"
#include "node/nptopo.h"

namespace {

// A node's place in the world: the point it is drawn at and the radius of its shape there.
struct NPfitPoint {
  NPfloatXYZ p;
  float r;
};

// Radius of a unit shape drawn with frame m: the longest of its three axes.
float npFrameRadius(const NPmat4& m) {
  float r = 0.0f;
  for (int c = 0; c < 3; c++) {
    const float* a = m.m + 4 * c;
    r = std::fmax(r, std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]));
  }
  return r;
}

void npFitAdd(std::vector<NPfitPoint>& out, const NPnode* n, const NPmat4& m) {
  float r = npFrameRadius(m);
  out.push_back({npMatPoint(m, {0.0f, 0.0f, 0.0f}), r});
  // A pin reaches up to its head, a rod to its top.
  bool pin = n->np_topo_id == kNPtopoPin && (n->np_geometry_id == kNPgeoPin || n->np_geometry_id == kNPgeoWirePin);
  if (pin || npTopoIsRod(n->np_topo_id)) out.push_back({npMatPoint(m, npAnchorPoint(n->np_topo_id)), r});
}

// Collects the drawn nodes of the data roots, each placed as npDrawRootGlyph and the subtree walk
// place them; with `selected` only the selected glyphs (or `only`, when not null).
void npFitCollect(bool selected, const NPnode* only, std::vector<NPfitPoint>& out, NPdata* data) {
  NPnodeData& nd = data->node;
  const NPnode* grid = nd.grid;
  struct Item {
    NPnode* node;
    NPnode* parent;
    NPmat4 model;   // the parent's frame for a child, unused for a root
  };
  std::vector<Item> stack;
  auto take = [&](const NPnode* n) {
    if (n->hide || n->type == kNPnodeLink) return false;
    if (only) return n == only;
    return !selected || n->selected;
  };
  for (int i = kNPfixedRoots; i < nd.root_count; i++) {
    NPnode* n = nd.root[i];
    if (!n) continue;
    NPmat4 m;
    npMatIdentity(&m);
    npPlaceRoot(&m, n, grid ? grid : n);
    if (!npTopoIsRod(n->np_topo_id)) npMatScale(&m, n->scale.x, n->scale.y, n->scale.z);
    if (take(n)) npFitAdd(out, n, m);
    for (int k = n->child_count - 1; k >= 0; k--)
      if (n->child[k]) stack.push_back({n->child[k], n, m});
    while (!stack.empty()) {
      Item it = stack.back();
      stack.pop_back();
      NPnode* c = it.node;
      if (c->type == kNPnodeLink) continue;
      NPmat4 cm = it.model;
      npPlaceChild(&cm, c, it.parent);
      if (take(c)) npFitAdd(out, c, cm);
      for (int k = c->child_count - 1; k >= 0; k--)
        if (c->child[k]) stack.push_back({c->child[k], c, cm});
    }
  }
}

NPfloatXYZ npCross(NPfloatXYZ a, NPfloatXYZ b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float npDot(NPfloatXYZ a, NPfloatXYZ b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

NPfitSpan npFitWindowSpan(NPdata* data) {
  data = npData(data);
  NPfitSpan f{-1.0f, 1.0f, -1.0f, 1.0f};
  float w = static_cast<float>(data->win.width), h = static_cast<float>(data->win.height);
  if (w <= 0.0f || h <= 0.0f) return f;
  float column = 0.0f, bottom = 0.0f;
  npHudColumnArea(&column, &bottom, data);
  f.left = -1.0f + 2.0f * (column + kNPfitMarginPixels) / w;
  // The legend's panel is measured now too: a fit right after a load comes before the frame that
  // draws the legend and records its width.
  float reserve = static_cast<float>(std::max(data->win.fit_reserve_right, npLegendWidth(data)));
  f.right = 1.0f - 2.0f * (reserve + kNPfitMarginPixels) / w;
  f.bottom = -1.0f + 2.0f * kNPfitMarginPixels / h;
  f.top = -f.bottom;
  // A window too narrow for the reserves still shows the data, in its middle third.
  if (f.right - f.left < 2.0f / 3.0f) {
    f.left = -1.0f / 3.0f;
    f.right = 1.0f / 3.0f;
  }
  if (f.top - f.bottom < 2.0f / 3.0f) {
    f.bottom = -1.0f / 3.0f;
    f.top = 1.0f / 3.0f;
  }
  return f;
}

bool npFitCompute(int what, NPfitView* view, NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  if (!cam || cam->type != kNPnodeCamera || !cam->data || !view) return false;
  const auto* c = static_cast<const NPcamera*>(cam->data);
  std::vector<NPfitPoint> pts;
  try {
    bool selection = what == kNPfitSelection;
    const NPnode* only = nullptr;
    if (selection) {
      bool any = false;
      for (int i = 0; i < data->node.sel_count && !any; i++) any = data->node.sel[i] && data->node.sel[i]->selected;
      if (!any) only = data->node.current_node;
      if (!any && !only) return false;
    }
    npFitCollect(selection, only, pts, data);
  } catch (const std::bad_alloc&) {
    npPostErr(4716, "npFitCompute");
    return false;
  }
  if (pts.empty()) return false;
  NPfloatXYZ lo = pts[0].p, hi = pts[0].p;
  for (const NPfitPoint& q : pts) {
    lo = {std::fmin(lo.x, q.p.x - q.r), std::fmin(lo.y, q.p.y - q.r), std::fmin(lo.z, q.p.z - q.r)};
    hi = {std::fmax(hi.x, q.p.x + q.r), std::fmax(hi.y, q.p.y + q.r), std::fmax(hi.z, q.p.z + q.r)};
  }
  NPfloatXYZ centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  // The camera's own axes: forward along its heading and tilt, right level, up across both.
  NPfloatXYZS dir = npCameraViewDir(cam->rotate);
  NPfloatXYZ fwd = {dir.x, dir.y, dir.z};
  NPfloatXYZ right = npCross(fwd, {0.0f, 0.0f, 1.0f});
  float rl = std::sqrt(npDot(right, right));
  if (rl < 1e-6f) {
    float h = cam->rotate.y / 57.29578f;   // looking straight down or up: the heading gives right
    right = {std::cos(h), -std::sin(h), 0.0f};
  } else {
    right = {right.x / rl, right.y / rl, right.z / rl};
  }
  NPfloatXYZ up = npCross(right, fwd);
  float tanV = std::tan(c->fov * 0.5f / 57.29578f);
  float aspect = c->aspect_ratio > 0.0f ? c->aspect_ratio : 1.7777778f;
  float tanH = tanV * aspect;
  if (!(tanV > 0.0f)) return false;
  // Only the part of the window that nothing covers counts: right of the HUD item column, left of
  // the strip reserved at the right edge (a legend), inside a margin for tick labels along the
  // data's bounds. The view centre (the orbit target) moves aside so that the data's centre lands in
  // the middle of that part.
  NPfitSpan span = npFitWindowSpan(data);
  float ax = span.left * tanH, bx = span.right * tanH, ay = span.bottom * tanV, by = span.top * tanV;
  float mx = 0.5f * (ax + bx), hx = 0.5f * (bx - ax), my = 0.5f * (ay + by), hy = 0.5f * (by - ay);
  // Each point with its radius must lie inside that part of the view at distance d from the
  // centre: with x, y, z its offsets from the data's centre along the camera's axes (z the depth
  // beyond it) and the centre seen at (mx d, my d), ax (d + z) <= x + mx d - r and
  // x + mx d + r <= bx (d + z); the same for y.
  float d = 0.0f, reach = 0.0f;
  for (const NPfitPoint& q : pts) {
    NPfloatXYZ v = {q.p.x - centre.x, q.p.y - centre.y, q.p.z - centre.z};
    float x = npDot(v, right), y = npDot(v, up), z = npDot(v, fwd);
    d = std::fmax(d, std::fmax((x + q.r - bx * z) / hx, (ax * z - x + q.r) / hx));
    d = std::fmax(d, std::fmax((y + q.r - by * z) / hy, (ay * z - y + q.r) / hy));
    d = std::fmax(d, q.r - z);
    reach = std::fmax(reach, std::sqrt(npDot(v, v)) + q.r);
  }
  d *= 1.02f;   // a small margin besides the pixels kept free above
  if (!(d > 1e-4f)) d = 1e-4f;
  NPfloatXYZ target = {centre.x - (right.x * mx + up.x * my) * d, centre.y - (right.y * mx + up.y * my) * d,
                       centre.z - (right.z * mx + up.z * my) * d};
  view->centre = target;
  view->data_centre = centre;
  view->distance = d;
  view->eye = {target.x - fwd.x * d, target.y - fwd.y * d, target.z - fwd.z * d};
  view->clip_near = std::fmin(0.2f, std::fmax(d * 0.01f, 1e-4f));
  view->clip_far = std::fmax(2000.0f, (d + reach) * 2.0f);
  view->points = static_cast<int>(pts.size());
  return true;
}

void npFitThreeQuarter(NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  if (!cam || cam->type != kNPnodeCamera) return;
  if (cam->rotate.x != 0.0f || cam->rotate.y != 0.0f || cam->rotate.z != 0.0f) return;
  if (cam->rotate_rate.x != 0.0f || cam->rotate_rate.y != 0.0f) return;
  cam->rotate = {kNPfitTilt, kNPfitHeading, 0.0f};
  cam->rotate_vec = npCameraViewDir(cam->rotate);
}

bool npFitView(int what, bool jump, NPdata* data) {
  data = npData(data);
  NPfitView v{};
  if (!npFitCompute(what, &v, data)) {
    npPostMsg("nothing to frame", kNPmsgInfo, data);
    return false;
  }
  NPnode* cam = data->node.current_cam;
  auto* c = static_cast<NPcamera*>(cam->data);
  NPcameraState& cs = data->win.cam;
  cs.orbit_target = v.centre;
  cs.orbit_fixed = true;
  cs.orbit_smooth = true;
  cam->proximity.x = v.distance;
  if (jump) cam->translate = v.eye;
  c->clip_near = v.clip_near;
  c->clip_far = v.clip_far;
  npFrameProjection(data);
  npPostMsgF(kNPmsgInfo, data, "%s: %.6g, %.6g, %.6g  distance: %.6g", what == kNPfitSelection ? "View selection" : "View all",
             v.data_centre.x, v.data_centre.y, v.data_centre.z, v.distance);
  return true;
}
