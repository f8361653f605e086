// End to end: the real program, started from a folder of its own whose usr/images/ holds an image and
// whose usr/global/models/ holds a textured cube model, shows a textured glyph and a model glyph
// (read back from its window) and picks each of them with a real click (xdotool).
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "common/npprogram.h"
#include "common/nptest.h"
#include "core/npdata.h"
#include "media/media_fixture.h"
#include "node/npnode.h"

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A program folder: the program linked (or copied) beside its own usr/ tree.
std::string ProgramFolder(const char* name) {
  std::string dir = npTestTempDir(name);
  for (const char* sub : {"usr/csv", "usr/images", "usr/global/images", "usr/global/models"})
    std::filesystem::create_directories(dir + "/" + sub);
  std::error_code ec;
  std::filesystem::create_hard_link(TAVU_EXE, dir + "/tavu", ec);
  if (ec) std::filesystem::copy_file(TAVU_EXE, dir + "/tavu", ec);
  return dir;
}

// The scene: a white sphere wearing the first texture at the origin (record 101) and the first model
// wearing its own texture (the second texture name) 30 units to the right (record 202). The main grid
// shows no texture, so the glyphs stand on the plain background.
std::string SceneFile(const std::string& dir) {
  NPdata* d = npTestContext();
  d->node.grid->np_texture_id = 0;
  struct {
    float x;
    int geometry, texture;
    long long record;
  } glyphs[] = {{0, 3, 1, 101}, {30, 22, 2, 202}};
  for (const auto& g : glyphs) {
    NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    n->translate = {g.x, 0.0f, 0.0f};
    n->rotate = {0, 0, 0};
    n->scale = {10, 10, 10};
    n->color = {255, 255, 255, 255};
    n->np_geometry_id = g.geometry;
    n->np_texture_id = g.texture;
    n->record_id = g.record;
    n->tag_mode = 0;
  }
  std::string text = npTestSceneText(d);
  npTestContextFree(d);
  return npWriteFile(dir + "/scene.csv", text);
}

// Share of the pixels in the square of half-size r around (cx, cy) where channel c (0 R, 1 G, 2 B)
// exceeds both others by 40.
double Dominant(const std::vector<unsigned char>& rgb, int width, int cx, int cy, int r, int c) {
  int hit = 0, all = 0;
  for (int y = cy - r; y <= cy + r; y++)
    for (int x = cx - r; x <= cx + r; x++, all++) {
      const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      hit += p[c] > p[(c + 1) % 3] + 40 && p[c] > p[(c + 2) % 3] + 40;
    }
  return static_cast<double>(hit) / all;
}

