// End to end: the real program under the X server, driven by real X input events (xdotool) and
// observed through what it posts to standard output. The scene is a node table written by the
// program's own writer and loaded with -f.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "common/npprogram.h"
#include "common/nptest.h"

namespace {

std::string Xdo(const std::string& args) { return npTestXdo(args); }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using Ball = NPtestBall;

class InputE2E : public ::testing::Test {
 protected:
  NPtestProgram tavu;
  std::string win;
  // The window is 1280 x 720; the main camera looks straight down and orbits the current glyph
  // (the first one loaded), which is at the window centre; about 3.1 pixels per world unit.
  static constexpr int kCx = 640, kCy = 360;
  static constexpr int kPx30 = 94;  // 30 world units in pixels

  void Launch(const std::vector<Ball>& balls, const std::vector<std::string>& extra = {}) {
    std::string file = npTestBallScene(::testing::UnitTest::GetInstance()->current_test_info()->name(), balls);
    std::vector<std::string> args = {"-f", file};
    args.insert(args.end(), extra.begin(), extra.end());
    win = tavu.StartWindow(args);
    ASSERT_FALSE(win.empty()) << tavu.Out();
    // Wait for the load and a few frames (the flags run on the sixth frame).
    ASSERT_NE(tavu.WaitFor("command line flag: -f"), std::string::npos) << tavu.Out();
    Pause(1500);
  }
  void Move(int x, int y) { Xdo("mousemove --window " + win + " " + std::to_string(x) + " " + std::to_string(y)); }
  void Click(int x, int y) {
    Move(x, y);
    Pause(100);
    Xdo("click 1");
    Pause(300);
  }
  void Key(const char* key) {
    Xdo(std::string("key ") + key);
    Pause(300);
  }
  // Drags with the left button from (x0, y0) to (x1, y1) in steps spread over several frames.
  void Drag(int x0, int y0, int x1, int y1) {
    Move(x0, y0);
    Pause(100);
    Xdo("mousedown 1");
    Pause(100);
    for (int i = 1; i <= 10; i++) {
      Move(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10);
      Pause(40);
    }
    Pause(100);
    Xdo("mouseup 1");
    Pause(300);
  }
  // Presses "[" (set lower limit) and returns the posted position line after `from`.
  std::string Position(size_t* from) {
    size_t start = tavu.Size();
    Key("bracketleft");
    size_t p = tavu.WaitFor("Set Lower Limit x:", start, 10);
    if (p == std::string::npos) return "";
    std::string out = tavu.Out();
    size_t e = out.find('\n', p);
    if (from) *from = e;
    return out.substr(p, e - p);
  }
  static float XOf(const std::string& line) {
    size_t p = line.find("x: ");
    return p == std::string::npos ? -1e9f : std::stof(line.substr(p + 3));
  }
  void TearDown() override { tavu.Stop(); }
};

TEST_F(InputE2E, LeftClickOnAGlyphPicksAndSelectsIt) {
  Launch({{0, 0}, {30, 0}});
  // The click makes the second glyph current (its description is posted, as it was not current)
  // and selects it alone; a colour step then fans out over the selection of one.
  size_t before = tavu.Size();
  Click(kCx + kPx30, kCy);
  EXPECT_NE(tavu.WaitFor("solo   glyph  level: 1", before, 10), std::string::npos) << tavu.Out().substr(before);
  before = tavu.Size();
  Key("equal");
  tavu.WaitFor("palette_id:", before, 10);
  Pause(300);
  std::string out = tavu.Out().substr(before);
  EXPECT_EQ(out.find("palette_id:"), out.rfind("palette_id:")) << out;
  EXPECT_NE(out.find("palette_id:"), std::string::npos) << out;
  // A right click adds the first glyph to the selection: the colour step now reaches both, which
  // shows that the left click had selected the second one. The orbit has moved to the second glyph
  // meanwhile, so the first one lies left of the centre.
  Pause(1000);
  Move(kCx - kPx30, kCy);
  Pause(100);
  Xdo("click 3");
  Pause(300);
  before = tavu.Size();
  Key("equal");
  tavu.WaitFor("palette_id:", before, 10);
  Pause(300);
  out = tavu.Out().substr(before);
  int lines = 0;
  for (size_t p = out.find("palette_id:"); p != std::string::npos; p = out.find("palette_id:", p + 1)) lines++;
  EXPECT_EQ(lines, 2) << out;
  // A click on the background picks nothing: no description is posted.
  before = tavu.Size();
  Click(100, 650);
  Pause(300);
  EXPECT_EQ(tavu.Out().find("glyph  level", before), std::string::npos);
}

TEST_F(InputE2E, HoldingDMovesTheGlyphAndReleasingStopsIt) {
  Launch({{0, 0}});
  Click(kCx, kCy);
  float x0 = XOf(Position(nullptr));
  ASSERT_GT(x0, -1e8f) << tavu.Out();
  Xdo("keydown d");
  Pause(1000);
  float held = XOf(Position(nullptr));  // "[" while D is held: still moving
  Pause(500);
  Xdo("keyup d");
  Pause(300);
  float x1 = XOf(Position(nullptr));
  Pause(700);
  float x2 = XOf(Position(nullptr));
  EXPECT_GT(held, x0 + 0.04f) << tavu.Out();  // at least one frame of the 0.05 rate
  EXPECT_GT(x1, held) << tavu.Out();
  EXPECT_NEAR(x2, x1, 1e-3) << tavu.Out();
}

TEST_F(InputE2E, SelectToolSelectsWhatLiesInTheRectangle) {
  // Three glyphs: at the centre, right of it, and far above it.
  Launch({{0, 0}, {30, 0}, {0, 70}}, {"-c", "4365", "-c", "4365", "-c", "4365"});
  ASSERT_NE(tavu.WaitFor("tool: Select"), std::string::npos) << tavu.Out();
  // A Shift tap before the drag: once released, Shift must no longer count as held (it would turn
  // the region into a deselection).
  Key("shift");
  size_t before = tavu.Size();
  Drag(kCx - 60, kCy - 50, kCx + 160, kCy + 50);
  ASSERT_NE(tavu.WaitFor("Region W:  220  H: -100", before, 10), std::string::npos) << tavu.Out().substr(before);
  Pause(300);
  // The Select tool fans every command out over the selection: one colour line per selected node.
  before = tavu.Size();
  Key("equal");
  tavu.WaitFor("palette_id:", before, 10);
  Pause(300);
  std::string out = tavu.Out().substr(before);
  int lines = 0;
  for (size_t p = out.find("palette_id:"); p != std::string::npos; p = out.find("palette_id:", p + 1)) lines++;
  EXPECT_EQ(lines, 2) << out;
}

TEST_F(InputE2E, ShiftHomeFramesTheSelectionAndHomeEverything) {
  // Glyphs of radius 10 at (0, 0), (30, 0) and (0, 70): the selection is the clicked one, everything
  // spans x -10 .. 40 and y -10 .. 80.
  Launch({{0, 0}, {30, 0}, {0, 70}});
  Click(kCx + kPx30, kCy);
  size_t before = tavu.Size();
  Key("shift+Home");
  EXPECT_NE(tavu.WaitFor("View selection: 30, 0, 0", before, 10), std::string::npos) << tavu.Out().substr(before);
  before = tavu.Size();
  Key("Home");
  EXPECT_NE(tavu.WaitFor("View all: 15, 35, 0", before, 10), std::string::npos) << tavu.Out().substr(before);
}

TEST_F(InputE2E, BackgroundDragOrbitsTheCamera) {
  Launch({{0, 0}});
  Key("c");
  ASSERT_NE(tavu.WaitFor("mode: Cam"), std::string::npos) << tavu.Out();
  std::string a = Position(nullptr);
  Drag(200, 600, 600, 600);
  Pause(500);
  std::string b = Position(nullptr);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b) << tavu.Out();
}

}  // namespace
