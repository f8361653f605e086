// Frame steps that need no window: the selection list, the node update kept off data roots while a
// load runs, the start-up commands on the sixth frame, the bounds of window settings, and the pick
// substitution of wire shapes.
#include <gtest/gtest.h>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "render/npframe.h"
#include "render/npgeometry.h"
#include "render/npwindow.h"

namespace {

struct FrameTest : ::testing::Test {
  NPdata* data = nullptr;
  void SetUp() override { data = npTestContext(); }
  void TearDown() override { npTestContextFree(data); }
};

TEST_F(FrameTest, SelectionListHoldsSelectedGlyphsAndLinksByIdOrder) {
  NPnode* a = npNodeNew(kNPnodeGlyph, data->node.grid, data);
  NPnode* b = npNodeNew(kNPnodeGlyph, data->node.grid, data);
  NPnode* c = npNodeNew(kNPnodeGlyph, a, data);
  NPnode* link = npNodeLink(nullptr, a, b, data);
  ASSERT_NE(link, nullptr);
  NPnode* grid = npNodeNew(kNPnodeGrid, data->node.grid, data);
  for (NPnode* n : {c, link, a, grid}) n->selected = 1;
  data->node.camera->selected = 1;
  npFrameSelectionList(data);
  ASSERT_EQ(data->node.sel_count, 3);
  EXPECT_EQ(data->node.sel[0], a);
  EXPECT_EQ(data->node.sel[1], c);
  EXPECT_EQ(data->node.sel[2], link);
  a->selected = 0;
  npFrameSelectionList(data);
  EXPECT_EQ(data->node.sel_count, 2);
}

TEST_F(FrameTest, DataRootsRestWhileALoadRuns) {
  NPnode* g = npNodeNew(kNPnodeGlyph, data->node.grid, data);
  g->rotate = {0, 0, 0};
  g->rotate_rate = {0, 0, 5};
  NPnode* cam = data->node.camera->child[0];
  cam->rotate_rate = {0, 0, 1};
  float cam_roll = cam->rotate.z;
  data->node.loads_in_flight = 1;
  npFrameUpdate(data);
  EXPECT_FLOAT_EQ(g->rotate.z, 0);
  EXPECT_FLOAT_EQ(cam->rotate.z, cam_roll + 1);  // the camera root is always updated
  data->node.loads_in_flight = 0;
  npFrameUpdate(data);
  EXPECT_FLOAT_EQ(g->rotate.z, 5);
  EXPECT_EQ(data->win.frame_count, 2);
}

TEST_F(FrameTest, StartUpCommandsRunOnTheSixthFrameOnly) {
  // "-c 4242" steps the HUD level once; frames 1 to 5 show the scene as start-up left it.
  char a0[] = "tavu", a1[] = "-c", a2[] = "4242";
  char* argv[] = {a0, a1, a2, nullptr};
  data->run.argc = 3;
  data->run.argv = argv;
  data->start.commands_accepted = true;  // start-up's second phase has finished
  int level = data->console.hud_level;
  for (int frame = 1; frame <= 8; frame++) {
    npFrameUpdate(data);
    int want = frame < 6 ? level : (level + 1) % 4;
    EXPECT_EQ(data->console.hud_level, want) << "frame " << frame;
  }
  data->run.argc = 0;
  data->run.argv = nullptr;
}

TEST_F(FrameTest, WindowSettingsAreHeldToTheScreen) {
  struct Case {
    int w, h, x, y;         // settings as a file holds them
    int screen_w, screen_h; // 0: not known yet
    int want_w, want_h, want_x, want_y;
    const char* error;      // "" when nothing changes
  } cases[] = {
      {100000, 100000, 64, 48, 1280, 720, 1280, 720, 64, 48, "err 8488"},
      {800, 600, -100000, -100000, 1280, 720, 800, 600, 0, 0, "err 8490"},
      {800, 600, 5000, 3000, 1280, 720, 800, 600, 1280 - 64, 720 - 64, "err 8490"},
      {800, 600, 5000, -1, 0, 0, 800, 600, 5000, 0, "err 8490"},  // without the screen: only negatives
      {0, 600, 10, 10, 1280, 720, 1280, 720, 10, 10, "err 8489"},
      {800, 600, 1216, 656, 1280, 720, 800, 600, 1216, 656, ""},
  };
  for (const Case& c : cases) {
    NPwindowData& w = data->win;
    w.window_size_x = c.w;
    w.window_size_y = c.h;
    w.position_x = c.x;
    w.position_y = c.y;
    testing::internal::CaptureStdout();
    npWindowClampSettings(c.screen_w, c.screen_h, data);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.window_size_x, c.want_w) << c.w;
    EXPECT_EQ(w.window_size_y, c.want_h) << c.h;
    EXPECT_EQ(w.position_x, c.want_x) << c.x;
    EXPECT_EQ(w.position_y, c.want_y) << c.y;
    if (c.error[0]) EXPECT_NE(out.find(c.error), std::string::npos) << out;
    else EXPECT_EQ(out, "");
  }
}

TEST(FrameRules, PickPassDrawsWireShapesSolid) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 3}, {6, 7}, {16, 16}, {17, 16}, {18, 19},
                                       {20, 21}, {21, 21}, {22, 22}, {23, 23}};
  for (auto [g, want] : cases) {
    EXPECT_EQ(npGeometryPickId(g, true), want) << g;
    EXPECT_EQ(npGeometryPickId(g, false), g) << g;
  }
}

}  // namespace
