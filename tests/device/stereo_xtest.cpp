// The stereo display's draw path under the X server, with the test runtime: each eye is drawn with
// the view and projection the runtime gives, the stylus beam and its end marker land where the
// runtime's pose puts them, a press picks through the left eye and then the right, feedback is asked
// for when a pick finds nothing outside camera pick mode; and the program itself starts in stereo
// with the runtime, in mono without a stylus, and without a word about stereo when there is none.
// The X server offers no quad-buffered visual: each eye is checked in the one back buffer.
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>
#include <string>
#include "common/npimagefile.h"
#include "common/nppixel.h"
#include "common/npquiet.h"
#include "common/nptest.h"
#include "core/npdata.h"
#include "device/npzspace.h"
#include "device/zs_fixture.h"
#include "interact/npmouse.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "types/npmat.h"

namespace {

constexpr int kW = 320, kH = 240;

// Runs body in a window child with the stereo display started on the test runtime (scripted by
// body's setup before the start), the camera 300 units above the origin looking down, the HUD off.
std::string RunStereo(const std::function<void(NPzsScript&)>& script,
                      const std::function<std::string(NPdata*, NPzsScript&)>& body) {
  return npTestRunInWindow(kW, kH, "stereo_xtest", [&](NPdata* data) -> std::string {
    NPzsScript zs;
    if (!zs.Open()) return "test runtime not loaded";
    script(zs);
    int r = 0;
    npQuiet([&] { r = npZsInit(data); });
    if (r != 0) return "stereo start-up failed: " + std::to_string(r);
    data->console.hud_level = 0;
    data->mouse.pick_mode = 3;
    npTestLookDown(data, 300);
    std::string out = body(data, zs);
    npQuiet([&] { npZsShutdown(data); });
    return out;
  });
}

// The camera's look-at and the perspective it sets at reshape, as the frame loop has them.
NPmat4 CameraView(NPdata* data) {
  NPnode* cam = data->node.current_cam;
  NPmat4 v;
  NPfloatXYZS d = cam->rotate_vec;
  npMatLookAt(&v, cam->translate, {cam->translate.x + d.x, cam->translate.y + d.y + 1e-8f, cam->translate.z + d.z},
              {0, 0, 1});
  return v;
}
NPzsMat Perspective(float fovy) {
  NPzsMat p;
  npMatPerspective(&p, fovy, (float)kW / kH, 0.2f, 2000.0f);
  return p;
}

// One frame's tracking with the camera look-at loaded, as the camera view runs it.
void Track(NPdata* data) {
  NPmat4 v = CameraView(data);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(v.m);
  npQuiet([&] { npZsUpdate(data); });
}

// Window position of a world point through an eye's view (times the camera look-at) and projection.
void EyeProject(NPdata* data, const NPzsMat& eye_view, const NPzsMat& proj, NPfloatXYZ p, int* x, int* y) {
  NPmat4 mv;
  npMatMul(&mv, eye_view, CameraView(data));
  NPfloatXYZ w{};
  int vp[4] = {0, 0, kW, kH};
  npMatProject(&w, p, mv, proj, vp);
  *x = (int)w.x;
  *y = (int)w.y;
}

TEST(StereoDraw, EachEyeUsesTheRuntimesViewAndProjection) {
  const NPzsMat view[2] = {NPzsMat::Translate(60, 0, 0), NPzsMat::Translate(-60, 0, 0)};
  const NPzsMat proj[2] = {Perspective(35), Perspective(20)};
  std::string r = RunStereo(
      [&](NPzsScript& zs) {
        zs.matrix(kNPzsTestViewLeft, view[0].m);
        zs.matrix(kNPzsTestViewRight, view[1].m);
        zs.matrix(kNPzsTestProjLeft, proj[0].m);
        zs.matrix(kNPzsTestProjRight, proj[1].m);
      },
      [&](NPdata* data, NPzsScript&) {
        std::string err;
        data->mouse.pick_mode = 1;  // no highlights: no current glyph, and the grid not current
        npSelectNode(data->node.current_cam, data);
        npTestCube(data, {0, 0, 0}, {255, 0, 0, 255}, 3);
        for (int eye = 0; eye < 2; eye++) {
          Track(data);
          {
            NPsceneGuard guard(data);
            npZsDrawEye(eye, data);
            glFinish();
          }
          int x, y;
          EyeProject(data, view[eye], proj[eye], {0, 0, 2.1f}, &x, &y);
          NPpx p = npTestReadPixel(x, y);
          if (!(p.r > 120 && p.g < 60 && p.b < 60)) err += npTestPxLine(eye ? "right eye cube" : "left eye cube", p, x, y);
          // Where the camera alone, or the other eye's projection, would have put it: background.
          p = npTestReadPixel(kW / 2, kH / 2);
          if (p.r > 60) err += npTestPxLine("cube at the mono position", p, kW / 2, kH / 2);
          EyeProject(data, view[eye], proj[1 - eye], {0, 0, 2.1f}, &x, &y);
          p = npTestReadPixel(x, y);
          if (p.r > 60) err += npTestPxLine("cube through the other projection", p, x, y);
        }
        GLenum e = glGetError();
        if (e != GL_NO_ERROR) err += "GL error " + std::to_string(e) + "; ";
        return err;
      });
  EXPECT_EQ(r, "");
}

TEST(StereoDraw, BeamAndEndMarkerFollowTheStylusInEachEye) {
  // A small orthographic eye space: the beam, 0.13 long, crosses a good part of the window.
  const NPzsMat proj = NPzsMat::Ortho(-0.2f, 0.2f, -0.15f, 0.15f, -1, 1);
  const NPzsMat view[2] = {NPzsMat::Translate(-0.05f, 0, 0), NPzsMat::Translate(0.05f, 0, 0)};
  // The pose: tip at (-0.06, 0.07, -0.5), turned so that the beam's -z runs along +x; the space
  // conversion moves it down by 0.05.
  NPzsMat pose = NPzsMat::Translate(-0.06f, 0.07f, -0.5f);
  pose.m[0] = 0;
  pose.m[2] = 1;   // x axis -> z
  pose.m[8] = -1;  // z axis -> -x
  pose.m[10] = 0;
  std::string r = RunStereo(
      [&](NPzsScript& zs) {
        zs.matrix(kNPzsTestViewLeft, view[0].m);
        zs.matrix(kNPzsTestViewRight, view[1].m);
        zs.matrix(kNPzsTestProjLeft, proj.m);
        zs.matrix(kNPzsTestProjRight, proj.m);
        zs.matrix(kNPzsTestPose, pose.m);
        zs.matrix(kNPzsTestSpace, NPzsMat::Translate(0, -0.05f, 0).m);
      },
      [&](NPdata* data, NPzsScript& script) {
        std::string err;
        NPzSpace* zs = data->stereo.zs;
        // In eye space the beam runs at y 0.02 from x -0.06 to 0.07, shifted by each eye's view.
        auto px = [](float x) { return (int)((x + 0.2f) / 0.4f * kW); };
        int row = (int)((0.02f + 0.15f) / 0.3f * kH);
        for (int eye = 0; eye < 2; eye++) {
          Track(data);
          {
            NPsceneGuard guard(data);
            npZsDrawEye(eye, data);
            glFinish();
          }
          float shift = view[eye].m[12];
          // The outer half of the beam in the glyph pick mode's colour (0, 200, 255, alpha 225).
          int x = px(-0.06f + 0.1f + shift);
          NPpx p = npTestBrightest(x, row);
          if (!(p.b > 150 && p.g > 100 && p.r < 60)) err += npTestPxLine(eye ? "right beam" : "left beam", p, x, row);
          // Past the end and beside the beam: background.
          p = npTestBrightest(px(0.07f + 0.03f + shift), row);
          if (p.r + p.g + p.b > 40) err += npTestPxLine("past the beam end", p, px(0.1f + shift), row);
          p = npTestBrightest(x, row + 20);
          if (p.r + p.g + p.b > 40) err += npTestPxLine("beside the beam", p, x, row + 20);
          // The end marker and the stored end point of this eye.
          int ex = px(0.07f + shift);
          if (std::abs(zs->beam_x[eye] - ex) > 1 || std::abs(zs->beam_y[eye] - row) > 1)
            err += "eye " + std::to_string(eye) + " end stored at " + std::to_string(zs->beam_x[eye]) + ", " +
                   std::to_string(zs->beam_y[eye]) + " not " + std::to_string(ex) + ", " + std::to_string(row) + "; ";
          p = npTestBrightest(ex, row);
          if (p.r + p.g + p.b < 60) err += npTestPxLine("end marker", p, ex, row);
        }
        // The beam end in world coordinates: the camera's inverse view of the eye-space end.
        NPmat4 inv;
        npMatInverse(&inv, CameraView(data));
        NPfloatXYZ want = npMatPoint(inv, {0.07f, 0.02f, -0.5f});
        NPfloatXYZ got = zs->beam_world;
        if (std::fabs(got.x - want.x) + std::fabs(got.y - want.y) + std::fabs(got.z - want.z) > 1e-3f)
          err += "world end " + std::to_string(got.x) + " " + std::to_string(got.y) + " " + std::to_string(got.z) + "; ";
        // The right eye's end is the stylus point: a stylus press lands there (y from the top).
        script.button(0, 1);
        Track(data);
        if (data->mouse.stereo_pick_x != zs->beam_x[1] || data->mouse.stereo_pick_y != zs->beam_y[1])
          err += "stylus press at " + std::to_string(data->mouse.stereo_pick_x) + ", " +
                 std::to_string(data->mouse.stereo_pick_y) + "; ";
        if (data->mouse.y != kH - zs->beam_y[1]) err += "mouse y not from the top; ";
        return err;
      });
  EXPECT_EQ(r, "");
}

TEST(StereoDraw, PressPicksThroughTheLeftEyeThenTheRightAndAsksForFeedbackOnNothing) {
  std::string r = RunStereo(
      [&](NPzsScript& zs) {
        NPzsMat left = NPzsMat::Translate(60, 0, 0), proj = Perspective(35);
        zs.matrix(kNPzsTestViewLeft, left.m);  // the left eye sees the cube off the pointer
        zs.matrix(kNPzsTestProjLeft, proj.m);
        zs.matrix(kNPzsTestProjRight, proj.m);
      },
      [&](NPdata* data, NPzsScript& zs) {
        std::string err;
        NPnode* cube = npTestCube(data, {0, 0, 0}, {255, 0, 0, 255}, 8);
        npSelectNode(data->node.grid, data);
        auto frame = [&] {
          Track(data);
          NPsceneGuard guard(data);
          npQuiet([&] { npZsRender(data); });
          glFinish();
        };
        auto press = [&](int x, int y, double t) {
          npQuiet([&] { npMouseButtonEvent(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y, t, data); });
        };
        auto release = [&](int x, int y, double t) {
          npQuiet([&] { npMouseButtonEvent(GLUT_LEFT_BUTTON, GLUT_UP, x, y, t, data); });
        };
        // The block read at the pointer covers the cube only in the right eye.
        press(kW / 2 - 5, kH / 2 + 5, 1.0);
        if (data->win.pick_pass != 1) err += "press did not ask for the stereo pick; ";
        frame();
        if (data->mouse.picked_id != cube->id)
          err += "picked " + std::to_string(data->mouse.picked_id) + " not the cube; ";
        if (data->node.current_node != cube) err += "cube not current; ";
        if (data->mouse.cam_mode != kNPcamDragLeft) err += "no object drag: " + std::to_string(data->mouse.cam_mode) + "; ";
        if (data->win.pick_pass != 0) err += "pick pass left set; ";
        if (zs.count(kNPzsStylusFeedback) != 0) err += "feedback for a hit; ";
        release(kW / 2 - 5, kH / 2 + 5, 1.1);
        frame();

        // Nothing under the pointer in glyph mode: feedback, and the press is one on the background
        // although the earlier pick's id is still there.
        press(10, 10, 2.0);
        frame();
        if (zs.count(kNPzsStylusFeedback) != 1) err += "no feedback for a miss in pick mode 3; ";
        if (zs.arg_float(kNPzsStylusFeedback, 1) != 0.04f || zs.arg_float(kNPzsStylusFeedback, 2) != 0.04f ||
            zs.arg_int(kNPzsStylusFeedback, 3) != 2)
          err += "feedback arguments; ";
        if (data->mouse.cam_mode != kNPcamXY) err += "background press mode " + std::to_string(data->mouse.cam_mode) + "; ";
        release(10, 10, 2.1);
        frame();

        // In camera pick mode a miss asks for nothing.
        data->mouse.pick_mode = 1;
        press(10, 10, 3.0);
        frame();
        release(10, 10, 3.1);
        frame();
        if (zs.count(kNPzsStylusFeedback) != 1) err += "feedback in pick mode 1; ";
        GLenum e = glGetError();
        if (e != GL_NO_ERROR) err += "GL error " + std::to_string(e) + "; ";
        return err;
      });
  EXPECT_EQ(r, "");
}

// ---- The program --------------------------------------------------------------------------------------

struct EnvGuard {
  const char* name;
  EnvGuard(const char* n, const std::string& value) : name(n) { setenv(n, value.c_str(), 1); }
  ~EnvGuard() { unsetenv(name); }
};

NPtestRun RunProgram() {
  // The start-up commands run on the sixth frame: frames have been drawn by then.
  return npTestRunProgram({"-c", "4267"}, TAVU_APP_DIR, "mode: Cam", 0, 30);
}

TEST(StereoProgram, StartsInStereoWithTheRuntimeAndShutsItDown) {
  EnvGuard dir(kNPzsDirSetting, TAVU_ZSRUNTIME_DIR);
  NPtestRun run = RunProgram();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  for (const char* line : {"zSpace Initializing...", "ZS Found Stylus", "ZS Found Display", "Stereo 3D: NO",
                           "mode: Cam", "ZS shutdown"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  EXPECT_EQ(run.out.find("err 88"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("GL err"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("OpenGL error"), std::string::npos) << run.out;
}

TEST(StereoProgram, NoStylusIsTargetNotFoundAndMono) {
  EnvGuard dir(kNPzsDirSetting, TAVU_ZSRUNTIME_DIR);
  EnvGuard fail("TAVU_ZSTEST_FAIL", std::to_string(kNPzsFindStylus) + ":" + std::to_string(kNPzsTargetNotFound));
  NPtestRun run = RunProgram();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("err 8804 - ZS msg: Target Not Found"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("mode: Cam"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ZS Found Display"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ZS shutdown"), std::string::npos) << run.out;  // mono: nothing to shut down
}

// A real program run driven by the runtime's script: stylus button 2 pressed four times steps the
// pick mode round to where it was, the LED colour following each step; both eyes' view and
// projection are asked for on every frame.
TEST(StereoProgram, StylusButtonsAndEyeMatricesInARealRun) {
  std::string dir = npTestTempDir("stereo-run");
  std::string log = dir + "/calls.log";
  EnvGuard rt(kNPzsDirSetting, TAVU_ZSRUNTIME_DIR);
  EnvGuard calls("TAVU_ZSTEST_LOG", log);
  // Presses and releases of button 2 on updates 20 to 27, once the start-up commands have run.
  EnvGuard buttons("TAVU_ZSTEST_BUTTONS", "20:2:1,21:2:0,22:2:1,23:2:0,24:2:1,25:2:0,26:2:1,27:2:0");
  // Distinct eye views, so that a binding that swaps the eyes or drops a matrix shows in the log.
  EnvGuard eyes("TAVU_ZSTEST_MATRIX",
                "0:1 0 0 0 0 1 0 0 0 0 1 0 -0.03 0 0 1;1:1 0 0 0 0 1 0 0 0 0 1 0 0.03 0 0 1");
  auto updates_logged = [&] {
    std::string text = npReadFile(log);
    return text.find("update 30 ") != std::string::npos;
  };
  NPtestRun run = npTestRunProgramAt(TAVU_EXE, {"-c", "4267"}, TAVU_APP_DIR, "mode: Cam", 0, 30, [&] {
    for (int i = 0; i < 200 && !updates_logged(); i++) usleep(50000);
  });
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("ZS shutdown"), std::string::npos) << run.out;
  std::string text = npReadFile(log);
  ASSERT_TRUE(updates_logged()) << text.substr(0, 2000);
  // The LED colours in the order they changed: cyan (glyph picks, the start), red (the start-up
  // command picks cameras), then for the four presses yellow, cyan, white and red again.
  std::vector<std::string> colours;
  std::map<int, std::string> eyes_of_update;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    int update = 0, fn = 0;
    char rest[128] = "";
    if (sscanf(line.c_str(), "update %d fn %d %127[^\n]", &update, &fn, rest) < 2) continue;
    if (fn == kNPzsStylusLedColor && (colours.empty() || colours.back() != rest)) colours.push_back(rest);
    if (fn == kNPzsEyeView || fn == kNPzsEyeProjection)
      eyes_of_update[update] += std::to_string(fn) + ":" + rest + " ";
  }
  EXPECT_EQ(colours, (std::vector<std::string>{"0 1 1", "1 0 0", "1 1 0", "0 1 1", "1 1 1", "1 0 0"}))
      << text.substr(0, 2000);
  // Every drawn frame asks for the left eye, then the right, each view with its projection.
  ASSERT_TRUE(eyes_of_update.count(29)) << text.substr(0, 2000);
  EXPECT_EQ(eyes_of_update[29], "105:0 106:0 105:1 106:1 ") << text.substr(0, 2000);
  size_t tools = 0;
  for (size_t at = run.out.find("tool: "); at != std::string::npos; at = run.out.find("tool: ", at + 1)) tools++;
  EXPECT_GE(tools, 4u) << run.out;
}

// The eye matrices the runtime hands out are the ones the program draws with: a picture of a real
// run shows the main grid through the runtime's eyes, and nothing of it once the right eye's
// projection (the eye drawn last) is scripted to collapse everything.
TEST(StereoProgram, ThePictureIsDrawnThroughTheRuntimesEyeMatrices) {
  std::string dir = npTestTempDir("stereo-eyes");
  EnvGuard rt(kNPzsDirSetting, TAVU_ZSRUNTIME_DIR);
  auto grid_pixels = [&](const std::string& shot) {
    NPtestRun run = npTestRunProgram({"--shot", shot}, TAVU_APP_DIR, "", 0, 60);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("ZS Found Display"), std::string::npos) << run.out;
    NPtestImage img;
    if (!npTestReadImage(shot, &img)) return -1;
    int red = 0;  // the grid's red border lines, in the middle of the picture (the HUD stays out)
    for (int y = img.height / 4; y < img.height * 3 / 4; y++)
      for (int x = img.width / 4; x < img.width * 3 / 4; x++) {
        const unsigned char* p = img.At(x, y);
        if (p[0] > 150 && p[1] < 60 && p[2] < 60) red++;
      }
    return red;
  };
  int shown = grid_pixels(dir + "/eyes.png");
  EXPECT_GT(shown, 200);
  int gone = 0;
  {
    EnvGuard collapse("TAVU_ZSTEST_MATRIX", "3:0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1");
    gone = grid_pixels(dir + "/collapsed.png");
  }
  EXPECT_EQ(gone, 0);
}

TEST(StereoProgram, WithoutTheRuntimeNothingAboutItIsSaid) {
  EnvGuard dir(kNPzsDirSetting, TAVU_ZSNOENTRY_DIR);  // a library of that name, but no runtime in it
  NPtestRun run = RunProgram();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("mode: Cam"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("zSpace"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ZS "), std::string::npos) << run.out;
}

}  // namespace
