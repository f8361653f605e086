// HUD drawing under the X server: each case runs in its own child process with a GLUT window, draws
// the HUD in the overlay view the frame loop uses and reads the frame back. Checks where the item
// column, the frame-rate readout, a glyph's tag, the slider and console lines appear, and that HUD
// items are drawn in their pick colours in the pick pass. The last case reads the window of the real
// program with and without its HUD.
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "render/nphud.h"
#include "render/nptag.h"

namespace {

constexpr int kW = 640, kH = 480;

// Keeps one X connection open for the whole run: an X server resets when its last client leaves
// and refuses connections meanwhile, which would make the next child's window fail at random.
class KeepDisplay : public ::testing::Environment {
 public:
  void SetUp() override { display_ = XOpenDisplay(nullptr); }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

 private:
  Display* display_ = nullptr;
};
const auto* const kKeepDisplay = ::testing::AddGlobalTestEnvironment(new KeepDisplay);

// Runs fn in a child process that has a 640 x 480 GLUT window and a full context with fonts; returns
// the child's exit code (fn's result), or -1 when it crashed.
int RunGl(const std::function<int(NPdata*)>& fn) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    int argc = 1;
    char arg0[] = "hud_xtest";
    char* argv[] = {arg0, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kW, kH);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("hud_xtest");
    NPdata* d = npTestContext();
    d->start.display_ready = true;
    d->win.width = kW;
    d->win.height = kH;
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, static_cast<double>(kW) / kH, 0.2, 2000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 100, 0, 1e-8, 99, 0, 0, 1);  // the frame loop's HUD overlay view
    npFontsInit(d);
    for (auto& line : d->console.lines) line[0] = '\0';
    int rc = fn(d);
    fflush(stdout);
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One HUD frame over a black background, read back as RGB rows from the top.
std::vector<unsigned char> Frame(NPdata* d) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  npHudTextUpdate(d);
  npHudDraw(d);
  glFinish();
  std::vector<unsigned char> px(kW * kH * 3), rows(kW * kH * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  for (int y = 0; y < kH; y++) memcpy(&rows[y * kW * 3], &px[(kH - 1 - y) * kW * 3], kW * 3);
  return rows;
}

// Pixels in [x0, x1) x [y0, y1) (y from the top) with a channel above `level`.
int Lit(const std::vector<unsigned char>& f, int x0, int y0, int x1, int y1, int level = 40) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const unsigned char* p = &f[(y * kW + x) * 3];
      if (p[0] > level || p[1] > level || p[2] > level) n++;
    }
  return n;
}

// A yellow glyph whose tag "GLYPH TAG" is put on the screen list at window (400, 200).
void AddGlyphTag(NPdata* d) {
  NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  npTagSetText(g->tag, "GLYPH TAG", d);
  g->color = {255, 255, 0, 255};
  g->tag_mode = 1;
  g->screen = {400, 200, 0.5f};
  d->tags.screen_list[d->tags.screen_count++] = g;
}

struct Regions {
  int column, fps, glyph, slider, empty;
};

Regions Measure(NPdata* d) {
  AddGlyphTag(d);
  std::vector<unsigned char> f = Frame(d);
  Regions r{Lit(f, 0, 0, 150, 230), Lit(f, 530, 0, kW, 20), Lit(f, 395, 240, 540, 295),
            Lit(f, 295, kH - 40, 345, kH - 5, 20), Lit(f, 200, 60, 380, 200)};
  fprintf(stderr, "column %d fps %d glyph %d slider %d empty %d\n", r.column, r.fps, r.glyph, r.slider, r.empty);
  return r;
}

struct LevelCase {
  int hud_level, tag_view, track_frames;
  bool column, fps, glyph, slider;
};

TEST(HudDraw, HudLevelAndTagViewModeChooseWhatIsShown) {
  const LevelCase cases[] = {
      {2, 1, 100, true, true, true, true},    {1, 1, 100, false, true, true, true},
      {0, 1, 100, false, false, true, false}, {2, 0, 100, true, true, false, true},
      {0, 0, 100, false, false, false, false}, {3, 2, 0, true, true, true, false},
  };
  for (const LevelCase& c : cases) {
    int rc = RunGl([&](NPdata* d) {
      d->console.hud_level = c.hud_level;
      d->node.current_cam->tag_mode = c.tag_view;
      d->node.current_cam->translate = {0, 0, 0};
      d->console.hud_track_frames = c.track_frames;  // the slider sits mid-way: bottom centre
      d->console.hud_track_frame = c.track_frames / 2;
      Regions r = Measure(d);
      int bad = 0;
      if ((r.column > 200) != c.column) bad |= 1;
      if ((r.fps > 50) != c.fps) bad |= 2;
      if ((r.glyph > 100) != c.glyph) bad |= 4;
      if ((r.slider > 30) != c.slider) bad |= 8;
      if (r.empty != 0) bad |= 16;
      if (d->tags.screen_count != 0) bad |= 32;  // the list is emptied by the draw
      return bad;
    });
    EXPECT_EQ(rc, 0) << "hud_level " << c.hud_level << " tag view " << c.tag_view << " tracks " << c.track_frames;
  }
}

