// Camera step: angle clamping and wrapping, view direction, orbit distance rules, mouse modes, the
// orbit target and the aspect ratio. Runs on the default scene's cameras, no GL context.
#include <gtest/gtest.h>
#include <cmath>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/nptopo.h"

namespace {

// Each test writes its inputs straight into a camera node (rates, limits, proximity.x) or into the
// shared context (mouse mode and average, current node, smoothing), calls one camera function and
// compares the fields it changed. A non-zero proximity.x is the orbit distance, and zero leaves
// the camera free. Free movement is checked on free_cam, orbiting and mouse modes on the current
// camera. The context is rebuilt for every test, so no camera state carries over.
struct CameraTest : ::testing::Test {
  NPdata* data = nullptr;
  NPnode* free_cam = nullptr;  // a child camera: neither current nor orbiting
  void SetUp() override {
    data = npTestContext();
    NPnode* main = data->node.camera;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // free_cam.
    ASSERT_NE(main, nullptr);
    ASSERT_GE(main->child_count, 1);
    free_cam = main->child[0];
  }
  void TearDown() override { npTestContextFree(data); }
};

TEST_F(CameraTest, AnglesClampAndWrap) {
  struct Case {
    NPfloatXYZ rotate, rate, expect;
  };
  // The rate is added first and the sum is then limited: 179 + 2 = 181 is held at 180, 359 + 2 =
  // 361 becomes 1, and 175 + 10 = 185 becomes -175.
  const Case cases[] = {
      {{179, 10, 0}, {2, 0, 0}, {180, 10, 0}},     // tilt stops straight up
      {{1, 10, 0}, {-2, 0, 0}, {0, 10, 0}},        // and straight down
      {{90, 359, 0}, {0, 2, 0}, {90, 1, 0}},       // heading wraps
      {{90, 1, 0}, {0, -2, 0}, {90, 359, 0}},
      {{90, 0, 175}, {0, 0, 10}, {90, 0, -175}},   // roll wraps
      {{90, 0, -175}, {0, 0, -10}, {90, 0, 175}},
  };
  for (const Case& c : cases) {
    free_cam->rotate = c.rotate;
    free_cam->rotate_rate = c.rate;
    free_cam->translate_rate = {0, 0, 0};
    npCameraUpdate(free_cam, data);
    EXPECT_FLOAT_EQ(free_cam->rotate.x, c.expect.x);
    EXPECT_NEAR(free_cam->rotate.y, c.expect.y, 1e-4);
    EXPECT_NEAR(free_cam->rotate.z, c.expect.z, 1e-4);
    EXPECT_FLOAT_EQ(free_cam->rotate_vec.s, free_cam->rotate.z);
  }
}

// The rows fit x = sin(tilt) * sin(heading), y = sin(tilt) * cos(heading), z = -cos(tilt), with
// tilt in rotate.x and heading in rotate.y.
TEST(CameraDir, ViewDirectionFromTiltAndHeading) {
  struct Case {
    NPfloatXYZ rotate, dir;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, -1}},    // straight down
      {{90, 0, 0}, {0, 1, 0}},    // level, north
      {{90, 90, 0}, {1, 0, 0}},   // level, east
      {{180, 0, 0}, {0, 0, 1}},   // straight up
  };
  for (const Case& c : cases) {
    NPfloatXYZS d = npCameraViewDir(c.rotate);
    EXPECT_NEAR(d.x, c.dir.x, 1e-5);
    EXPECT_NEAR(d.y, c.dir.y, 1e-5);
    EXPECT_NEAR(d.z, c.dir.z, 1e-5);
  }
}

TEST_F(CameraTest, FreeCameraMovesAlongItsHeading) {
  free_cam->translate = {0, 0, 10};
  free_cam->rotate = {90, 90, 0};
  free_cam->rotate_rate = {0, 0, 0};
  // Heading 90 faces +x, so the forward rate lands in x in full, while the up rate counts half: 10
  // + 1 / 2 = 10.5.
  free_cam->translate_rate = {0, 2, 1};  // forward 2, up 1 (halved)
  npCameraUpdate(free_cam, data);
  EXPECT_NEAR(free_cam->translate.x, 2, 1e-4);
  EXPECT_NEAR(free_cam->translate.y, 0, 1e-4);
  EXPECT_NEAR(free_cam->translate.z, 10.5, 1e-4);
}

