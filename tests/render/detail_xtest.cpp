// Detail by screen size under the X server: a field of about a thousand glyphs of every built-in
// shape, near (large), far (a pixel or two) and across the edges of the view, drawn with detail by
// screen size and at full detail. The two images may differ only at glyph edges, by a pixel or so;
// the pick pass reads the id that a full-detail pick pass reads, at every glyph's centre and at
// pixels all over the window; the full-detail setting draws every glyph at full detail.
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "media/npscreenshot.h"
#include "render/npdetail.h"
#include "render/npdraw.h"
#include "render/npframe.h"
#include "render/npgeometry.h"
#include "types/npmat.h"

namespace {

constexpr int kW = 480, kH = 320;

// Seeded pseudo-random numbers in [0, 1).
struct Rand {
  uint32_t s = 2024;
  float operator()() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / 16777216.0f;
  }
};

// The camera looks down the field at a slant, so that depth, and with it glyph size, varies a lot.
void Camera(NPdata* data) {
  NPnode* cam = data->node.current_cam;
  cam->translate = {0, -260, 90};
  cam->rotate = {70, 0, 0};
  cam->rotate_rate = {0, 0, 0};
  cam->proximity = {0, 0, 0};
  cam->rotate_vec = npCameraViewDir(cam->rotate);
}

const int kShapes[] = {kNPgeoSphere, kNPgeoSphere, kNPgeoSphere, kNPgeoPin, kNPgeoTorus, kNPgeoCube, kNPgeoCone,
                       kNPgeoCylinder, kNPgeoIcosa, kNPgeoDodeca, kNPgeoWireSphere, kNPgeoOcta};

// About a thousand root glyphs: a field from just in front of the camera to far away, wider than
// the view so that many cross its edges, some with children on their surfaces.
std::vector<NPnode*> Field(NPdata* data) {
  Rand rnd;
  std::vector<NPnode*> all;
  NPsceneGuard hold(data);
  for (int i = 0; i < 900; i++) {
    NPnode* g = npNodeNew(kNPnodeGlyph, data->node.grid, data);
    float depth = rnd();
    g->translate = {(rnd() - 0.5f) * (60.0f + 900.0f * depth), -200.0f + 1400.0f * depth * depth, 40.0f * rnd()};
    g->np_geometry_id = kShapes[i % 12];
    g->np_topo_id = g->np_geometry_id == kNPgeoPin ? kNPtopoPin : kNPtopoSphere;
    float s = 0.5f + 3.0f * rnd();
    g->scale = {s, s, s};
    g->rotate = {90.0f * rnd(), 360.0f * rnd(), 0.0f};
    g->color = {(uint8_t)(60 + 195 * rnd()), (uint8_t)(60 + 195 * rnd()), (uint8_t)(60 + 195 * rnd()), 255};
    all.push_back(g);
    if (i % 9 == 0) {
      NPnode* k = npNodeNew(kNPnodeGlyph, g, data);
      k->np_geometry_id = kNPgeoSphere;
      k->np_topo_id = kNPtopoSphere;
      k->translate = {360.0f * rnd(), 180.0f * rnd() - 90.0f, 0};
      k->color = {250, 250, 60, 255};
      all.push_back(k);
    }
  }
  return all;
}