TEST(HudDraw, ConsoleLinesPostedAfterStartAppearInTheConsoleArea) {
  int rc = RunGl([](NPdata* d) {
    d->console.hud_level = 1;
    std::vector<unsigned char> before = Frame(d);
    npPostMsg("CONSOLE LINE WWWWWWWW", kNPmsgInfo, d);
    npMsgTransfer(d);
    std::vector<unsigned char> after = Frame(d);
    int a = Lit(before, 0, kH - 30, 400, kH, 150), b = Lit(after, 0, kH - 30, 400, kH, 150);
    // Level 1 shows one line: an older line is not shown once a newer one arrives.
    npPostMsg("", kNPmsgInfo, d);
    npMsgTransfer(d);
    int c = Lit(Frame(d), 0, kH - 30, 400, kH, 150);
    fprintf(stderr, "console before %d after %d next %d\n", a, b, c);
    return (a == 0 ? 0 : 1) | (b > 200 ? 0 : 2) | (c == 0 ? 0 : 4);
  });
  EXPECT_EQ(rc, 0);
}

TEST(HudDraw, ItemsAreDrawnInTheirPickColoursInThePickPass) {
  int rc = RunGl([](NPdata* d) {
    d->win.pick_pass = 1;
    npHudTextUpdate(d);
    NPnode* col[kNPhudItemMax];
    int n = npHudColumnItems(col, kNPhudItemMax, d);
    float s = npHudColumnScale(n, kH, 0.5f);
    int bad = 0;
    std::vector<unsigned char> f = Frame(d);
    for (int k = 0; k < n; k++) {
      // Centre of item k's box: boxes run from y -15 to 33 and x -9 to 305 of the item's origin.
      float x = 6.0f + 0.9f * s * 148.0f;
      float y = 5.0f - (k + 1) * 48.0f * s + 9.0f * s;
      int px = static_cast<int>(x), py = static_cast<int>(-y);
      const unsigned char* p = &f[(py * kW + px) * 3];
      const uint8_t* want = col[k]->pick_color;
      if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2]) {
        fprintf(stderr, "item %d at %d,%d: %d %d %d\n", col[k]->hud_item, px, py, p[0], p[1], p[2]);
        bad = 1;
      }
    }
    return bad;
  });
  EXPECT_EQ(rc, 0);
}

TEST(HudDraw, SelectToolRectangleIsOutlinedWhileShown) {
  for (bool shown : {true, false}) {
    int rc = RunGl([&](NPdata* d) {
      d->console.hud_level = 0;
      d->mouse.tool = 1;
      NPnode* box = d->tool.select_box;
      if (!box) return 100;
      box->set_lo = {200, 100, 0};  // window pixels from the bottom left
      box->set_hi = {400, 300, 0};
      box->hide = !shown;
      std::vector<unsigned char> f = Frame(d);
      // Left edge of the outline at x = 201, rows 180..380 from the top; nothing outside it.
      int edge = Lit(f, 199, 190, 204, 370, 60), outside = Lit(f, 420, 50, 600, 400, 10);
      fprintf(stderr, "rectangle shown %d edge %d outside %d\n", shown, edge, outside);
      return ((edge > 150) == shown ? 0 : 1) | (outside == 0 ? 0 : 2);
    });
    EXPECT_EQ(rc, 0) << "shown " << shown;
  }
}

// ---- The real program ----------------------------------------------------------------------------

// Pixels that are near white (HUD text and borders; the grid lines are coloured).
int White(const std::vector<unsigned char>& f, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const unsigned char* p = &f[(y * kW + x) * 3];
      if (p[0] > 120 && p[1] > 120 && p[2] > 120) n++;
    }
  return n;
}

struct ProgramView {
  int column = 0, fps = 0, console = 0, grid = 0;
};

// Runs the program, brings its window to 640 x 480 at the screen's corner and reads it until
// `done` holds for a frame (or a time limit passes). Returns what the last frame showed.
ProgramView WatchProgram(const std::vector<std::string>& args, const std::function<bool(const ProgramView&)>& done) {
  ProgramView v;
  npTestWatchProgram(args, kW, kH, [&](const std::vector<unsigned char>& f) {
    v.column = White(f, 0, 0, 150, 200);
    v.fps = White(f, 540, 0, kW, 20);
    v.console = White(f, 0, kH - 60, 400, kH);
    v.grid = Lit(f, 0, 0, kW, kH);
    return done(v);
  });
  fprintf(stderr, "program column %d fps %d console %d lit %d\n", v.column, v.fps, v.console, v.grid);
  return v;
}

TEST(HudDraw, TheProgramShowsItsHudAndHidesItAtLevelZero) {
  ProgramView on = WatchProgram({}, [](const ProgramView& v) { return v.column > 500 && v.fps > 20 && v.console > 50; });
  EXPECT_GT(on.column, 500);
  EXPECT_GT(on.fps, 20);
  EXPECT_GT(on.console, 50);  // the start-up lines posted once the window is up
  // Two HUD-level steps on the sixth frame: 2 -> 3 -> 0.
  ProgramView off = WatchProgram({"-c", "4242", "4242"},
                                 [](const ProgramView& v) { return v.grid > 1000 && v.column + v.fps + v.console == 0; });
  EXPECT_GT(off.grid, 1000);  // the scene is still drawn
  EXPECT_EQ(off.column, 0);
  EXPECT_EQ(off.fps, 0);
  EXPECT_EQ(off.console, 0);
}

}  // namespace