TEST_F(CameraTest, AltitudeLimits) {
  free_cam->translate = {0, 0, 1};
  // The halved rate would give 1 - 2 = -1, which the lower limit holds at 0. With the trigger off,
  // the same rate takes 0 down to -2.
  free_cam->translate_rate = {0, 0, -4};
  free_cam->trigger_lo.z = true;
  free_cam->set_lo.z = 0;
  npCameraUpdate(free_cam, data);
  EXPECT_FLOAT_EQ(free_cam->translate.z, 0);
  free_cam->trigger_lo.z = false;
  npCameraUpdate(free_cam, data);
  EXPECT_FLOAT_EQ(free_cam->translate.z, -2);
}

TEST_F(CameraTest, OrbitDistanceNeverFlipsSign) {
  NPnode* cam = data->node.current_cam;
  ASSERT_EQ(cam, data->node.camera);
  cam->proximity.x = 1.0f;
  // A step that would carry the distance past zero is dropped whole, so 1 stays 1. The later rate
  // of -0.5 fits and takes 10 down to 9.
  cam->translate_rate = {0, 0, -2};  // larger than the distance
  npCameraUpdate(cam, data);
  EXPECT_FLOAT_EQ(cam->proximity.x, 1.0f);
  cam->translate_rate = {0, 0, -0.5f};
  cam->proximity.x = 10.0f;
  npCameraUpdate(cam, data);
  EXPECT_FLOAT_EQ(cam->proximity.x, 9.0f);
}

TEST_F(CameraTest, OrbitingCameraCirclesTheTargetAtItsDistance) {
  NPnode* cam = data->node.current_cam;
  NPnode* glyph = npNodeNew(kNPnodeGlyph, data->node.grid, data);
  glyph->world = {10, 20, 0};
  data->node.current_glyph = glyph;
  data->node.current_node = glyph;
  cam->proximity.x = 50;
  cam->rotate = {45, 30, 0};
  cam->rotate_rate = {0, 0, 0};
  cam->translate_rate = {0, 0, 0};
  // Smoothing on: at 60 frames per second the eye moves 5 % of the way per frame.
  data->win.cam.orbit_smooth = true;
  data->run.time_delta = 1.0 / 60.0;
  NPfloatXYZ start = cam->translate;
  npCameraUpdate(cam, data);
  NPfloatXYZ glide = cam->translate;
  // With zero rates both updates aim at the same place, so this unsmoothed one jumps to the end
  // point that the glide is measured against.
  data->win.cam.orbit_smooth = false;
  npCameraUpdate(cam, data);
  EXPECT_NEAR(glide.x, start.x + (cam->translate.x - start.x) * 0.05f, 1e-3);
  EXPECT_NEAR(glide.z, start.z + (cam->translate.z - start.z) * 0.05f, 1e-3);
  float dx = cam->translate.x - 10, dy = cam->translate.y - 20, dz = cam->translate.z;
  EXPECT_NEAR(sqrtf(dx * dx + dy * dy + dz * dz), 50, 1e-3);
  // It looks at the target.
  float n = sqrtf(dx * dx + dy * dy + dz * dz);
  EXPECT_NEAR(-dx / n, cam->rotate_vec.x, 1e-4);
  EXPECT_NEAR(-dy / n, cam->rotate_vec.y, 1e-4);
  EXPECT_NEAR(-dz / n, cam->rotate_vec.z, 1e-4);
}

// A gliding orbit that is within a hundredth of a pixel of its orbit point ends there, so that a
// still view stays the same view from frame to frame: the start-up camera, looking straight down, is
// a few hundred-thousandths of a unit off its orbit point, which float rounding would otherwise
// creep across for hundreds of frames.
TEST_F(CameraTest, GlidingOrbitComesToRestExactly) {
  NPnode* cam = data->node.current_cam;
  NPnode* glyph = npNodeNew(kNPnodeGlyph, data->node.grid, data);
  glyph->world = {0, 0, 0};
  data->node.current_glyph = glyph;
  data->node.current_node = glyph;
  cam->proximity.x = 316.16f;
  cam->rotate = {0, 0, 0};
  cam->rotate_rate = {0, 0, 0};
  cam->translate_rate = {0, 0, 0};
  cam->translate = {0, 0, 316.16f};
  data->win.cam.orbit_smooth = true;
  int changes = 0;
  NPfloatXYZ last = cam->translate;
  for (int i = 0; i < 100; i++) {
    data->run.time_delta = 1.0 / (58.0 + i % 5);  // frame times vary a little, as they do
    npCameraUpdate(cam, data);
    changes += cam->translate.x != last.x || cam->translate.y != last.y || cam->translate.z != last.z;
    last = cam->translate;
  }
  EXPECT_LE(changes, 1);
  EXPECT_NEAR(cam->translate.z, 316.16f, 1e-3);
}

