// End to end under the X server, read from the program's window pixels and driven by real X input
// (xdotool): Home's framing kept through a background click and clear of the HUD column; Shift+Home
// after a Select drag framing what the rectangle selected.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "common/npprogram.h"
#include "common/nptest.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr int kColumnRight = 150;  // right edge of the HUD column at the top left

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Box {
  int x0, y0, x1, y1;  // inclusive, y from the top
  int pixels;
};

using Frame = std::vector<unsigned char>;

const unsigned char* At(const Frame& f, int x, int y) { return &f[(static_cast<size_t>(y) * kW + x) * 3]; }

// Pixels of the magenta glyphs (the HUD, grid and labels have no magenta).
bool Magenta(const unsigned char* p) { return p[0] > 150 && p[2] > 150 && p[1] < 110; }

Box Bounds(const Frame& f, bool (*take)(const unsigned char*)) {
  Box b{kW, kH, -1, -1, 0};
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++)
      if (take(At(f, x, y))) {
        b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
        b.pixels++;
      }
  return b;
}

// A table of points on a grid: cols x rows points 10 apart, magenta, with names when named.
std::string Points(const char* name, int cols, int rows, bool named) {
  std::string path = npTestTempDir(name) + "/points.csv";
  std::ofstream out(path);
  out << (named ? "name,x,y,size,colour\n" : "x,y,size,colour\n");
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < cols; i++) {
      if (named) out << "Site " << (j * cols + i) << ",";
      out << i * 10 << "," << j * 10 << ",1.5,magenta\n";
    }
  return path;
}

class LabelProgram : public ::testing::Test {
 protected:
  NPtestProgram tavu;
  std::string win;
  void Launch(const std::string& file, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"-f", file};
    args.insert(args.end(), extra.begin(), extra.end());
    win = tavu.StartWindow(args);
    ASSERT_FALSE(win.empty()) << tavu.Out();
    npTestXdo("windowmove " + win + " 0 0");  // whole on the 1280 x 720 screen, to be read back
    ASSERT_NE(tavu.WaitFor("View all:"), std::string::npos) << tavu.Out();
    Pause(2500);  // the glide to the framed view
  }
  // The window's pixels; waits (a few seconds at most) until it is shown whole at the screen's corner.
  Frame Grab() {
    Frame f;
    for (int i = 0; i < 50 && f.size() != static_cast<size_t>(kW) * kH * 3; i++) {
      npTestXdo("windowmove " + win + " 0 0");
      Pause(100);
      f = npTestGrabWindow(win, kW, kH);
    }
    EXPECT_EQ(f.size(), static_cast<size_t>(kW) * kH * 3);
    if (f.size() != static_cast<size_t>(kW) * kH * 3) f.assign(static_cast<size_t>(kW) * kH * 3, 0);
    return f;
  }
  void Xdo(const std::string& args) { npTestXdo(args); }
  void Move(int x, int y) { Xdo("mousemove --window " + win + " " + std::to_string(x) + " " + std::to_string(y)); }
  void TearDown() override { tavu.Stop(); }
};

TEST_F(LabelProgram, HomeFramingStaysThroughABackgroundClickAndClearsTheHudColumn) {
  Launch(Points("framing", 40, 25, false));
  Xdo("key Home");
  Pause(2500);
  Box a = Bounds(Grab(), Magenta);
  ASSERT_GT(a.pixels, 1000);
  EXPECT_GT(a.x0, kColumnRight) << "the data starts right of the HUD column";
  EXPECT_LT(a.x1, kW - 10);
  // A click on the empty background, then a short wait for any glide.
  Move(kW - 30, kH - 110);
  Pause(100);
  Xdo("click 1");
  Pause(2500);
  Box b = Bounds(Grab(), Magenta);
  EXPECT_NEAR(b.x0, a.x0, 3);
  EXPECT_NEAR(b.x1, a.x1, 3);
  EXPECT_NEAR(b.y0, a.y0, 3);
  EXPECT_NEAR(b.y1, a.y1, 3);
}

TEST_F(LabelProgram, ShiftHomeAfterARegionDragFramesTheRegionsGlyphs) {
  // 40 x 25 points, x 0 .. 390 and y 0 .. 240; the rectangle covers the right part of the view.
  Launch(Points("region", 40, 25, false), {"-c", "4365", "-c", "4365", "-c", "4365"});
  ASSERT_NE(tavu.WaitFor("tool: Select"), std::string::npos) << tavu.Out();
  Box all = Bounds(Grab(), Magenta);
  ASSERT_GT(all.pixels, 1000);
  int x0 = all.x0 + (all.x1 - all.x0) * 3 / 4, x1 = all.x1 + 5;
  Move(x0, all.y0 - 5);
  Pause(100);
  Xdo("mousedown 1");
  Pause(100);
  for (int i = 1; i <= 10; i++) {
    Move(x0 + (x1 - x0) * i / 10, all.y0 - 5 + (all.y1 + 5 - (all.y0 - 5)) * i / 10);
    Pause(40);
  }
  Xdo("mouseup 1");
  Pause(500);
  size_t before = tavu.Size();
  Xdo("key shift+Home");
  std::string line = tavu.LineAfter("View selection: ", before, 10);
  ASSERT_FALSE(line.empty()) << tavu.Out().substr(before);
  float cx = 0, cy = 0, cz = 0, dist = 0;
  ASSERT_EQ(sscanf(line.c_str(), "%f, %f, %f distance: %f", &cx, &cy, &cz, &dist), 4) << line;
  EXPECT_GT(cx, 270.0f) << line;  // the right quarter of x 0 .. 390
  EXPECT_LT(cx, 400.0f) << line;
  EXPECT_NEAR(cy, 120.0f, 15.0f) << line;  // every row
  EXPECT_GT(dist, 50.0f) << "more than one glyph framed: " << line;
}

}  // namespace
