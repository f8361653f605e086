// The per-frame node update: rates, limits, angle rules, facet changes on cube parents, wrapping on
// other topologies, frozen parents, links under both ends, region selection and the drag step.
#include <cmath>
#include <cstring>
#include <vector>
#include "common/nptest.h"
#include "interact/npmouse.h"
#include "node/node_fixture.h"
#include "node/nptopo.h"
#include "node/npupdate.h"

namespace {

class UpdateTest : public NodeTest {
 protected:
  // One frame over the main grid and its data roots, as the frame loop runs it.
  void Frame(int frames = 1) {
    // Root 3 is the main grid and the data roots follow from 4. A node that hangs under two of
    // these roots is reached from both in the same frame.
    for (int f = 0; f < frames; f++)
      for (int i = 3; i < d->node.root_count; i++) npNodeUpdate(d->node.root[i], d);
  }
  // Position, angles and rates are zeroed and the limit flags cleared, so that no default moves or
  // clamps the glyph. Scale and the limit values keep their defaults.
  NPnode* Still(NPnode* parent) {
    NPnode* g = Glyph(parent);
    g->translate = g->rotate = g->translate_rate = g->rotate_rate = g->scale_rate = {0, 0, 0};
    g->trigger_lo = g->trigger_hi = {false, false, false};
    return g;
  }
};

TEST_F(UpdateTest, RatesLimitsAndAngles) {
  // Each angle has its own rule, applied after the rate is added: rotate.x (tilt) is clamped to
  // 0..180, rotate.y (heading) wraps within one turn from 0 to 360, and rotate.z (roll) wraps
  // between -180 and 180. So 358 + 5 = 363 gives 3, and 179 + 2 = 181 gives -179.
  struct Case {
    const char* what;
    NPfloatXYZ rotate, rotate_rate;
    int frames;
    NPfloatXYZ expect;
  };
  const Case cases[] = {
      {"heading 358 + 5 wraps to 3", {0, 358, 0}, {0, 5, 0}, 1, {0, 3, 0}},
      {"heading below 0 gains 360", {0, 2, 0}, {0, -5, 0}, 1, {0, 357, 0}},
      {"tilt stops at 180", {170, 0, 0}, {10, 0, 0}, 3, {180, 0, 0}},
      {"tilt stops at 0", {5, 0, 0}, {-10, 0, 0}, 1, {0, 0, 0}},
      {"roll above 180 loses 360", {0, 0, 179}, {0, 0, 2}, 1, {0, 0, -179}},
      {"roll below -180 gains 360", {0, 0, -179}, {0, 0, -2}, 1, {0, 0, 179}},
  };
  for (const Case& c : cases) {
    NPnode* g = Still(Grid());
    g->rotate = c.rotate;
    g->rotate_rate = c.rotate_rate;
    Frame(c.frames);
    EXPECT_NEAR(g->rotate.x, c.expect.x, 1e-3) << c.what;
    EXPECT_NEAR(g->rotate.y, c.expect.y, 1e-3) << c.what;
    EXPECT_NEAR(g->rotate.z, c.expect.z, 1e-3) << c.what;
    npNodeRemove(g, d);
  }
}

// Both glyphs fall by 1 per frame from 2.5. The held one goes to 1.5 and 0.5, would then reach
// -0.5 and is set to its limit 0 instead, frame after frame; the other ends at 2.5 - 5 = -2.5.
TEST_F(UpdateTest, LowerLimitStopsTheFallOnlyWithItsFlag) {
  NPnode* held = Still(Grid());
  NPnode* free_fall = Still(Grid());
  for (NPnode* g : {held, free_fall}) {
    g->translate.z = 2.5f;
    g->translate_rate.z = -1.0f;
  }
  held->trigger_lo.z = true;
  held->set_lo.z = 0.0f;
  Frame(5);
  EXPECT_EQ(held->translate.z, 0.0f);
  EXPECT_FLOAT_EQ(free_fall->translate.z, -2.5f);
  // The upper limit lowers, and scale grows by its rate.
  held->trigger_hi.x = true;
  held->set_hi.x = 1.0f;
  held->translate_rate.x = 0.75f;
  held->scale = {1, 1, 1};
  // The rate compounds: a frame multiplies the scale by 1 + rate, so two frames give 1.5 * 1.5 =
  // 2.25, not 2.
  held->scale_rate = {0.5f, 0, 0};
  Frame(2);
  EXPECT_EQ(held->translate.x, 1.0f);
  EXPECT_FLOAT_EQ(held->scale.x, 2.25f);
}

TEST_F(UpdateTest, CubeParentChangesFacetAndPrintsIt) {
  NPnode* cube = Still(Grid());
  cube->np_topo_id = kNPtopoCube;
  // A child that steps past an edge re-enters at the opposite one, 181 becoming -179, and subspace
  // changes to the neighbouring facet. Leaving by -x runs round the sides as 1, 4, 2, 3 and back
  // to 1; +x goes the other way. Facets 5 and 6 lie outside that ring.
  struct Case {
    int subspace;
    float x, rate_x, y, rate_y;
    int facet;
    float end_x, end_y;
  };
  const Case cases[] = {
      {1, 179, 2, 0, 0, 3, -179, 0},   {2, 179, 2, 0, 0, 4, -179, 0}, {6, 179, 2, 0, 0, 2, -179, 0},
      {5, 179, 2, 0, 0, 1, -179, 0},   {2, -179, -2, 0, 0, 3, 179, 0}, {3, -179, -2, 0, 0, 1, 179, 0},
      {4, -179, -2, 0, 0, 2, 179, 0},  {1, -179, -2, 0, 0, 4, 179, 0}, {1, 0, 0, 179, 2, 5, 0, -179},
      {5, 0, 0, 179, 2, 3, 0, -179},   {4, 0, 0, -179, -2, 6, 0, 179}, {6, 0, 0, -179, -2, 4, 0, 179},
  };
  for (const Case& c : cases) {
    NPnode* g = Still(cube);
    g->subspace = c.subspace;
    g->translate = {c.x, c.y, 0};
    g->translate_rate = {c.rate_x, c.rate_y, 0};
    std::string out = Log([&] { Frame(); });
    EXPECT_EQ(g->subspace, c.facet) << "from " << c.subspace;
    EXPECT_NEAR(g->translate.x, c.end_x, 1e-3);
    EXPECT_NEAR(g->translate.y, c.end_y, 1e-3);
    EXPECT_EQ(out, "id: " + std::to_string(g->id) + "   facet: " + std::to_string(c.facet) + "\n");
    npNodeRemove(g, d);
  }
}

// The child crosses an edge on both axes in one frame, 181 to -179 and -181 to 179. The unchanged
// subspace and the empty log are what tell this from a cube parent.
TEST_F(UpdateTest, OtherTopologiesWrapWithoutFacetChange) {
  for (int topo : {kNPtopoTorus, kNPtopoSphere, kNPtopoPin}) {
    NPnode* parent = Still(Grid());
    parent->np_topo_id = topo;
    NPnode* g = Still(parent);
    g->subspace = 2;
    g->translate = {179, -179, 0};
    g->translate_rate = {2, -2, 0};
    std::string out = Log([&] { Frame(); });
    EXPECT_NEAR(g->translate.x, -179, 1e-3) << topo;
    EXPECT_NEAR(g->translate.y, 179, 1e-3) << topo;
    EXPECT_EQ(g->subspace, 2);
    EXPECT_EQ(out, "");
  }
  // Plane parents (the main grid) leave positions alone.
  NPnode* root = Still(Grid());
  root->translate.x = 179;
  root->translate_rate.x = 2;
  Frame();
  EXPECT_FLOAT_EQ(root->translate.x, 181);
}

// The freeze flag stops the rates of the node it is set on, not the walk below it: the child still
// gets 3 degrees in each of the two frames.
TEST_F(UpdateTest, FrozenParentKeepsItsValuesWhileChildrenTurn) {
  NPnode* parent = Still(Grid());
  NPnode* child = Still(parent);
  parent->freeze = true;
  parent->rotate_rate.z = 3;
  child->rotate_rate.z = 3;
  Frame(2);
  EXPECT_EQ(parent->rotate.z, 0.0f);
  EXPECT_FLOAT_EQ(child->rotate.z, 6.0f);
}

TEST_F(UpdateTest, LinkTurnsOnceUnderEachEnd) {
  NPnode* a = Still(Grid());
  NPnode* b = Still(Grid());
  NPnode* link = npNodeLink(nullptr, a, b, d);
  ASSERT_NE(link, nullptr);
  // This node comes from npNodeLink, not Still, so its angles and rates are set here. It is a
  // child of both a and b, and the pass over each root adds 1 degree, hence 2 after one frame.
  link->rotate = {0, 0, 0};
  link->rotate_rate = {0, 0, 1};
  Frame();
  EXPECT_FLOAT_EQ(link->rotate.z, 2.0f);
}

TEST_F(UpdateTest, MainGridOnlyGrowsByItsScaleRate) {
  NPnode* grid = Grid();
  grid->scale = {1, 1, 1};
  grid->scale_rate = {0.1f, 0, 0};
  grid->translate_rate = {5, 0, 0};
  grid->translate = {0, 0, 0};
  Frame();
  EXPECT_FLOAT_EQ(grid->scale.x, 1.1f);
  EXPECT_EQ(grid->translate.x, 0.0f);
}

TEST_F(UpdateTest, DeepBranchesUpdateWithoutRecursion) {
  NPnode* top = Still(Grid());
  NPnode* n = top;
  for (int i = 0; i < 3000; i++) n = Still(n);
  // The rate sits on the last glyph of a chain of 3001, so its turn shows that the walk got to the
  // bottom.
  n->rotate_rate.y = 1;
  Frame();
  EXPECT_FLOAT_EQ(n->rotate.y, 1.0f);
}

TEST_F(UpdateTest, RegionSelectionInsideOutsideAndWithShift) {
  d->mouse.tool = kNPtoolSelect;
  NPnode* box = d->tool.select_box;
  box->hide = false;
  box->set_lo = {100, 100, 0};
  box->set_hi = {200, 200, 0};
  NPnode* in = Still(Grid());
  NPnode* edge = Still(Grid());
  NPnode* out = Still(Grid());
  NPnode* behind = Still(Grid());
  NPnode* hidden = Still(Grid());
  in->screen = {150, 150, 0.5f};
  edge->screen = {200, 100, 0.5f};
  out->screen = {250, 150, 0.5f};
  behind->screen = {150, 150, 1.5f};
  hidden->screen = {150, 150, 0.5f};
  hidden->hide = true;
  out->selected = behind->selected = hidden->selected = 1;
  Frame();
  EXPECT_EQ(in->selected, 1);
  EXPECT_EQ(edge->selected, 1);
  EXPECT_EQ(out->selected, 0);
  EXPECT_EQ(behind->selected, 1);  // outside the depth range: left alone
  EXPECT_EQ(hidden->selected, 0);
  // Once the rectangle is let go, Shift pressed for a key stroke (Shift+Home) changes nothing: the
  // Shift of the moment of release holds.
  d->key.shift = true;
  Frame();
  EXPECT_EQ(in->selected, 1);
  EXPECT_EQ(out->selected, 0);
  // Shift while the rectangle is drawn removes what lies inside and keeps the rest, and keeps doing
  // so after a release with Shift held.
  out->selected = 1;
  d->mouse.left_down = 1;
  Frame();
  EXPECT_EQ(in->selected, 0);
  EXPECT_EQ(out->selected, 1);
  d->mouse.left_down = 0;
  d->mouse.region_shift = true;
  in->selected = 1;
  d->key.shift = false;
  Frame();
  EXPECT_EQ(in->selected, 0);
  EXPECT_EQ(out->selected, 1);
  d->mouse.region_shift = false;
  // Grid mode selects grids, not glyphs.
  d->key.shift = false;
  d->mouse.pick_mode = 2;
  in->selected = 1;
  Frame();
  EXPECT_EQ(in->selected, 1);  // inside, but glyphs are not taken in grid mode
  EXPECT_EQ(out->selected, 0);
}

// Fixes the camera values the drag maths depends on, distance 100 and heading 0, so that the
// expected moves can be worked out by hand.
class DragTest : public UpdateTest {
 protected:
  NPnode* cam = nullptr;
  void SetUp() override {
    UpdateTest::SetUp();
    cam = d->node.current_cam;
    cam->proximity.x = 100;
    cam->rotate.y = 0;
  }
  // Drags node n for one frame with the tool, camera mode, buttons and smoothed motion.
  void Drag(NPnode* n, int tool, int cam_mode, bool left, bool right, float dx, float dy) {
    npSelectNode(n, d);
    // The fixture's camera is put back after the selection, so that the drag uses the distance and
    // heading set on it.
    d->node.current_cam = cam;
    d->mouse.tool = tool;
    d->mouse.cam_mode = cam_mode;
    d->mouse.left_down = left;
    d->mouse.right_down = right;
    d->mouse.average = {dx, dy, 0};
    npNodeDrag(n, d);
  }
};

TEST_F(DragTest, SizeToolRightDragRaisesTheRatioUntilOne) {
  NPnode* g = Still(Still(Grid()));
  g->ratio = 0.95f;
  g->scale = {1, 1, 1};
  // Each call adds 0.01: five calls reach 1, and the last two show that the ratio stays there.
  float expect[] = {0.96f, 0.97f, 0.98f, 0.99f, 1.0f, 1.0f, 1.0f};
  for (float e : expect) {
    Drag(g, kNPtoolSize, kNPcamDragRight, false, true, 10, 0);
    EXPECT_NEAR(g->ratio, e, 1e-5);
  }
  EXPECT_EQ(g->scale.x, 1.0f);  // no left button: no scaling
  Drag(g, kNPtoolSize, kNPcamDragLeft, true, false, 10, 0);
  EXPECT_FLOAT_EQ(g->scale.x, 1.0f + 0.0002f * 100 * 10);
}

TEST_F(DragTest, MovesByToolAxisAndParent) {
  NPnode* root = Still(Grid());
  root->np_topo_id = kNPtopoSphere;
  NPnode* child = Still(root);
  NPnode* pin = Still(Grid());
  pin->np_topo_id = kNPtopoPin;
  NPnode* on_pin = Still(pin);
  // What the node stands on sets the factor. With w = 0.12 and h = 0.22, a root on the main grid
  // moves by 10 times that (1.2, -2.2), a child on the sphere by 35 times (4.2, -7.7) and a child
  // on the pin by 100 times (12, -22), its vertical left drag going to x, the height on the pin.
  // The last three rows each take away one condition of a drag: the axes, the mode, the tool.
  struct Case {
    const char* what;
    NPnode* node;
    int tool, mode;
    bool left, right;
    NPboolXYZ axes;
    float dx, dy;
    NPfloatXYZ translate, rotate;
  };
  // w = 0.012 dx, h = 0.022 dy (mode 5), g = -0.022 dy (mode 6); D = 100, heading 0 (s 0, c 1).
  const Case cases[] = {
      {"combo root plane XY", root, kNPtoolCombo, 5, true, false, {1, 1, 1}, 10, 10, {1.2f, -2.2f, 0}, {}},
      {"combo root right z", root, kNPtoolCombo, 6, true, true, {1, 1, 1}, 0, 10, {0, 0, -2.2f}, {}},
      {"combo child surface", child, kNPtoolCombo, 5, true, false, {1, 1, 1}, 10, 10, {4.2f, -7.7f, 0}, {}},
      {"combo child surface Y alone", child, kNPtoolCombo, 5, true, false, {0, 1, 0}, 10, 10, {0, -7.7f, 0}, {}},
      {"combo on pin: rod X", on_pin, kNPtoolCombo, 5, true, false, {1, 1, 1}, 0, 10, {-22, 0, 0}, {}},
      {"move child right z", child, kNPtoolMove, 6, false, true, {1, 1, 1}, 10, 10, {0, 0, 35 * (0.12f - 0.22f)}, {}},
      {"move on pin right", on_pin, kNPtoolMove, 6, false, true, {1, 1, 1}, 10, 10, {0, 12, -22}, {}},
      {"rotate XY", child, kNPtoolRotate, 5, true, false, {1, 1, 1}, 10, 10, {}, {-7.7f, 4.2f, 0}},
      {"rotate right z", child, kNPtoolRotate, 6, false, true, {1, 1, 1}, 10, 10, {}, {0, 0, 35 * (0.12f - 0.22f)}},
      {"no axes: nothing", child, kNPtoolMove, 5, true, false, {0, 0, 0}, 10, 10, {}, {}},
      {"not a drag mode", child, kNPtoolMove, 3, true, false, {1, 1, 1}, 10, 10, {}, {}},
      {"tool without drag", child, kNPtoolColor, 5, true, false, {1, 1, 1}, 10, 10, {}, {}},
  };
  for (const Case& c : cases) {
    // The rows share their nodes and a drag adds to what is there: without this, the second
    // surface row would end at y = -15.4, not -7.7.
    c.node->translate = c.node->rotate = {0, 0, 0};
    d->tool.axis = c.axes;
    Drag(c.node, c.tool, c.mode, c.left, c.right, c.dx, c.dy);
    EXPECT_NEAR(c.node->translate.x, c.translate.x, 1e-3) << c.what;
    EXPECT_NEAR(c.node->translate.y, c.translate.y, 1e-3) << c.what;
    EXPECT_NEAR(c.node->translate.z, c.translate.z, 1e-3) << c.what;
    EXPECT_NEAR(c.node->rotate.x, c.rotate.x, 1e-3) << c.what;
    EXPECT_NEAR(c.node->rotate.y, c.rotate.y, 1e-3) << c.what;
    EXPECT_NEAR(c.node->rotate.z, c.rotate.z, 1e-3) << c.what;
  }
}

// The plane move follows the camera heading: turned by 90 degrees (s 1, c 0), a horizontal drag
// moves along -y and a vertical one along -x.
TEST_F(DragTest, PlaneMoveFollowsTheCameraHeading) {
  NPnode* root = Still(Grid());
  cam->rotate.y = 90;
  // The axes flags name directions as the camera sees them, not those of the grid: at heading 90,
  // X moves the node along y and Y along x, while Z is unaffected. With X and Z both on,
  // horizontal motion goes to X and vertical motion to Z.
  struct Case {
    const char* what;
    int tool;
    NPboolXYZ axes;
    float dx, dy;
    NPfloatXYZ translate;
  };
  // k = 0.1 D = 10; w = 0.12, h = 0.22.
  const Case cases[] = {
      {"XY horizontal", kNPtoolCombo, {1, 1, 1}, 10, 0, {0, -1.2f, 0}},
      {"XY vertical", kNPtoolCreate, {1, 1, 0}, 0, 10, {-2.2f, 0, 0}},
      {"X with Z", kNPtoolMove, {1, 0, 1}, 10, 10, {0, -1.2f, -2.2f}},
      {"Y alone", kNPtoolMove, {0, 1, 0}, 0, 10, {-2.2f, 0, 0}},
      {"Z alone", kNPtoolCombo, {0, 0, 1}, 10, 10, {0, 0, 10 * (0.12f - 0.22f)}},
  };
  for (const Case& c : cases) {
    root->translate = {0, 0, 0};
    d->tool.axis = c.axes;
    Drag(root, c.tool, kNPcamDragLeft, true, false, c.dx, c.dy);
    EXPECT_NEAR(root->translate.x, c.translate.x, 1e-3) << c.what;
    EXPECT_NEAR(root->translate.y, c.translate.y, 1e-3) << c.what;
    EXPECT_NEAR(root->translate.z, c.translate.z, 1e-3) << c.what;
  }
}

// Frame alone does the dragging here. The node a is current as well as selected, yet moves by 10 *
// 0.12 = 1.2 and not 2.4, so it is dragged once; b needs only its selected flag.
TEST_F(DragTest, SelectedNodesAreDraggedByTheFrameUpdate) {
  NPnode* a = Still(Grid());
  NPnode* b = Still(Grid());
  NPnode* c = Still(Grid());
  a->selected = b->selected = 1;
  d->tool.axis = {true, true, true};
  npSelectNode(a, d);
  d->node.current_cam = cam;
  d->mouse.tool = kNPtoolMove;
  d->mouse.cam_mode = kNPcamDragLeft;
  d->mouse.left_down = 1;
  d->mouse.average = {10, 0, 0};
  Frame();
  EXPECT_NEAR(a->translate.x, 1.2f, 1e-3);
  EXPECT_NEAR(b->translate.x, 1.2f, 1e-3);
  EXPECT_EQ(c->translate.x, 0.0f);
}

// The frame's update, which skips resting nodes, against the plain pass over every tree: two
// contexts built alike, stepped frame by frame, every node compared, through resting and moving
// nodes, values the step corrects, links, frozen parents, drags, edits under the scene lock, an edit
// made without it, region selection and a scene where most nodes move.
TEST(SceneUpdate, SkippingRestingNodesChangesNothing) {
  struct Side {
    NPdata* d;
    std::vector<NPnode*> nodes;
  };
  auto build = [](Side& s) {
    s.d = npTestContext();
    NPdata* d = s.d;
    d->mouse.pick_mode = 3;
    NPsceneGuard hold(d);
    auto add = [&](NPnode* parent) {
      NPnode* n = npNodeNew(kNPnodeGlyph, parent, d);
      n->translate = n->rotate = n->translate_rate = n->rotate_rate = n->scale_rate = {0, 0, 0};
      s.nodes.push_back(n);
      return n;
    };
    for (int r = 0; r < 300; r++) {
      NPnode* root = add(d->node.grid);
      root->np_topo_id = r % 3 == 0 ? kNPtopoCube : kNPtopoSphere;
      for (int c = 0; c < 9; c++) {
        NPnode* k = add(root);
        int i = r * 9 + c;
        if (i % 97 == 0) k->rotate_rate = {0, 3, 0};                 // moving
        if (i % 89 == 0) k->rotate = {0, 800, 0};                    // corrected over two frames
        if (i % 83 == 0) k->translate = {900, -700, 0};              // wrapped twice, or facet changes
        if (i % 79 == 0) k->rotate.x = std::nanf("");                // not a number: the step clamps it
        if (i % 73 == 0) {                                           // held at its lower limit
          k->translate.z = -4;
          k->trigger_lo.z = true;
        }
        if (i % 71 == 0) root->freeze = true;                        // frozen, with children that move
        if (i % 67 == 0) k->translate_rate = {2, 1, 0};
      }
    }
    npNodeLink(nullptr, s.nodes[1], s.nodes[12], d)->rotate_rate = {0, 0, 1};
  };
  testing::internal::CaptureStdout();  // the facet changes print their lines
  Side a, b;
  build(a);
  build(b);
  auto fields = [](const NPnode* n) {
    return std::vector<float>{n->translate.x, n->translate.y, n->translate.z, n->rotate.x, n->rotate.y, n->rotate.z,
                              n->scale.x, n->scale.y, n->scale.z, (float)n->subspace, (float)n->selected};
  };
  auto same = [&](const char* when, int frame) {
    int differ = 0;
    for (size_t i = 0; i < a.nodes.size(); i++) {
      auto x = fields(a.nodes[i]), y = fields(b.nodes[i]);
      for (size_t k = 0; k < x.size(); k++)
        if (!(x[k] == y[k] || (std::isnan(x[k]) && std::isnan(y[k])))) differ++;
    }
    EXPECT_EQ(differ, 0) << when << ", frame " << frame;
  };
  auto both = [&](auto&& fn) {
    fn(a);
    fn(b);
  };
  auto step = [&]() {
    {
      NPsceneGuard hold(a.d, false);
      npNodeUpdateScene(a.d);
    }
    for (int i = 3; i < b.d->node.root_count; i++) npNodeUpdate(b.d->node.root[i], b.d);
  };
  for (int f = 0; f < 8; f++) {
    step();
    same("resting and moving nodes", f);
  }
  // Under the scene lock a resting node starts to move and a moving one stops.
  both([](Side& s) {
    NPsceneGuard hold(s.d);
    s.nodes[40]->rotate_rate = {0, 0, 2};
    s.nodes[97]->rotate_rate = {0, 0, 0};
  });
  for (int f = 0; f < 4; f++) {
    step();
    same("after an edit under the lock", f);
  }
  // Dragged: the selected nodes follow the mouse every frame.
  both([](Side& s) {
    NPsceneGuard hold(s.d);
    s.nodes[300]->selected = s.nodes[301]->selected = 1;
    s.d->tool.axis = {true, true, true};
    s.d->mouse.tool = kNPtoolMove;
    s.d->mouse.cam_mode = kNPcamDragLeft;
    s.d->mouse.left_down = 1;
  });
  for (int f = 0; f < 4; f++) {
    both([f](Side& s) { s.d->mouse.average = {3.0f + f, 1.0f, 0}; });
    step();
    same("while dragging", f);
  }
  both([](Side& s) { s.d->mouse.cam_mode = 0; });
  // Without the lock: the change is found within a round of slices.
  both([](Side& s) { s.nodes[500]->rotate = {0, 700, 0}; });
  for (int f = 0; f < kNPupdateSlices + 2; f++) step();
  same("after an edit without the lock", 0);
  // Region selection with the Select tool: every node, every frame.
  both([](Side& s) {
    NPsceneGuard hold(s.d);
    s.d->mouse.tool = kNPtoolSelect;
    for (NPnode* n : s.nodes) n->hide = n->id % 5 == 0;
  });
  for (int f = 0; f < 3; f++) {
    step();
    same("selecting", f);
  }
  // Most nodes move: the plain pass with the list made again now and then.
  both([](Side& s) {
    NPsceneGuard hold(s.d);
    s.d->mouse.tool = kNPtoolMove;
    for (size_t i = 0; i < s.nodes.size(); i++)
      if (i % 4) s.nodes[i]->translate_rate = {0.5f, 0, 0};
  });
  for (int f = 0; f < kNPupdateSlices + 5; f++) {
    step();
    if (f % 16 == 0) same("most nodes moving", f);
  }
  // Most nodes move and a resting one is changed without the lock: found within a round of slices.
  both([](Side& s) { s.nodes[4]->rotate = {0, 900, 0}; });
  for (int f = 0; f < kNPupdateSlices + 2; f++) step();
  same("most nodes moving, after an edit without the lock", 0);
  testing::internal::GetCapturedStdout();
  npTestContextFree(a.d);
  npTestContextFree(b.d);
}

TEST_F(DragTest, ParentlessNodeIsRefused) {
  NPnode* loose = npNodeNew(kNPnodeGlyph, nullptr, d);
  ASSERT_NE(loose, nullptr);
  // This tool and mode do move nodes that have a parent, as the tests above show, so the error is
  // due to the missing parent.
  d->mouse.tool = kNPtoolMove;
  d->mouse.cam_mode = kNPcamDragLeft;
  std::string out = Log([&] { npNodeDrag(loose, d); });
  EXPECT_EQ(out, "err 2458 - parent kNP_ERR_TYPE: 0\n");
  npNodeRemove(loose, d);
}

}  // namespace