// With proximity.x at zero and no rates, the update must leave the position alone in all three
// modes.
TEST_F(CameraTest, WithoutDistanceTheCameraNeverOrbits) {
  NPnode* cam = data->node.current_cam;
  cam->proximity.x = 0;
  cam->translate = {1, 2, 3};
  cam->translate_rate = {0, 0, 0};
  for (int mode : {kNPcamNone, kNPcamLook, kNPcamXY}) {
    data->mouse.cam_mode = mode;
    npCameraUpdate(cam, data);
    EXPECT_FLOAT_EQ(cam->translate.x, 1);
    EXPECT_FLOAT_EQ(cam->translate.y, 2);
    EXPECT_FLOAT_EQ(cam->translate.z, 3);
  }
}

TEST_F(CameraTest, LookModeTurnsTheCurrentCamera) {
  NPnode* cam = data->node.current_cam;
  cam->proximity.x = 0;
  cam->rotate = {90, 10, 0};
  data->node.current_node = cam;
  data->mouse.cam_mode = kNPcamLook;
  data->mouse.average = {10, 20, 0};
  npCameraUpdate(cam, data);
  // A vertical average of 20 takes 20 * 0.085 = 1.7 off the tilt, giving 88.3; a horizontal
  // average of 10 adds 2 to the heading.
  EXPECT_NEAR(cam->rotate.x, 90 - 20 * 0.085, 1e-4);
  EXPECT_NEAR(cam->rotate.y, 12, 1e-4);
}

TEST_F(CameraTest, FlyModeFliesAlongTheHeadingInDegrees) {
  NPnode* cam = data->node.current_cam;
  data->node.current_node = cam;
  data->mouse.cam_mode = kNPcamFly;
  data->mouse.average = {0, 0, 0};
  // Heading 0 gives the same step in degrees and radians, so the other headings are what prove the
  // unit.
  for (float heading : {0.0f, 45.0f, 70.5f, 90.0f, 180.0f, 250.0f}) {
    cam->proximity.x = 0;
    cam->rotate = {90, heading, 0};
    cam->rotate_rate = cam->translate_rate = {0, 0, 0};
    cam->translate = {0, 0, 50};
    data->win.cam.fly_speed = 2;
    npCameraUpdate(cam, data);
    double h = heading * M_PI / 180.0;
    EXPECT_NEAR(cam->translate.x, 2 * sin(h), 1e-4) << heading;
    EXPECT_NEAR(cam->translate.y, 2 * cos(h), 1e-4) << heading;
    EXPECT_FLOAT_EQ(cam->translate.z, 50) << heading;
  }
}

TEST_F(CameraTest, OrbitTargetStartsTheOrbitWhereTheCameraIs) {
  NPnode* cam = data->node.current_cam;
  NPnode* pin = npNodeNew(kNPnodeGlyph, data->node.grid, data);
  ASSERT_EQ(pin->branch_level, 1);
  pin->np_topo_id = kNPtopoPin;
  pin->np_geometry_id = 16;
  pin->scale = {1, 1, 2};
  pin->world = {0, 0, 0};
  data->node.current_node = pin;
  // The target is at z = 10, so a camera at z = 110 with no distance yet takes 110 - 10 = 100 as
  // its orbit distance and need not jump.
  cam->translate = {0, 0, 110};
  cam->proximity.x = 0;
  npSetCamTarget(data);
  EXPECT_FLOAT_EQ(data->win.cam.orbit_target.z, 10);  // lifted to the pin head
  EXPECT_FLOAT_EQ(cam->proximity.x, 100);
  EXPECT_TRUE(data->win.cam.orbit_smooth);
  cam->proximity.x = 40;
  npSetCamTarget(data);
  EXPECT_FLOAT_EQ(cam->proximity.x, 40);  // an orbiting camera keeps its distance
}

TEST_F(CameraTest, WheelScalesTheOrbitDistance) {
  data->node.current_cam->proximity.x = 100;
  // One step in multiplies by 0.8 and one step out by 1.2, so the pair does not cancel: 100 goes
  // to 80, then to 96.
  npCameraWheel(1, data);
  EXPECT_FLOAT_EQ(data->node.current_cam->proximity.x, 80);
  npCameraWheel(-1, data);
  EXPECT_FLOAT_EQ(data->node.current_cam->proximity.x, 96);
}

TEST_F(CameraTest, AspectRatioFromTheWindowSize) {
  auto* c = static_cast<NPcamera*>(data->node.current_cam->data);
  npCameraSetAspect(1000, 500, data);
  EXPECT_FLOAT_EQ(c->aspect_ratio, 2.0f);
  // Dividing by a height of zero has no usable result, so the earlier 1000 / 500 = 2 must survive.
  npCameraSetAspect(640, 0, data);  // a zero-height window keeps the ratio
  EXPECT_FLOAT_EQ(c->aspect_ratio, 2.0f);
}

}  // namespace
