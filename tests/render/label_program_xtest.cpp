// End to end under the X server, read from the program's window pixels and driven by real X input
// (xdotool): labels of a 3,000-row table of points in the first view and more of them when zoomed
// in, never overlapping, off the HUD column, readable on white and on black; Home's framing kept
// through a background click and clear of the HUD column; Shift+Home after a Select drag framing
// what the rectangle selected.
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
constexpr int kColumnRight = 150, kColumnBottom = 512;  // the HUD column at the top left

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Box {
  int x0, y0, x1, y1;  // inclusive, y from the top
  int pixels;
};

using Frame = std::vector<unsigned char>;

const unsigned char* At(const Frame& f, int x, int y) { return &f[(static_cast<size_t>(y) * kW + x) * 3]; }

// Connected regions (4-neighbours) of the pixels that pass `take`.
template <class Take>
std::vector<Box> Regions(const Frame& f, Take take) {
  std::vector<char> seen(static_cast<size_t>(kW) * kH, 0);
  std::vector<Box> out;
  std::vector<int> stack;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      size_t i = static_cast<size_t>(y) * kW + x;
      if (seen[i] || !take(At(f, x, y))) continue;
      Box b{x, y, x, y, 0};
      seen[i] = 1;
      stack.push_back(static_cast<int>(i));
      while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        int px = p % kW, py = p / kW;
        b.x0 = std::min(b.x0, px), b.x1 = std::max(b.x1, px), b.y0 = std::min(b.y0, py), b.y1 = std::max(b.y1, py);
        b.pixels++;
        const int nx[4] = {px - 1, px + 1, px, px}, ny[4] = {py, py, py - 1, py + 1};
        for (int k = 0; k < 4; k++) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= kW || ny[k] >= kH) continue;
          size_t j = static_cast<size_t>(ny[k]) * kW + nx[k];
          if (!seen[j] && take(At(f, nx[k], ny[k]))) {
            seen[j] = 1;
            stack.push_back(static_cast<int>(j));
          }
        }
      }
      out.push_back(b);
    }
  return out;
}

// A label over white is a dark grey box (the label box over the background) holding light text: a
// region of box pixels at least label-high is one label, the light text holes inside it included in
// its bounds. The HUD column (light grey boxes) and the console lines at the bottom are left out.
bool LabelBox(const unsigned char* p) {
  return p[0] < 110 && p[1] < 110 && p[2] < 110 && std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
}

std::vector<Box> Labels(const Frame& f) {
  std::vector<Box> out;
  for (const Box& b : Regions(f, LabelBox)) {
    int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
    if (h >= 10 && w >= 30 && b.y1 < kH - 70) out.push_back(b);
  }
  return out;
}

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

TEST_F(LabelProgram, LabelsOfThreeThousandPointsDoNotOverlapAndMoreShowWhenZoomedIn) {
  Launch(Points("labels3000", 75, 40, true), {"-c", "4319"});  // white background
  Frame first = Grab();
  std::vector<Box> labels = Labels(first);
  EXPECT_GE(labels.size(), 36u) << "dozens of names in the first view";
  int central = 0;
  for (const Box& b : labels) {
    int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
    EXPECT_GE(h, 12) << "readable height at " << b.x0 << "," << b.y0;
    // Boxes that touched or overlapped would merge into a region taller or wider than one label
    // ("Site 2999" is about 80 pixels wide), or an L-shaped one, partly empty.
    EXPECT_LE(h, 30) << b.x0 << "," << b.y0;
    EXPECT_LE(w, 120) << b.x0 << "," << b.y0;
    EXPECT_GE(b.pixels, w * h * 3 / 10) << b.x0 << "," << b.y0;
    EXPECT_FALSE(b.x0 < kColumnRight && b.y0 < kColumnBottom) << "under the HUD column at " << b.x0 << "," << b.y0;
    if (b.x0 >= kW / 4 && b.x1 < 3 * kW / 4 && b.y0 >= kH / 4 && b.y1 < 3 * kH / 4) central++;
  }
  // Each step of Alt+Z changes the labels: Glyph Scale makes these small dots' labels smaller,
  // Distance Scale larger, then all are hidden, and the next step is Fixed Size again.
  auto median_height = [](std::vector<Box> boxes) {
    if (boxes.empty()) return 0;
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.y1 - a.y0 < b.y1 - b.y0; });
    return boxes[boxes.size() / 2].y1 - boxes[boxes.size() / 2].y0 + 1;
  };
  int fixed = median_height(labels);
  std::vector<int> heights;
  for (int step = 0; step < 4; step++) {
    Xdo("key --window " + win + " alt+z");
    Pause(800);
    heights.push_back(median_height(Labels(Grab())));
  }
  EXPECT_LT(heights[0], fixed) << "Glyph Scale";
  EXPECT_GT(heights[1], fixed) << "Distance Scale";
  EXPECT_EQ(heights[2], 0) << "Hide All";
  EXPECT_EQ(heights[3], fixed) << "Fixed Size";
  // About twice as close (three wheel steps in camera mode): the middle quarter of the first view
  // fills the window and shows more of its labels.
  Xdo("key c");
  Pause(300);
  Move(kW / 2, kH / 2);
  for (int i = 0; i < 3; i++) {
    Xdo("click 4");
    Pause(150);
  }
  Pause(2500);
  std::vector<Box> zoomed = Labels(Grab());
  EXPECT_GT(static_cast<int>(zoomed.size()), central + 10) << "the first view's middle held " << central;
}

TEST_F(LabelProgram, LabelsReadOnBlack) {
  Launch(Points("labelsblack", 75, 40, true));
  Frame f = Grab();
  // Light text pixels right of the HUD column (the glyphs are magenta, the background black); the
  // text of a magenta glyph is light pink, (240, 170, 240) over its box.
  int light = 0;
  for (int y = 0; y < kH - 70; y++)
    for (int x = kColumnRight; x < kW; x++) {
      const unsigned char* p = At(f, x, y);
      if (std::min({p[0], p[1], p[2]}) > 140) light++;
    }
  EXPECT_GT(light, 3000);
}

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