TEST(GlyphsProgram, TexturedAndModelGlyphsShowAndArePickedByAClick) {
  std::string dir = ProgramFolder("glyphs-program");
  ASSERT_TRUE(npMakeImage(dir + "/usr/images/green.png", "-size 32x32 xc:#00D200"));
  ASSERT_TRUE(npMakeImage(dir + "/usr/global/models/blue.png", "-size 16x16 xc:#0000E6"));
  npWriteFile(dir + "/usr/global/models/cube.obj", npCubeOBJ("cube.mtl"));
  npWriteFile(dir + "/usr/global/models/cube.mtl", npSkinMTL("map_Kd blue.png\n"));
  std::string scene = SceneFile(dir);
  // Bad files opened before the scene: each says what is wrong with it and the program goes on.
  ASSERT_TRUE(npMakeImage(dir + "/whole.png", "-size 40x30 xc:red"));
  std::string whole;
  {
    std::ifstream in(dir + "/whole.png", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  npWriteFile(dir + "/truncated.png", whole.substr(0, 60));
  npWriteFile(dir + "/empty.png", "");
  npWriteFile(dir + "/text.obj", "a text file that only has an obj name\n");
  npWriteFile(dir + "/lost.obj", npCubeOBJ("lost.mtl"));
  npWriteFile(dir + "/lost.mtl", npSkinMTL("map_Kd gone.png\n"));
  std::vector<std::string> args;
  for (const char* bad : {"truncated.png", "empty.png", "text.obj", "lost.obj"}) {
    args.push_back("-f");
    args.push_back(dir + "/" + bad);
  }
  args.push_back("-f");
  args.push_back(scene);

  NPtestProgram tavu;
  std::string win = tavu.StartWindow(args, dir, dir + "/tavu");
  ASSERT_FALSE(win.empty()) << tavu.Out();
  std::string out = tavu.Out();
  // The start-up pass gave the image the first texture name and the model geometry 22 (shown as
  // 10000) with the image beside it as the second.
  EXPECT_NE(out.find("green.png\nTEST textureID: 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" geometry_id: 10000"), std::string::npos) << out;
  EXPECT_NE(out.find(" texture: blue.png"), std::string::npos) << out;
  npTestXdo("windowmove --sync " + win + " 0 0");  // wholly on the screen, so that it can be read
  ASSERT_NE(tavu.WaitFor("Open: " + scene), std::string::npos) << tavu.Out();
  Pause(1500);
  out = tavu.Out();
  for (const std::string& error :
       {"err 4303 - could not decode image: " + dir + "/truncated.png", "err 4303 - not an image file: " + dir + "/empty.png",
        std::string("err 4088 - aiErr:  Validation failed"), std::string(" missing texture: gone.png")})
    EXPECT_NE(out.find(error), std::string::npos) << error << "\n" << out;

  // The window is 1280 x 720 and the camera keeps the view the scene was saved with: straight down
  // on the origin, where the sphere lies, from 316 units up; 30 world units are about 108 pixels.
  const int kW = 1280, kH = 720, kCx = 640, kCy = 360, kPx30 = 108;
  std::vector<unsigned char> shot = npTestGrabWindow(win, kW, kH);
  ASSERT_EQ(shot.size(), static_cast<size_t>(kW) * kH * 3);
  std::ofstream(dir + "/shot.ppm", std::ios::binary)
      << "P6\n" << kW << " " << kH << "\n255\n" << std::string(shot.begin(), shot.end());  // kept for a look
  // The sphere's middle carries the current glyph's wire highlight and its pin's stem runs down from
  // the centre: the rim is read on the diagonals instead.
  for (auto [dx, dy] : {std::pair{-22, -22}, {22, -22}, {-22, 22}, {22, 22}})
    EXPECT_GT(Dominant(shot, kW, kCx + dx, kCy + dy, 3, 1), 0.8) << "the sphere does not show its green texture";
  EXPECT_GT(Dominant(shot, kW, kCx + kPx30, kCy, 12, 2), 0.8) << "the model does not show its blue texture";
  EXPECT_LT(Dominant(shot, kW, kCx + kPx30 / 2, kCy - 60, 8, 1) + Dominant(shot, kW, kCx + kPx30 / 2, kCy - 60, 8, 2),
            0.1)
      << "the background between the glyphs is coloured";

  // A click on the model picks it (its description is posted, as it was not current) ...
  size_t before = tavu.Size();
  npTestXdo("mousemove --window " + win + " " + std::to_string(kCx + kPx30) + " " + std::to_string(kCy));
  Pause(100);
  npTestXdo("click 1");
  EXPECT_NE(tavu.WaitFor("rec: 202", before, 10), std::string::npos) << tavu.Out().substr(before);
  // ... and once the camera has turned to the model, a click on the sphere picks the sphere.
  Pause(1000);
  before = tavu.Size();
  npTestXdo("mousemove --window " + win + " " + std::to_string(kCx - kPx30) + " " + std::to_string(kCy));
  Pause(100);
  npTestXdo("click 1");
  EXPECT_NE(tavu.WaitFor("rec: 101", before, 10), std::string::npos) << tavu.Out().substr(before);
  tavu.Stop();
}

}  // namespace