std::vector<unsigned char> Frame(NPdata* data, bool full, bool pick = false) {
  data->win.detail.full_detail = full;
  data->win.pick_pass = pick ? 1 : 0;
  {
    NPsceneGuard guard(data);
    npCameraView(data);
  }
  glFinish();
  data->win.pick_pass = 0;
  data->win.detail.full_detail = false;
  std::vector<unsigned char> px(static_cast<size_t>(kW) * kH * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  return px;
}

int Diff(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int i) {
  int d = 0;
  for (int c = 0; c < 3; c++) d = std::max(d, std::abs(a[3 * i + c] - b[3 * i + c]));
  return d;
}

// Window position of a root glyph's bounds centre and their radius in pixels, with the frame
// matrices of the last scene draw; false when it is behind the camera.
bool Projected(NPdata* data, NPnode* n, float* x, float* y, float* r) {
  NPwindowData& w = data->win;
  NPmat4 m;
  npMatIdentity(&m);
  npPlaceRoot(&m, n, data->node.grid);
  npMatScale(&m, n->scale.x, n->scale.y, n->scale.z);
  float cz, rad, outline;
  if (!npDetailBounds(n->np_geometry_id, n->np_topo_id, n->ratio, &cz, &rad, &outline)) return false;
  NPfloatXYZ c = npMatPoint(m, {0, 0, cz});
  const float* v = w.view.m;
  float depth = -(v[2] * c.x + v[6] * c.y + v[10] * c.z + v[14]);
  NPmat4 id;
  npMatIdentity(&id);
  NPfloatXYZ win;
  if (depth <= 0 || !npProjectPoint(&win, c, id, data)) return false;
  *x = win.x;
  *y = win.y;
  *r = rad * n->scale.x * w.projection.m[5] * 0.5f * kH / depth;
  return true;
}

int IdAt(const std::vector<unsigned char>& im, int x, int y) {
  const unsigned char* p = &im[3 * (static_cast<size_t>(y) * kW + x)];
  return p[0] * 65536 + p[1] * 256 + p[2];
}

// Runs body in a window whose camera looks down the field, with the pick mode given.
std::string InWindow(int pick_mode, const std::function<std::string(NPdata*)>& body) {
  return npTestRunInWindow(kW, kH, "detail_xtest", [&](NPdata* data) {
    data->mouse.pick_mode = pick_mode;
    Camera(data);
    return body(data);
  });
}

TEST(Detail, ImageChangesOnlyAtGlyphEdges) {
  std::string r = InWindow(1, [](NPdata* data) {
    Field(data);
    Frame(data, false);
    std::vector<unsigned char> full = Frame(data, true);
    std::vector<unsigned char> detail = Frame(data, false);
    const NPdetailState& d = data->win.detail;
    std::string err;
    // The field really exercises every level, points and skipped glyphs.
    for (int level : {1, 2, 3, kNPdetailPoint, kNPdetailSkip})
      if (d.drawn[level] == 0) err += "no glyph at level " + std::to_string(level) + "; ";
    // Where an image has a step in colour between neighbours.
    auto step = [](const std::vector<unsigned char>& im, int i, int j) {
      int s = 0;
      for (int c = 0; c < 3; c++) s = std::max(s, std::abs(im[3 * i + c] - im[3 * j + c]));
      return s > 24;
    };
    std::vector<char> edges(static_cast<size_t>(kW) * kH, 0);
    for (int y = 1; y < kH; y++)
      for (int x = 1; x < kW; x++) {
        int i = y * kW + x;
        for (const auto* im : {&full, &detail})
          if (step(*im, i, i - 1) || step(*im, i, i - kW)) edges[i] = 1;
      }
    // Within two pixels of an edge of either image.
    auto edge = [&](int x, int y) {
      for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
          int a = x + dx, b = y + dy;
          if (a < 1 || b < 1 || a >= kW || b >= kH || edges[b * kW + a]) return true;
        }
      return false;
    };
    // Glyph outlines move by a pixel or so: few pixels change between glyph and background.
    int covered = 0, flipped = 0;
    auto lit = [](const std::vector<unsigned char>& im, int i) { return im[3 * i] + im[3 * i + 1] + im[3 * i + 2] > 30; };
    for (int i = 0; i < kW * kH; i++) {
      covered += lit(full, i);
      flipped += lit(full, i) != lit(detail, i);
    }
    if (flipped * 20 > covered)
      err += std::to_string(flipped) + " of " + std::to_string(covered) + " covered pixels changed coverage; ";
    // Away from the edges only shading may differ, and only a little.
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        int dv = Diff(full, detail, y * kW + x);
        if (dv > worst && !edge(x, y)) {
          worst = dv;
          wx = x;
          wy = y;
        }
      }
    if (worst > 40)
      err += "away from the edges a pixel differs by " + std::to_string(worst) + " at (" + std::to_string(wx) + ", " +
             std::to_string(wy) + "); ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Detail, FullDetailSettingDrawsEveryGlyphInFull) {
  std::string r = InWindow(1, [](NPdata* data) {
    size_t glyphs = Field(data).size();
    std::string err;
    data->win.detail.full_detail = true;
    for (int i = 0; i < 2; i++) {
      NPsceneGuard guard(data);
      npCameraView(data);
    }
    glFinish();
    const NPdetailState& d = data->win.detail;
    // Every glyph went to GL as its full shape, the ones outside the view included; the grids too.
    if (d.drawn[0] < static_cast<int>(glyphs)) err += "only " + std::to_string(d.drawn[0]) + " drawn in full; ";
    for (int level = 1; level <= kNPdetailSkip; level++)
      if (d.drawn[level]) err += std::to_string(d.drawn[level]) + " glyphs at level " + std::to_string(level) + "; ";
    // A screenshot draws its frame the same way.
    std::string shots = npTestTempDir("detail_shot") + "/";
    snprintf(data->file.dataset_dir, sizeof data->file.dataset_dir, "%s", shots.c_str());
    data->win.screenshot = 1;
    {
      NPsceneGuard guard(data);
      npScreenGrab(data);
    }
    if (d.drawn[0] < static_cast<int>(glyphs) || d.drawn[kNPdetailPoint] || d.drawn[kNPdetailSkip])
      err += "the screenshot was not drawn in full; ";
    // The same frame once the setting is off again.
    data->win.detail.full_detail = false;
    {
      NPsceneGuard guard(data);
      npCameraView(data);
    }
    if (d.drawn[kNPdetailSkip] == 0 || d.drawn[kNPdetailPoint] == 0) err += "detail by screen size did not come back; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

// One frame as the display callback runs it: the frame's update, then the draw, both in the frame
// loop's own sections (which do not count as changes of the scene).
void LoopFrame(NPdata* data) {
  npFrameUpdate(data);
  NPsceneGuard guard(data, false);
  npCameraView(data);
  glFinish();
}

// True when, within `frames` loop frames, some pixel of the window has the colour `is` looks for.
bool ShowsWithin(NPdata* data, int frames, const std::function<bool(const unsigned char*)>& is) {
  std::vector<unsigned char> px(static_cast<size_t>(kW) * kH * 4);
  for (int i = 0; i < frames; i++) {
    LoopFrame(data);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (size_t k = 0; k < px.size(); k += 4)
      if (is(&px[k])) return true;
  }
  return false;
}

TEST(Detail, TreesOutsideTheViewAreSkippedUntilTheyMoveOrChange) {
  std::string r = npTestRunInWindow(kW, kH, "detail_xtest", [](NPdata* data) {
    data->mouse.pick_mode = 1;
    data->console.hud_level = 0;  // nothing but the scene in the window
    npTestLookDown(data, 300);
    // A sphere root at x with a sphere child reaching 124 from it: out of the view on either side.
    auto tree = [data](float x, NPubyteRGBA color) {
      NPsceneGuard hold(data);
      NPnode* root = npNodeNew(kNPnodeGlyph, data->node.grid, data);
      root->translate = {x, 0, 0};
      root->np_topo_id = kNPtopoSphere;
      root->np_geometry_id = kNPgeoSphere;
      root->scale = {4, 4, 4};
      NPnode* child = npNodeNew(kNPnodeGlyph, root, data);
      child->np_topo_id = kNPtopoSphere;
      child->np_geometry_id = kNPgeoSphere;
      child->translate = {0, 0, 0};
      child->scale = {60, 60, 60};
      child->color = color;
      return child;
    };
    NPnode* child = tree(-400, {0, 255, 0, 255});
    NPnode* quiet = tree(400, {255, 255, 0, 255});  // for a change nothing reports
    std::string err;
    for (int i = 0; i < 3; i++) LoopFrame(data);
    // Measured once, then skipped: the child's world position is no longer refreshed.
    child->world = {12345, 0, 0};
    LoopFrame(data);
    if (child->world.x != 12345) err += "tree out of view was drawn; ";
    // A change through the scene lock: the tree is drawn again at once.
    {
      NPsceneGuard hold(data);
      child->translate.z = 0.5f;
    }
    LoopFrame(data);
    if (child->world.x == 12345) err += "changed tree stayed skipped; ";
    // Growing every frame, the child reaches into the view although its root stays outside: a
    // moving tree is never skipped.
    child->world = {12345, 0, 0};
    for (int i = 0; i < 3; i++) LoopFrame(data);
    if (child->world.x != 12345) err += "still tree drawn; ";
    {
      NPsceneGuard hold(data);
      child->scale_rate = {0.05f, 0.05f, 0.05f};
    }
    auto green = [](const unsigned char* p) { return p[1] > 100 && p[0] < 60 && p[2] < 60; };
    if (!ShowsWithin(data, 60, green)) err += "growing child never came into the view; ";
    // A change made without the lock, which neither the update nor the drawing hears of: the skipped
    // tree is drawn again after a round of skipped frames, and the grown child shows.
    quiet->scale = {400, 400, 400};
    auto yellow = [](const unsigned char* p) { return p[0] > 100 && p[1] > 100 && p[2] < 60; };
    if (!ShowsWithin(data, kNPdetailTreeSkipsMax + 10, yellow)) err += "a tree changed without the lock stayed skipped; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Detail, PickReadsWhatAFullDetailPickReads) {
  std::string r = InWindow(3, [](NPdata* data) {
    std::vector<NPnode*> all = Field(data);
    Frame(data, false);
    // The reference: a whole pick pass at full detail holds the id a pick reads at every pixel.
    std::vector<unsigned char> ref = Frame(data, true, true);
    std::string err;
    int near = 0, far = 0, edge = 0, checked = 0;
    auto check = [&](int x, int y, const char* what) {
      if (x < 0 || y < 0 || x >= kW || y >= kH) return;
      int want = IdAt(ref, x, y);
      int got;
      {
        NPsceneGuard guard(data);
        got = npPickRender(x, y, data);
      }
      checked++;
      if (got != want && err.size() < 400)
        err += std::string(what) + " at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
               " instead of " + std::to_string(want) + "; ";
    };
    for (NPnode* n : all) {
      float x, y, rad;
      if (n->parent != data->node.grid || !Projected(data, n, &x, &y, &rad) || rad <= 1.0f) continue;
      bool across = x < rad || y < rad || x > kW - rad || y > kH - rad;
      if (across && x > -rad && y > -rad && x < kW + rad && y < kH + rad) {
        edge++;
        check(std::clamp(static_cast<int>(x), 0, kW - 1), std::clamp(static_cast<int>(y), 0, kH - 1), "edge glyph");
      } else if (!across) {
        (rad > 20.0f ? near : far) += rad > 20.0f || rad < 3.0f;
        check(static_cast<int>(x), static_cast<int>(y), "glyph");
      }
    }
    for (int y = 3; y < kH; y += 16)
      for (int x = 5; x < kW; x += 16) check(x, y, "pixel");
    if (near < 3 || far < 20 || edge < 10)
      err += "field too plain: " + std::to_string(near) + " near, " + std::to_string(far) + " far, " +
             std::to_string(edge) + " edge glyphs; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

}  // namespace
