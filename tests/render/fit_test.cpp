// Fitting the view: every drawn data root (Home) or the selection (Shift+Home) ends up inside the
// camera's view for any heading and tilt, the fit is tight, the camera keeps its angles and glides,
// the orbit target stays on the fitted centre until a node is made current; and the camera view a
// node table gives is kept when its load makes a glyph current. No GL context.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
#include "data/data_fixture.h"
#include "interact/npkey.h"
#include "node/npcamera.h"
#include "render/npfit.h"
#include "render/npframe.h"
#include "types/npmat.h"
#include "render/nptag.h"

namespace {

class Fit : public DataTest {
 protected:
  NPnode* cam = nullptr;
  std::vector<NPnode*> roots;
  void SetUp() override {
    DataTest::SetUp();
    cam = d->node.camera;
    d->start.commands_accepted = true;
    NPsceneGuard hold(d);
    // Roots spread over a wide box, one of them high up, each with a child on its surface.
    const NPfloatXYZ at[] = {{-120, -40, 0}, {150, 30, 0}, {10, 90, 0}, {-30, -95, 60}, {40, 5, -20}};
    for (NPfloatXYZ p : at) {
      NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
      n->translate = p;
      n->scale = {2, 2, 2};
      npNodeNew(kNPnodeGlyph, n, d);
      roots.push_back(n);
    }
  }
  // Window position of a world point through the camera at eye with the fitted clip planes.
  NPfloatXYZ Project(const NPfitView& v, NPfloatXYZ p) {
    const auto* c = static_cast<const NPcamera*>(cam->data);
    NPfloatXYZS dir = npCameraViewDir(cam->rotate);
    NPmat4 mv, pr;
    // Straight down or up the program's look-at keeps the heading up the window (its 1e-8 nudge is
    // lost in floats here, so say it).
    float h = cam->rotate.y / 57.29578f;
    NPfloatXYZ up = std::fabs(dir.z) > 0.999f ? NPfloatXYZ{std::sin(h), std::cos(h), 0} : NPfloatXYZ{0, 0, 1};
    npMatLookAt(&mv, v.eye, {v.eye.x + dir.x, v.eye.y + dir.y, v.eye.z + dir.z}, up);
    npMatPerspective(&pr, c->fov, c->aspect_ratio, v.clip_near, v.clip_far);
    int viewport[4] = {0, 0, 1280, 720};
    NPfloatXYZ w{};
    EXPECT_TRUE(npMatProject(&w, p, mv, pr, viewport));
    return w;
  }
};

TEST_F(Fit, EveryRootInsideTheViewForAnyHeadingAndTilt) {
  static_cast<NPcamera*>(cam->data)->aspect_ratio = 1280.0f / 720.0f;
  const NPfloatXYZ angles[] = {{0, 0, 0}, {55, 15, 0}, {90, 200, 0}, {30, 300, 0}, {170, 45, 0}};
  for (NPfloatXYZ a : angles) {
    cam->rotate = a;
    NPfitView v{};
    ASSERT_TRUE(npFitCompute(kNPfitAll, &v, d));
    float edge = 1e9f;   // the nearest any root comes to the window's edge, in pixels
    for (NPnode* n : roots) {
      NPfloatXYZ w = Project(v, n->translate);
      EXPECT_GT(w.x, 0.0f) << a.x << "," << a.y;
      EXPECT_LT(w.x, 1280.0f) << a.x << "," << a.y;
      EXPECT_GT(w.y, 0.0f) << a.x << "," << a.y;
      EXPECT_LT(w.y, 720.0f) << a.x << "," << a.y;
      EXPECT_GT(w.z, 0.0f);   // between the clip planes
      EXPECT_LT(w.z, 1.0f);
      edge = std::fmin(edge, std::fmin(std::fmin(w.x, 1280.0f - w.x), std::fmin(w.y, 720.0f - w.y)));
    }
    EXPECT_LT(edge, 100.0f) << "the fit leaves the view half empty at " << a.x << "," << a.y;
  }
}

TEST_F(Fit, TheFitFillsThePartLeftOfTheReservedRightEdgeInsideTheMargin) {
  static_cast<NPcamera*>(cam->data)->aspect_ratio = 1280.0f / 720.0f;
  d->win.width = 1280;
  d->win.height = 720;
  const float m = kNPfitMarginPixels;
  struct {
    int reserve;
    float left, right;  // pixels the data may fill across
  } cases[] = {{0, m, 1280 - m}, {300, m, 1280 - 300 - m}, {2000, 1280.0f / 3, 1280.0f * 2 / 3}};
  for (const auto& c : cases) {
    d->win.fit_reserve_right = c.reserve;
    NPfitSpan span = npFitWindowSpan(d);
    EXPECT_NEAR((span.left + 1) * 640, c.left, 0.01f) << c.reserve;
    EXPECT_NEAR((span.right + 1) * 640, c.right, 0.01f) << c.reserve;
    EXPECT_NEAR((span.top + 1) * 360, 720 - m, 0.01f) << c.reserve;
    for (NPfloatXYZ a : {NPfloatXYZ{0, 0, 0}, NPfloatXYZ{55, 15, 0}}) {
      cam->rotate = a;
      NPfitView v{};
      ASSERT_TRUE(npFitCompute(kNPfitAll, &v, d));
      float lo = 1e9f, hi = -1e9f;
      for (NPnode* n : roots) {
        NPfloatXYZ w = Project(v, n->translate);
        lo = std::fmin(lo, w.x);
        hi = std::fmax(hi, w.x);
        EXPECT_GT(w.y, m - 1) << c.reserve;
        EXPECT_LT(w.y, 720 - m + 1) << c.reserve;
      }
      EXPECT_GT(lo, c.left - 1) << c.reserve << " at " << a.x;
      EXPECT_LT(hi, c.right + 1) << c.reserve << " at " << a.x;
      // Centred in that part, and filling it (the roots' radius of 2 and children aside).
      EXPECT_NEAR((lo + hi) / 2, (c.left + c.right) / 2, 0.15f * (c.right - c.left)) << c.reserve << " at " << a.x;
      EXPECT_GT(hi - lo, 0.5f * (c.right - c.left)) << c.reserve << " at " << a.x;
      // The orbit target is the view's centre; the posted centre the data's.
      NPfloatXYZ t = Project(v, v.centre);
      EXPECT_NEAR(t.x, 640, 1) << c.reserve;
    }
  }
  d->win.fit_reserve_right = 0;
}

TEST_F(Fit, HiddenRootsAndAnEmptySceneAreNotFramed) {
  NPfitView all{}, some{};
  ASSERT_TRUE(npFitCompute(kNPfitAll, &all, d));
  roots[1]->hide = 1;   // the far branch at x 150
  roots[1]->child[0]->hide = 1;
  ASSERT_TRUE(npFitCompute(kNPfitAll, &some, d));
  EXPECT_LT(some.centre.x, all.centre.x);
  EXPECT_LE(some.distance, all.distance);
  NPsceneGuard hold(d);
  while (d->node.root_count > kNPfixedRoots) npNodeRemove(d->node.root[d->node.root_count - 1], d);
  EXPECT_FALSE(npFitCompute(kNPfitAll, &all, d));
  EXPECT_NE(Log([&] { npFitView(kNPfitAll, false, d); }).find("nothing to frame"), std::string::npos);
}

TEST_F(Fit, HomeGlidesToEverythingAndShiftHomeToTheSelection) {
  cam->rotate = {55, 15, 0};
  cam->translate = {0, -300, 200};
  NPfitView v{};
  ASSERT_TRUE(npFitCompute(kNPfitAll, &v, d));
  npKeyModifiers(0, d);
  Log([&] { npKeyEvent(GLUT_KEY_HOME, true, true, d); });
  NPcameraState& cs = d->win.cam;
  EXPECT_TRUE(cs.orbit_fixed);
  EXPECT_FLOAT_EQ(cs.orbit_target.x, v.centre.x);
  EXPECT_FLOAT_EQ(cam->proximity.x, v.distance);
  // Frames glide the eye towards the fitted eye; heading and tilt stay.
  d->run.time_delta = 1.0 / 60.0;
  auto gap = [&] {
    NPfloatXYZ e = cam->translate;
    return std::sqrt((e.x - v.eye.x) * (e.x - v.eye.x) + (e.y - v.eye.y) * (e.y - v.eye.y) + (e.z - v.eye.z) * (e.z - v.eye.z));
  };
  float before = gap();
  for (int i = 0; i < 5; i++) npCameraUpdate(cam, d);
  EXPECT_LT(gap(), before);
  EXPECT_GT(gap(), 1.0f);   // a glide, not a jump
  for (int i = 0; i < 400; i++) npCameraUpdate(cam, d);
  EXPECT_LT(gap(), 0.05f);
  EXPECT_FLOAT_EQ(cam->rotate.x, 55.0f);
  EXPECT_FLOAT_EQ(cam->rotate.y, 15.0f);
  // Shift+Home: only the selected root; with nothing selected, the current node.
  roots[3]->selected = 1;
  npFrameSelectionList(d);
  d->key.shift = true;
  Log([&] { npKeyEvent(GLUT_KEY_HOME, true, true, d); });
  EXPECT_NEAR(cs.orbit_target.x, -30.0f, 2.5f);
  EXPECT_NEAR(cs.orbit_target.y, -95.0f, 2.5f);
  roots[3]->selected = 0;
  npFrameSelectionList(d);
  npSelectNode(roots[0], d);
  d->key.shift = true;
  Log([&] { npKeyEvent(GLUT_KEY_HOME, true, true, d); });
  EXPECT_NEAR(cs.orbit_target.x, -120.0f, 2.5f);
  // Making a node current lets the orbit follow it again.
  npSelectNode(roots[2], d);
  EXPECT_FALSE(cs.orbit_fixed);
}

TEST_F(Fit, ACameraRowKeepsItsViewWhenTheLoadMakesAGlyphCurrent) {
  // A node table with a main camera row looking at (0, 0, 0) from the south-west, orbiting at 250,
  // and a glyph far off to the east that the load makes current.
  NPfloatXYZ rot = {60, 45, 0};
  NPfloatXYZS dir = npCameraViewDir(rot);
  NPfloatXYZ eye = {-dir.x * 250, -dir.y * 250, -dir.z * 250};
  auto f = [](float v) { return std::to_string(v); };
  std::string table = Header() +
                      Row(2, 1, 0, 0, {{29, f(eye.x)}, {30, f(eye.y)}, {31, f(eye.z)}, {38, f(rot.x)}, {39, f(rot.y)},
                                       {81, "250"}}) +
                      Row(10, 5, 0, 7, {{29, "400"}, {30, "0"}});
  Load(File("view.csv", table));
  EXPECT_EQ(d->file.camera_from_file, 1);
  NPsceneGuard hold(d);
  npCameraHoldView(d);
  d->run.time_delta = 1.0 / 60.0;
  for (int i = 0; i < 200; i++) npCameraUpdate(cam, d);
  EXPECT_NEAR(cam->translate.x, eye.x, 0.05f);
  EXPECT_NEAR(cam->translate.y, eye.y, 0.05f);
  EXPECT_NEAR(cam->translate.z, eye.z, 0.05f);
  EXPECT_FLOAT_EQ(cam->proximity.x, 250.0f);
  EXPECT_EQ(d->node.current_glyph ? d->node.current_glyph->record_id : 0, 7);
}

TEST_F(Fit, TheDemoOpensWithEveryTreeInViewAndTheNearTagsLegible) {
  // The demo's first view at 1280 x 720: its camera row kept after the load, every tree inside the
  // window, the nearest trees' tags at least 14 pixels high.
  d->win.width = 1280;
  d->win.height = 720;
  static_cast<NPcamera*>(cam->data)->aspect_ratio = 1280.0f / 720.0f;
  {
    NPsceneGuard hold(d);
    while (d->node.root_count > kNPfixedRoots) npNodeRemove(d->node.root[d->node.root_count - 1], d);
  }
  std::string demo = std::string(TAVU_SOURCE_DIR) + "/usr/demo/csv/";
  Load(std::vector<std::string>{demo + "demonode.csv", demo + "demotag.csv"});
  NPsceneGuard hold(d);
  ASSERT_EQ(d->file.camera_from_file, 1);
  npCameraHoldView(d);
  d->run.time_delta = 1.0 / 60.0;
  for (int i = 0; i < 10; i++) npCameraUpdate(cam, d);
  const auto* c = static_cast<const NPcamera*>(cam->data);
  NPfloatXYZS dir = cam->rotate_vec;
  NPmat4 mv, pr;
  npMatLookAt(&mv, cam->translate, {cam->translate.x + dir.x, cam->translate.y + dir.y, cam->translate.z + dir.z}, {0, 0, 1});
  npMatPerspective(&pr, c->fov, c->aspect_ratio, c->clip_near, c->clip_far);
  int viewport[4] = {0, 0, 1280, 720};
  std::vector<float> heights;
  int trees = 0;
  for (int i = kNPfixedRoots; i < d->node.root_count; i++) {
    NPnode* n = d->node.root[i];
    if (!n || n->type != kNPnodeGlyph) continue;
    trees++;
    n->world = n->translate;
    NPfloatXYZ w{};
    ASSERT_TRUE(npMatProject(&w, n->translate, mv, pr, viewport));
    EXPECT_GT(w.x, 0.0f) << n->tag->title;
    EXPECT_LT(w.x, 1280.0f) << n->tag->title;
    EXPECT_GT(w.y, 0.0f) << n->tag->title;
    EXPECT_LT(w.y, 720.0f) << n->tag->title;
    EXPECT_EQ(n->tag_mode, 1) << n->tag->title;
    float factor = 0;
    ASSERT_TRUE(npTagSizeFactor(n, &factor, d));
    heights.push_back(kNPfontFaceSize * factor * n->tag->tag_scale);
  }
  EXPECT_EQ(trees, 20);
  std::sort(heights.begin(), heights.end(), std::greater<float>());
  ASSERT_GE(heights.size(), 5u);
  EXPECT_GE(heights[4], 14.0f);
  EXPECT_GE(heights.back(), 9.0f);
}

}  // namespace
