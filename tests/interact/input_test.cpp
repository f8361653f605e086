// Keyboard map and mouse tools without a window: key codes, the key tables, the modifier and mode
// rules, the console hand-over; click detection, the region rectangle, pick decoding, the tool
// actions (Link, Hide, Tag, Create), the wheel and the smoothing rings.
#include <GL/freeglut.h>
#include "interact/interact_fixture.h"
#include "interact/npkey.h"
#include "interact/npmouse.h"
#include "interact/npsmooth.h"
#include "node/nptagrec.h"

namespace {

using Keys = InteractTest;

TEST_F(Keys, CharactersAndSpecialKeysMapToLayoutIndependentCodes) {
  struct Case {
    int key;
    int code;
  };
  const Case chars[] = {
      {'a', 0},  {'A', 0},  {1, 0},    {'s', 1},   {'z', 6},   {26, 6},    {'4', 21},  {'$', 21},
      {'|', 42}, {'\\', 42}, {13, 36}, {9, 48},    {8, 52},    {127, 51},  {27, 53},   {' ', 49},
      {'`', 50}, {'~', 50}, {'@', 19}, {'"', 39},  {'?', 44},  {'h', 4},   {'m', 46},  {'#', 20},
      {200, -1}, {0, -1},   {'{', 33}, {'}', 30},
  };
  for (const Case& c : chars) EXPECT_EQ(npKeyCharCode((unsigned char)c.key), c.code) << c.key;
  const Case specials[] = {
      {GLUT_KEY_F1, 122}, {GLUT_KEY_F4, 118}, {GLUT_KEY_F8, 100}, {GLUT_KEY_LEFT, 123}, {GLUT_KEY_UP, 126},
      {GLUT_KEY_RIGHT, 124}, {GLUT_KEY_DOWN, 125}, {GLUT_KEY_PAGE_UP, 116}, {GLUT_KEY_END, 119},
      {GLUT_KEY_F12, -1}, {GLUT_KEY_INSERT, -1},
  };
  for (const Case& c : specials) EXPECT_EQ(npKeySpecialCode(c.key), c.code) << c.key;
}

TEST_F(Keys, TablesHoldTheCommandsAndTheStopTwins) {
  const int(*t)[256] = d->key.table;
  EXPECT_EQ(t[kNPkeyTablePress][2], kNPcmdMoveXPlus);
  EXPECT_EQ(t[kNPkeyTableRelease][2], kNPcmdMoveXPlusStop);
  EXPECT_EQ(t[kNPkeyTablePress][118], kNPcmdScreenshot);
  EXPECT_EQ(t[kNPkeyTablePress][125], kNPcmdNodeUp);
  EXPECT_EQ(t[kNPkeyTablePress][21], 0);  // the key 4
  int press = 0, release = 0, other = 0;
  for (int i = 0; i < 256; i++) {
    press += t[kNPkeyTablePress][i] != 0;
    release += t[kNPkeyTableRelease][i] != 0;
    for (int k : {0, 2, 4, 5, 6, 7}) other += t[k][i] != 0;
  }
  EXPECT_EQ(press, 58);
  EXPECT_EQ(release, 11);
  EXPECT_EQ(other, 0);
}

TEST_F(Keys, HoldingDMovesAndReleasingStops) {
  NPnode* g = RootGlyph();
  Current(g);
  npKeyModifiers(0, d);
  npKeyEvent('d', false, true, d);
  EXPECT_FLOAT_EQ(g->translate_rate.x, 0.05f);
  npKeyEvent('d', false, false, d);
  EXPECT_EQ(g->translate_rate.x, 0.0f);
  // Shift+A: the same key, the larger step.
  npKeyModifiers(GLUT_ACTIVE_SHIFT, d);
  npKeyEvent('A', false, true, d);
  EXPECT_FLOAT_EQ(g->translate_rate.x, -0.5f);
  npKeyEvent('A', false, false, d);
  EXPECT_EQ(g->translate_rate.x, 0.0f);
  // Alt+D spins about Y instead and its release stops the spin.
  npKeyModifiers(GLUT_ACTIVE_ALT, d);
  npKeyEvent('d', false, true, d);
  EXPECT_FLOAT_EQ(g->rotate_rate.y, 0.05f);
  EXPECT_EQ(g->translate_rate.x, 0.0f);
  npKeyEvent('d', false, false, d);
  EXPECT_EQ(g->rotate_rate.y, 0.0f);
}

// The modifier keys themselves arrive with the modifier bits of the state before them (X11): the
// press of Shift reports no Shift, its release still reports it. The key decides the flag.
TEST_F(Keys, ModifierKeysSetTheirFlagByPressAndRelease) {
  struct Case {
    int key, bit;
    bool NPkeyData::*flag;
  };
  const Case cases[] = {
      {GLUT_KEY_SHIFT_L, GLUT_ACTIVE_SHIFT, &NPkeyData::shift}, {GLUT_KEY_SHIFT_R, GLUT_ACTIVE_SHIFT, &NPkeyData::shift},
      {GLUT_KEY_CTRL_L, GLUT_ACTIVE_CTRL, &NPkeyData::ctrl},    {GLUT_KEY_CTRL_R, GLUT_ACTIVE_CTRL, &NPkeyData::ctrl},
      {GLUT_KEY_ALT_L, GLUT_ACTIVE_ALT, &NPkeyData::alt},       {GLUT_KEY_ALT_R, GLUT_ACTIVE_ALT, &NPkeyData::alt},
  };
  for (const Case& c : cases) {
    npKeyModifiers(0, d);  // as the press reports it
    EXPECT_EQ(Log([&] { npKeyEvent(c.key, true, true, d); }), "") << c.key;
    EXPECT_TRUE(d->key.*c.flag) << c.key;
    npKeyModifiers(c.bit, d);  // as the release reports it
    npKeyEvent(c.key, true, false, d);
    EXPECT_FALSE(d->key.*c.flag) << c.key;
  }
}

TEST_F(Keys, CameraModeArrowsTurnTheCameraAndNeverNavigate) {
  NPnode* g = RootGlyph();
  Glyph(g);
  Current(g);
  npKeyModifiers(0, d);
  npKeyEvent('c', false, true, d);
  NPnode* cam = d->node.current_cam;
  ASSERT_EQ(d->node.current_node, cam);
  npKeyEvent(GLUT_KEY_LEFT, true, true, d);
  EXPECT_FLOAT_EQ(cam->rotate_rate.y, -0.05f);
  npKeyEvent(GLUT_KEY_LEFT, true, false, d);
  EXPECT_EQ(cam->rotate_rate.y, 0.0f);
  npKeyEvent(GLUT_KEY_UP, true, true, d);
  EXPECT_FLOAT_EQ(cam->rotate_rate.x, -0.05f);
  EXPECT_EQ(d->node.current_node, cam);
}

TEST_F(Keys, AReleaseStopsWhatItsPressStartedWhenModifiersChangeMeanwhile) {
  // D held; a modifier goes down or up before D is released (GLUT then reports the control
  // character of Ctrl+D).
  struct Case {
    int press_mods, release_mods;
    unsigned char release_key;
  } cases[] = {
      {0, GLUT_ACTIVE_CTRL, 4},
      {0, GLUT_ACTIVE_ALT, 'd'},
      {GLUT_ACTIVE_ALT, 0, 'd'},
      {GLUT_ACTIVE_ALT, GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT, 4},
      {GLUT_ACTIVE_SHIFT, 0, 'd'},
  };
  NPnode* g = RootGlyph();
  Current(g);
  for (const Case& c : cases) {
    npKeyModifiers(c.press_mods, d);
    npKeyEvent(c.press_mods & GLUT_ACTIVE_SHIFT ? 'D' : 'd', false, true, d);
    bool moving = g->translate_rate.x != 0.0f || g->rotate_rate.y != 0.0f;
    EXPECT_TRUE(moving) << c.press_mods;
    npKeyModifiers(c.release_mods, d);
    Log([&] { npKeyEvent(c.release_key, false, false, d); });
    EXPECT_EQ(g->translate_rate.x, 0.0f) << c.press_mods << " -> " << c.release_mods;
    EXPECT_EQ(g->rotate_rate.y, 0.0f) << c.press_mods << " -> " << c.release_mods;
    // The modifiers now held stay as they are for the next key.
    EXPECT_EQ(d->key.ctrl, (c.release_mods & GLUT_ACTIVE_CTRL) != 0);
    EXPECT_EQ(d->key.alt, (c.release_mods & GLUT_ACTIVE_ALT) != 0);
  }
}

TEST_F(Keys, CtrlCombinationsConsoleAndDeadKeys) {
  NPnode* g = RootGlyph();
  Current(g);
  // Ctrl+A selects all; Ctrl+4 and the key 4 do nothing.
  npKeyModifiers(GLUT_ACTIVE_CTRL, d);
  std::string out = Log([&] { npKeyEvent(1, false, true, d); });
  EXPECT_EQ(out, "Select All\n");
  EXPECT_EQ(Log([&] { npKeyEvent('4', false, true, d); }), "");
  EXPECT_EQ(Log([&] { npKeyEvent(4, false, false, d); }), "");  // Ctrl release of D: no stop
  npKeyModifiers(0, d);
  EXPECT_EQ(Log([&] { npKeyEvent('4', false, true, d); }), "");
  // While the console is open no key reaches the tables.
  d->console.mode = 1;
  npKeyEvent('d', false, true, d);
  npKeyEvent(GLUT_KEY_F4, true, true, d);
  EXPECT_EQ(g->translate_rate.x, 0.0f);
  EXPECT_EQ(d->win.screenshot, 0);
  d->console.mode = 0;
  // Outside the console F4 requests a snapshot; the other function keys do nothing.
  for (int key : {GLUT_KEY_F1, GLUT_KEY_F2, GLUT_KEY_F3, GLUT_KEY_F5, GLUT_KEY_F8})
    EXPECT_EQ(Log([&] { npKeyEvent(key, true, true, d); }), "") << key;
  EXPECT_EQ(d->win.screenshot, 0);
  Log([&] { npKeyEvent(GLUT_KEY_F4, true, true, d); });
  EXPECT_NE(d->win.screenshot, 0);
  d->win.screenshot = 0;
  // Tag tool in glyph mode: Z grows the tag instead of setting a scale rate.
  d->mouse.tool = kNPtoolTag;
  out = Log([&] { npKeyEvent('z', false, true, d); });
  EXPECT_EQ(out, "tag scale: 1.050\n");
  EXPECT_EQ(g->scale_rate.x, 0.0f);
}

using Mouse = InteractTest;

// The stereo display defers picking into its own render, so button events run here without GL.
class MouseEvents : public InteractTest {
 protected:
  void SetUp() override {
    InteractTest::SetUp();
    d->stereo.active = true;
    d->win.width = 800;
    d->win.height = 600;
  }
  void Button(int button, int state, int x, int y, double t) { npMouseButtonEvent(button, state, x, y, t, d); }
};

TEST_F(MouseEvents, ClickNeedsAShortPressWithoutTravel) {
  struct Case {
    const char* what;
    double release_at;
    int travel;
    bool click;
  };
  const Case cases[] = {
      {"0.3 s, still", 0.3, 0, true},
      {"0.5 s, still", 0.5, 0, false},
      {"0.3 s, 4 px", 0.3, 4, true},
      {"0.3 s, 5 px", 0.3, 5, false},
  };
  for (const Case& c : cases) {
    Button(GLUT_LEFT_BUTTON, GLUT_DOWN, 100, 100, 10.0);
    EXPECT_EQ(d->win.pick_pass, 1) << c.what;  // the press requested a (stereo) pick
    EXPECT_EQ(d->mouse.stereo_pick_y, 500) << c.what;
    npPickStereoEnd(0, d);                      // the stereo frame's pick finds nothing
    EXPECT_EQ(d->mouse.cam_mode, 3) << c.what;  // nothing picked: camera XY
    d->win.pick_pass = 0;
    if (c.travel) npMouseMotionEvent(100 + c.travel, 100, d);
    Button(GLUT_LEFT_BUTTON, GLUT_UP, 100 + c.travel, 100, 10.0 + c.release_at);
    EXPECT_EQ(d->mouse.click, c.click) << c.what;
    EXPECT_EQ(d->mouse.cam_mode, 0) << c.what;
  }
}

TEST_F(MouseEvents, SelectToolDrawsTheRectangleUnlessInTheToolPanel) {
  d->mouse.tool = kNPtoolSelect;
  std::string out = Log([&] {
    Button(GLUT_LEFT_BUTTON, GLUT_DOWN, 300, 200, 1.0);
    npMouseMotionEvent(340, 260, d);
    npMouseMotionEvent(400, 250, d);
  });
  EXPECT_EQ(out, "300  200 \nOrigin X:  300  Y: 400\n");
  NPnode* box = d->tool.select_box;
  EXPECT_FALSE(box->hide);
  EXPECT_EQ(d->win.pick_pass, 0);  // no pick on a Select press
  out = Log([&] { Button(GLUT_LEFT_BUTTON, GLUT_UP, 420, 300, 2.0); });
  EXPECT_EQ(out, "Region W:  120  H: -100\n");
  EXPECT_EQ(box->set_lo.x, 300);
  EXPECT_EQ(box->set_hi.x, 420);
  EXPECT_EQ(box->set_lo.y, 300);
  EXPECT_EQ(box->set_hi.y, 400);
  // A click hides the rectangle and picks on its release.
  Button(GLUT_LEFT_BUTTON, GLUT_DOWN, 500, 500, 3.0);
  Button(GLUT_LEFT_BUTTON, GLUT_UP, 500, 500, 3.1);
  EXPECT_TRUE(box->hide);
  EXPECT_EQ(d->win.pick_pass, 1);
  // A press in the HUD tool panel starts a hidden rectangle.
  Log([&] { Button(GLUT_LEFT_BUTTON, GLUT_DOWN, 50, 100, 4.0); });
  EXPECT_TRUE(box->hide);
}

TEST_F(Mouse, PickColoursDecodeToIds) {
  EXPECT_EQ(npPickColorId(0, 0, 0), 0);
  EXPECT_EQ(npPickColorId(0, 1, 2), 258);
  EXPECT_EQ(npPickColorId(92, 135, 127), 6063999);
  EXPECT_EQ(npPickColorId(92, 135, 128), 0);  // 6064000
  EXPECT_EQ(npPickColorId(255, 255, 255), 0);
}

TEST_F(Mouse, PickOfANodeMakesItCurrentAndSelectsItLikeCombo) {
  NPnode* a = RootGlyph();
  NPnode* b = RootGlyph();
  b->selected = 1;
  d->mouse.button = GLUT_LEFT_BUTTON;
  std::string out = Log([&] { npPickId(a->id, d); });
  EXPECT_EQ(d->node.current_node, a);
  EXPECT_EQ(d->mouse.picked_id, a->id);
  EXPECT_EQ(a->selected, 1);
  EXPECT_EQ(b->selected, 0);
  EXPECT_NE(out.find("glyph"), std::string::npos) << out;
  d->mouse.button = GLUT_RIGHT_BUTTON;
  npPickId(b->id, d);
  EXPECT_EQ(a->selected, 1);
  EXPECT_EQ(b->selected, 1);
  // An id without a node, or past the id range, is the background.
  npPickId(d->node.max_id + 100, d);
  EXPECT_EQ(d->mouse.picked_id, 0);
  npPickId(kNPnodeMax, d);
  EXPECT_EQ(d->mouse.picked_id, 0);
  // In camera pick mode nothing but the current node changes.
  d->mouse.pick_mode = 1;
  d->mouse.button = GLUT_LEFT_BUTTON;
  b->selected = 0;
  npPickId(b->id, d);
  EXPECT_EQ(b->selected, 0);
}

TEST_F(Mouse, PickOfAHudItemRunsItsActionAndKeepsTheCurrentNode) {
  NPnode* g = RootGlyph();
  Current(g);
  NPnode* rotate_item = d->console.hud_item[20];
  ASSERT_NE(rotate_item, nullptr);
  d->mouse.button = GLUT_LEFT_BUTTON;
  std::string out = Log([&] { npPickId(rotate_item->id, d); });
  EXPECT_EQ(d->mouse.tool, kNPtoolRotate) << out;
  EXPECT_EQ(d->node.current_node, g);
  EXPECT_NE(out.find("tool: Rotate"), std::string::npos) << out;
}

TEST_F(Mouse, LinkToolChoosesEndsAndRefusesLinks) {
  NPnode* a = RootGlyph();
  NPnode* b = RootGlyph();
  NPnode* c = RootGlyph();
  NPnode* existing = npNodeLink(nullptr, b, c, d);
  ASSERT_NE(existing, nullptr);
  d->mouse.tool = kNPtoolLink;
  d->mouse.button = GLUT_LEFT_BUTTON;
  EXPECT_EQ(Log([&] { npToolAction(a, d); }), "Link end A chosen, now pick B\n");
  EXPECT_EQ(Log([&] { npToolAction(existing, d); }), "Cannot link to a link!!\nRe-pick B\n");
  EXPECT_EQ(d->node.link_end, a);
  int before = b->child_count;
  std::string out = Log([&] { npToolAction(b, d); });
  ASSERT_EQ(b->child_count, before + 1);
  NPnode* link = b->child[b->child_count - 1];
  EXPECT_EQ(out, "Created link id: " + std::to_string(link->id) + " from: " + std::to_string(a->id) +
                     " to: " + std::to_string(b->id) + "\nChoose (new) link end A\n");
  EXPECT_EQ(d->node.link_end, nullptr);
  // A right press cancels a chosen end A.
  npToolAction(a, d);
  d->mouse.right_down = 1;
  EXPECT_EQ(Log([&] { npPick(0, 0, d); }), "Cancelled, re-select link end A\n");
  EXPECT_EQ(d->node.link_end, nullptr);
}

TEST_F(Mouse, HideToolHidesChildrenFirstThenTheBranch) {
  NPnode* top = RootGlyph();
  NPnode* k1 = Glyph(top);
  NPnode* k2 = Glyph(top);
  NPnode* deep = Glyph(k1);
  d->mouse.tool = kNPtoolHide;
  d->mouse.button = GLUT_RIGHT_BUTTON;
  EXPECT_EQ(Log([&] { npToolAction(top, d); }), "Hide Branches\n");
  EXPECT_FALSE(top->hide);
  EXPECT_TRUE(k1->hide && k2->hide && deep->hide);
  npToolAction(top, d);
  EXPECT_TRUE(top->hide);
  d->mouse.button = GLUT_LEFT_BUTTON;
  EXPECT_EQ(Log([&] { npToolAction(top, d); }), "Show Branches\n");
  EXPECT_FALSE(top->hide || k1->hide || k2->hide || deep->hide);
}

TEST_F(Mouse, TagToolShowsThenStepsTheBoxAndRightHides) {
  NPnode* g = RootGlyph();
  g->tag_mode = 0;
  g->tag->box_mode = 1;
  d->mouse.tool = kNPtoolTag;
  d->mouse.button = GLUT_LEFT_BUTTON;
  npToolAction(g, d);
  EXPECT_EQ(g->tag_mode, 1);
  EXPECT_EQ(g->tag->box_mode, 1);
  npToolAction(g, d);
  EXPECT_EQ(g->tag->box_mode, 2);
  npToolAction(g, d);
  EXPECT_EQ(g->tag->box_mode, 1);
  d->mouse.button = GLUT_RIGHT_BUTTON;
  npToolAction(g, d);
  EXPECT_EQ(g->tag_mode, 0);
}

TEST_F(MouseEvents, CreateToolClickOnBackgroundCreatesAndRightClickDeletes) {
  d->mouse.tool = kNPtoolCreate;
  npSelectNode(d->node.grid, d);
  int roots = d->node.root_count;
  // The stereo path finds nothing under the cursor: the background.
  Button(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10, 1.0);
  npPickId(0, d);
  EXPECT_TRUE(d->mouse.create_request);
  std::string out = Log([&] { Button(GLUT_LEFT_BUTTON, GLUT_UP, 10, 10, 1.2); });
  ASSERT_EQ(d->node.root_count, roots + 1);
  NPnode* made = d->node.root[roots];
  EXPECT_EQ(made->child_count, 1);
  EXPECT_EQ(out, "New glyph level: 1 id: " + std::to_string(made->id) + "\n");
  EXPECT_FALSE(d->mouse.create_request);
  // A drag is not a click: nothing is created.
  Button(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10, 2.0);
  npPickId(0, d);
  npMouseMotionEvent(30, 10, d);
  Button(GLUT_LEFT_BUTTON, GLUT_UP, 30, 10, 2.1);
  EXPECT_EQ(d->node.root_count, roots + 1);
  // A right click on a node raises the request too, and its release deletes the node. The stereo
  // pick of the press is played here after the press, as the stereo frame would run it.
  int made_id = made->id;
  d->mouse.picked_id = made->id;
  Button(GLUT_RIGHT_BUTTON, GLUT_DOWN, 10, 10, 3.0);
  npPickId(made->id, d);
  EXPECT_TRUE(d->mouse.create_request);
  out = Log([&] { Button(GLUT_RIGHT_BUTTON, GLUT_UP, 10, 10, 3.1); });
  EXPECT_EQ(d->node.root_count, roots);
  EXPECT_EQ(out.find("Delete id: " + std::to_string(made_id)), 0u) << out;
  EXPECT_EQ(d->node.id[made_id], nullptr);
}

TEST_F(MouseEvents, PickedPressDragsTheObjectAndRightAloneFlies) {
  NPnode* g = RootGlyph();
  npSelectNode(g, d);
  // The stereo pick runs in the next stereo frame: the press's mode waits for what it finds.
  Button(GLUT_LEFT_BUTTON, GLUT_DOWN, 5, 5, 1.0);
  EXPECT_EQ(d->mouse.cam_mode, 0);
  EXPECT_EQ(npPickStereoEnd(g->id, d), g->id);
  EXPECT_EQ(d->mouse.cam_mode, 5);
  Button(GLUT_RIGHT_BUTTON, GLUT_DOWN, 5, 5, 1.1);  // second button: no new pick
  EXPECT_EQ(d->mouse.cam_mode, 6);
  Button(GLUT_LEFT_BUTTON, GLUT_UP, 5, 5, 1.2);
  Button(GLUT_RIGHT_BUTTON, GLUT_UP, 5, 5, 1.3);
  EXPECT_EQ(d->mouse.cam_mode, 0);
  EXPECT_EQ(d->node.current_node, g);
  // Right alone on the background flies and leaves the orbit; Fly keeps the camera current. The id
  // of the earlier pick is still there: the mode follows this press's pick, which found nothing.
  EXPECT_EQ(d->mouse.picked_id, g->id);
  d->node.current_cam->proximity.x = 50.0f;
  Button(GLUT_RIGHT_BUTTON, GLUT_DOWN, 5, 5, 2.0);
  EXPECT_EQ(d->node.current_cam->proximity.x, 50.0f);  // nothing happens before the pick
  npPickStereoEnd(0, d);
  EXPECT_EQ(d->mouse.cam_mode, 2);
  EXPECT_EQ(d->node.current_cam->proximity.x, 0.0f);
  EXPECT_EQ(d->node.current_node, d->node.current_cam);
  Button(GLUT_RIGHT_BUTTON, GLUT_UP, 5, 5, 2.1);
  EXPECT_EQ(d->mouse.cam_mode, 0);
  EXPECT_EQ(d->node.current_node, d->node.current_cam);
}

TEST_F(MouseEvents, ClickReleasedBeforeItsStereoFrameEntersNoMode) {
  NPnode* g = RootGlyph();
  Button(GLUT_LEFT_BUTTON, GLUT_DOWN, 5, 5, 1.0);
  Button(GLUT_LEFT_BUTTON, GLUT_UP, 5, 5, 1.1);
  EXPECT_EQ(d->win.pick_pass, 1);
  EXPECT_EQ(npPickStereoEnd(g->id, d), g->id);  // the frame's pick still selects what it found
  EXPECT_EQ(d->node.current_node, g);
  EXPECT_EQ(g->selected, 1);
  EXPECT_EQ(d->mouse.cam_mode, 0);  // but no drag starts after the button came up
  EXPECT_EQ(d->win.pick_pass, 0);
}

TEST_F(Mouse, WheelZoomsInCameraModeElseStepsTheTool) {
  d->mouse.tool = 4;
  Log([&] { npMouseWheelEvent(-1, d); });
  EXPECT_EQ(d->mouse.tool, 5);
  Log([&] { npMouseWheelEvent(1, d); });
  EXPECT_EQ(d->mouse.tool, 4);
  d->mouse.pick_mode = 1;
  NPnode* cam = d->node.current_cam;
  cam->proximity.x = 100;
  npMouseWheelEvent(1, d);
  EXPECT_FLOAT_EQ(cam->proximity.x, 80);
}

TEST_F(Mouse, SmoothingAveragesTenFramesAndFlyKeepsX) {
  NPmouseData& m = d->mouse;
  m.delta = {10, 20, 0};
  npMouseSmooth(d);
  EXPECT_FLOAT_EQ(m.average.x, 1);
  EXPECT_FLOAT_EQ(m.average.y, 2);
  EXPECT_EQ(m.delta.x, 0.0f);
  for (int i = 0; i < 9; i++) npMouseSmooth(d);
  EXPECT_FLOAT_EQ(m.average.x, 1);
  npMouseSmooth(d);  // the first frame's motion has left the ring
  EXPECT_EQ(m.average.x, 0.0f);
  m.cam_mode = 2;
  m.delta = {10, 10, 0};
  npMouseSmooth(d);
  EXPECT_EQ(m.delta.x, 10.0f);
  EXPECT_EQ(m.delta.y, 0.0f);
}

TEST_F(Mouse, ShowToolPostsHelpAndName) {
  d->mouse.tool = kNPtoolGeometry;
  EXPECT_EQ(Log([&] { npShowTool(d); }),
            "Geometry does not effect Topology\nL-click next Geometry type, R-click previous\ntool: Geometry\n");
  d->mouse.tool = kNPtoolSelect;
  d->win.highlight = false;
  EXPECT_EQ(Log([&] { npShowTool(d); }), "\nL-drag to Select Region\ntool: Select   \n");
  EXPECT_TRUE(d->win.highlight);
  EXPECT_STREQ(npToolName(42, d), "Other");
}

}  // namespace
