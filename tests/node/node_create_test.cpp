// Node record defaults, creation and numbering, the default scene, placement, grids and links.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "node_fixture.h"
#include "node/npspiral.h"
#include "gen/npfileviz.h"

namespace {

// Builds nodes in the fixture's default scene and checks what creation leaves behind: the id, the
// entry in the id table, the place in the parent's child list and the position. Ids come from one
// counter in the shared context d, so expected numbers depend on the order of creation, and a test
// that needs a later id reads the counter first. A glyph's position follows from how many children
// its parent already has, through the spiral walk on grids and through rows under a glyph. Links
// differ from other nodes in that both of their ends list them.
TEST_F(NodeTest, DefaultSceneIdsTypesAndPlaces) {
  NPnodeData& nd = d->node;
  // Each node is reached through the scene's own pointers and again through nd.id, and both must
  // lead to the same record, because the id is the table index.
  struct Row { int id, type; NPnode* where; };
  const Row rows[] = {
      {1, kNPnodeDefault, nd.root[0]}, {2, kNPnodeCamera, nd.root[1]}, {3, kNPnodeCamera, nd.camera->child[0]},
      {4, kNPnodeCamera, nd.camera->child[1]}, {5, kNPnodeCamera, nd.camera->child[2]},
      {6, kNPnodeHUD, nd.root[2]}, {7, kNPnodeGrid, nd.root[3]}, {8, kNPnodeClipboard, nd.clipboard},
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.where, nullptr) << r.id;
    EXPECT_EQ(r.where->id, r.id);
    EXPECT_EQ(r.where->type, r.type) << r.id;
    EXPECT_EQ(nd.id[r.id], r.where);
  }
  EXPECT_EQ(nd.root_count, 4);
  EXPECT_EQ(nd.camera, nd.root[1]);
  EXPECT_EQ(nd.hud, nd.root[2]);
  EXPECT_EQ(nd.grid, nd.root[3]);
  // The clipboard holds an id but has no parent and is not one of the four roots, so code that
  // walks only the root list will not meet it.
  EXPECT_EQ(nd.clipboard->parent, nullptr);
  EXPECT_EQ(nd.current_cam, nd.camera);
  EXPECT_EQ(nd.current_grid, nd.grid);
  EXPECT_EQ(nd.current_node, nd.grid);
  // HUD items 0..28 and the extra HUD node, ids 9..38, under the HUD root.
  ASSERT_EQ(nd.hud->child_count, 30);
  for (int i = 0; i < 30; i++) {
    NPnode* item = nd.hud->child[i];
    EXPECT_EQ(item->id, 9 + i);
    EXPECT_EQ(item->type, kNPnodeHUD);
    // The last of the 30 items, at index 29, reports hud_item 0, yet console.hud_item[29] still
    // points at it.
    EXPECT_EQ(item->hud_item, i < 29 ? i : 0);
    EXPECT_EQ(d->console.hud_item[i], item);
    EXPECT_EQ(item->tag->font_index, 8);
    EXPECT_EQ(item->tag->box_mode, 1);
    EXPECT_EQ(item->np_color_id, 15);
  }
  EXPECT_EQ(Glyph(Grid())->id, 39);
}

TEST_F(NodeTest, CameraPresetsByChildCount) {
  NPnode* cam = d->node.camera;
  // The preset depends on how many cameras the parent already has. The scene made three, so this
  // one takes the fourth child preset, the last row below.
  NPnode* fourth = npNodeNew(kNPnodeCamera, cam, d);
  struct Row { NPnode* n; NPfloatXYZ t, r; };
  const Row rows[] = {
      {cam, {0, 0, 316.16f}, {0, 0, 0}},          {cam->child[0], {-0.5f, 0, 571.75f}, {0, 0, 0}},
      {cam->child[1], {0, -90, 7}, {90, 0, 0}},   {cam->child[2], {85, 0, 7}, {90, -90, 0}},
      {fourth, {-27, -25, 9}, {75, 15, 0}},
  };
  for (const Row& r : rows) {
    EXPECT_FLOAT_EQ(r.n->translate.x, r.t.x);
    EXPECT_FLOAT_EQ(r.n->translate.y, r.t.y);
    EXPECT_FLOAT_EQ(r.n->translate.z, r.t.z);
    EXPECT_FLOAT_EQ(r.n->rotate.x, r.r.x);
    EXPECT_FLOAT_EQ(r.n->rotate.y, r.r.y);
    EXPECT_FLOAT_EQ(r.n->rotate.z, r.r.z);
    EXPECT_EQ(r.n->tag_mode, 3);
    // Cameras switch off the lower height limit that other nodes start with, so a new camera can
    // go below it.
    EXPECT_FALSE(r.n->trigger_lo.z);
    auto* rec = static_cast<NPcamera*>(r.n->data);
    ASSERT_NE(rec, nullptr);
    EXPECT_FLOAT_EQ(rec->fov, 35.0f);
    EXPECT_FLOAT_EQ(rec->clip_far, 2000.0f);
  }
  // The main camera starts with an orbit distance equal to its height, while a child camera starts
  // at 0 and so does not orbit.
  EXPECT_FLOAT_EQ(cam->proximity.x, 316.16f);
  EXPECT_FLOAT_EQ(cam->child[0]->proximity.x, 0.0f);
}

TEST_F(NodeTest, CommonDefaultsPickColourAndTag) {
  NPnode* n = npNodeNew(kNPnodeDefault, nullptr, d);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->color.r, 50);
  EXPECT_EQ(n->color.g, 101);
  EXPECT_EQ(n->color.b, 101);
  EXPECT_EQ(n->color.a, 255);
  EXPECT_EQ(n->np_color_id, 0);
  EXPECT_FLOAT_EQ(n->scale.x, 1);
  EXPECT_FLOAT_EQ(n->ratio, 0.1f);
  EXPECT_EQ(n->segments.x, 12);
  EXPECT_EQ(n->segments.y, 6);
  EXPECT_EQ(n->size, 420);
  EXPECT_TRUE(n->trigger_lo.z);
  EXPECT_STREQ(n->tag->title, ("id: " + std::to_string(n->id)).c_str());
  EXPECT_EQ(n->parent, nullptr);
  EXPECT_EQ(d->node.root_count, 4) << "a null parent after start-up lists the node nowhere";

  NPnode probe{};
  // The id is split into three bytes, highest first: 70000 = 1 * 65536 + 17 * 256 + 112. Picking
  // can then turn a colour back into an id.
  probe.id = 70000;
  npNodePickColor(&probe);
  EXPECT_EQ(probe.pick_color[0], 1);
  EXPECT_EQ(probe.pick_color[1], 17);
  EXPECT_EQ(probe.pick_color[2], 112);

  // Geometry ids up to 21 keep their number in files and 22 becomes 10001, so both directions are
  // checked on each side of that step.
  EXPECT_EQ(npNodeGeometryToFile(21), 21);
  EXPECT_EQ(npNodeGeometryToFile(22), 10001);
  EXPECT_EQ(npNodeGeometryFromFile(10001), 22);
  EXPECT_EQ(npNodeGeometryFromFile(21), 21);
}

TEST_F(NodeTest, UnknownTypeAndExhaustedIdsLeaveNothing) {
  NPnode* g = Glyph(Grid());
  int roots = d->node.root_count, live = LiveNodes(), next = d->node.id_counter + 1;
  for (int type : {8, 12, -1}) {
    std::string out = Log([&] { EXPECT_EQ(npNodeNew(type, g, d), nullptr); });
    EXPECT_NE(out.find("err 4410 - unknown node type"), std::string::npos) << out;
    EXPECT_NE(out.find("err 4411 - failed new node"), std::string::npos);
  }
  EXPECT_EQ(g->child_count, 0);
  EXPECT_EQ(d->node.root_count, roots);
  EXPECT_EQ(LiveNodes(), live);
  EXPECT_EQ(Glyph(g)->id, next + 3) << "ids of failed creations are not given out again";

  npTestIdsUsedUpTo(d, kNPnodeMax - 2);
  EXPECT_NE(Glyph(g), nullptr);
  std::string out = Log([&] { EXPECT_EQ(Glyph(g), nullptr); });
  EXPECT_NE(out.find("err 4464 - kNPnodeMax"), std::string::npos) << out;
  EXPECT_EQ(g->child_count, 2);
  EXPECT_EQ(d->node.max_id, kNPnodeMax - 1);
}

TEST_F(NodeTest, GlyphPlacementOnMainGridAndUnderGlyph) {
  // The first five spiral cells, 7.5 units apart: the centre, one step right, then up, then left
  // twice.
  const float cells[5][2] = {{0, 0}, {7.5f, 0}, {7.5f, 7.5f}, {0, 7.5f}, {-7.5f, 7.5f}};
  for (auto& c : cells) {
    NPnode* g = Glyph(Grid());
    EXPECT_FLOAT_EQ(g->translate.x, c[0]);
    EXPECT_FLOAT_EQ(g->translate.y, c[1]);
    EXPECT_FLOAT_EQ(g->world.z, 5.0f);
  }
  // Children of a glyph: a row of 24 per line, wrapped into -180..180.
  NPnode* p = Glyph(Grid());
  NPnode* kids[300];
  // Numbering starts at 1 to match the rows below, so kids[0] is never set or read.
  for (int i = 1; i <= 280; i++) kids[i] = Glyph(p);
  struct Row { int n; float x, y; };
  // Children stand 15 apart. Child 14 is 13 steps out, 195, and lands at 360 - 195 = 165. Child
  // 145 follows six full rows of 24, so y = 6 * 15 = 90. From 146 the rows run into negative y and
  // reach -90 at 266, five rows later; 267 starts again at y = 0.
  const Row rows[] = {{1, 0, 0}, {14, 165, 0}, {25, 0, 15}, {145, 0, 90}, {146, 0, -15}, {147, -15, -15},
                      {266, 0, -90}, {267, -30, 0}};
  for (const Row& r : rows) {
    EXPECT_FLOAT_EQ(kids[r.n]->translate.x, r.x) << r.n;
    EXPECT_FLOAT_EQ(kids[r.n]->translate.y, r.y) << r.n;
    EXPECT_EQ(kids[r.n]->np_topo_id, 3) << "children of a pin become rods' kind";
    EXPECT_EQ(kids[r.n]->np_geometry_id, 7);
  }
}

TEST_F(NodeTest, SpiralFillsGridThenFallsBackToCentre) {
  // A 1 x 1 segment grid has 5 x 5 cells; cell 26 and later land at the centre.
  NPnode* grid = npNodeNew(kNPnodeGrid, Grid(), d);
  // Placement reads the segment counts when a child is created, so they must be set before the
  // first glyph.
  grid->segments = {1, 1, 0};
  int seen[5][5] = {};
  for (int i = 0; i < 25; i++) {
    NPnode* g = Glyph(grid);
    int h = static_cast<int>(std::lround(g->translate.x / 7.5f)), v = static_cast<int>(std::lround(g->translate.y / 7.5f));
    // The cell indexes the seen array below, so a glyph placed outside the grid has to stop the
    // test before the write.
    ASSERT_LE(std::abs(h), 2);
    ASSERT_LE(std::abs(v), 2);
    seen[h + 2][v + 2]++;
  }
  for (auto& row : seen)
    for (int c : row) EXPECT_EQ(c, 1);
  NPnode* extra = Glyph(grid);
  EXPECT_FLOAT_EQ(extra->translate.x, 0);
  EXPECT_FLOAT_EQ(extra->translate.y, 0);
}

// The placement walk as the rule states it, one cell at a time: the cached leg-by-leg order must
// give the same cells, also when several grid geometries are placed on in turn.
TEST_F(NodeTest, SpiralOrderMatchesTheCellByCellWalk) {
  struct Geo { int sx, sy; };
  // Wide, tall, square and single-line shapes, and {0, 0}, which has just one cell.
  const Geo geos[] = {{12, 6}, {6, 12}, {1, 3}, {3, 1}, {0, 0}, {0, 2}, {5, 5}, {2, 7}, {9, 0}, {4, 1}};
  std::vector<std::vector<std::pair<int, int>>> want;
  for (const Geo& g : geos) {
    std::vector<std::pair<int, int>> cells;
    // An axis with s segments has 4 * s + 1 cells centred on 0. The walk covers the square of the
    // longer side and keeps only cells inside the grid, so {12, 6} walks 49 * 49 steps and keeps
    // 49 * 25 cells.
    int a = 4 * g.sx + 1, b = 4 * g.sy + 1, m = 4 * std::max(g.sx, g.sy) + 1;
    int h = 0, v = 0, dx = 0, dy = -1;
    for (long step = 0; step < static_cast<long>(m) * m; step++) {
      if (std::abs(h) <= a / 2 && std::abs(v) <= b / 2) cells.push_back({h, v});
      // These are the corners of the spiral, where the direction turns a quarter to the left. From
      // (0, 0) the walk goes to (1, 0), (1, 1), (0, 1) and (-1, 1).
      if (h == v || (h < 0 && h == -v) || (h > 0 && h == 1 - v)) {
        int t = dx;
        dx = -dy;
        dy = t;
      }
      h += dx;
      v += dy;
    }
    want.push_back(cells);
  }
  size_t longest = 0;
  for (auto& w : want) longest = std::max(longest, w.size());
  // The outer loop runs over n, so each lookup asks for another geometry than the one before, and
  // a cached order kept for the wrong grid would show. Going two past the longest list also checks
  // that every grid reports its end.
  for (size_t n = 1; n <= longest + 2; n++)
    for (size_t i = 0; i < want.size(); i++) {
      int h = 99, v = 99;
      bool found = npSpiralCell(geos[i].sx, geos[i].sy, static_cast<int>(n), &h, &v, d);
      ASSERT_EQ(found, n <= want[i].size()) << geos[i].sx << "x" << geos[i].sy << " n " << n;
      // Past the end there is no expected cell, and want[i][n - 1] would read outside the list.
      if (!found) continue;
      ASSERT_EQ(h, want[i][n - 1].first) << geos[i].sx << "x" << geos[i].sy << " n " << n;
      ASSERT_EQ(v, want[i][n - 1].second) << geos[i].sx << "x" << geos[i].sy << " n " << n;
    }
}

TEST_F(NodeTest, HugeSegmentCountsPlaceAsTheLargestHeldGridAndAreKept) {
  // A grid row may carry any segments: placement uses the held counts (the first cells of a huge
  // grid's spiral are those of the largest held one); the stored value stays for saving.
  struct Case {
    NPintXYZ stored, held;
  } cases[] = {
      {{INT32_MAX, INT32_MAX, INT32_MAX}, {kNPsegmentsMax, kNPsegmentsMax, kNPgridLayersMax}},
      {{100000000, 3, 5}, {kNPsegmentsMax, 3, 5}},
      {{12, 6, 0}, {12, 6, 0}},
      {{-5, INT32_MIN, -1}, {0, 0, 0}},
      {{kNPsegmentsMax, kNPsegmentsMax + 1, kNPgridLayersMax + 1}, {kNPsegmentsMax, kNPsegmentsMax, kNPgridLayersMax}},
  };
  for (const Case& c : cases) {
    // The twin grid stores the held counts directly, so equal positions show that placement uses
    // the limited values.
    NPnode* grid = npNodeNew(kNPnodeGrid, Grid(), d);
    NPnode* held = npNodeNew(kNPnodeGrid, Grid(), d);
    grid->segments = c.stored;
    held->segments = c.held;
    NPintXYZ h = npGridSegments(grid);
    EXPECT_EQ(h.x, c.held.x) << c.stored.x;
    EXPECT_EQ(h.y, c.held.y) << c.stored.y;
    EXPECT_EQ(h.z, c.held.z) << c.stored.z;
    for (int i = 0; i < 12; i++) {
      NPnode* a = Glyph(grid);
      NPnode* b = Glyph(held);
      EXPECT_FLOAT_EQ(a->translate.x, b->translate.x) << c.stored.x << " glyph " << i;
      EXPECT_FLOAT_EQ(a->translate.y, b->translate.y) << c.stored.y << " glyph " << i;
    }
    // npGridSegments returns limited counts and must not write them back, or saving would lose the
    // original row.
    EXPECT_EQ(grid->segments.x, c.stored.x);
    EXPECT_EQ(grid->segments.y, c.stored.y);
  }
  // The spiral itself takes any size without overflowing its walk.
  int h = 99, v = 99;
  // In 32 bits, 4 * INT32_MAX + 1 does not fit, yet the third cell must still be (1, 1), as on any
  // square grid with room for it.
  EXPECT_TRUE(npSpiralCell(INT32_MAX, INT32_MAX, 3, &h, &v, d));
  EXPECT_EQ(h, 1);
  EXPECT_EQ(v, 1);
}

TEST_F(NodeTest, GridOrientationAndColourByCount) {
  NPnode* g1 = npNodeNew(kNPnodeGrid, Grid(), d);  // c = 1
  EXPECT_FLOAT_EQ(g1->rotate.x, 90);
  EXPECT_FLOAT_EQ(g1->rotate.y, 90);
  EXPECT_FLOAT_EQ(g1->rotate.z, 180);
  EXPECT_EQ(g1->np_color_id, 21);
  EXPECT_EQ(g1->color.r, 0);  // 20-colour table index 1: green
  EXPECT_EQ(g1->color.g, 255);
  EXPECT_EQ(g1->np_topo_id, 8);
  EXPECT_EQ(g1->np_geometry_id, 21);
  EXPECT_EQ(g1->color_alpha_alt, 150);
  // A glyph between the two grids checks that c counts grids only: g0 is a child of this glyph and
  // starts again at 0.
  NPnode* glyph = Glyph(Grid());
  NPnode* g0 = npNodeNew(kNPnodeGrid, glyph, d);  // only grid child of a glyph: c = 0
  EXPECT_FLOAT_EQ(g0->rotate.x, 0);
  EXPECT_FLOAT_EQ(g0->rotate.z, 0);
  EXPECT_EQ(g0->np_color_id, 20);
  EXPECT_EQ(g0->branch_level, 0) << "grids start a new level count";
  NPnode* main = Grid();
  EXPECT_EQ(main->np_texture_id, 1);
  EXPECT_EQ(main->color_alpha_alt, 255);
  EXPECT_EQ(main->color.r, 255);  // palette colour 19: white
}

TEST_F(NodeTest, LinksRefusedAndMade) {
  NPnode* p = Glyph(Grid());
  NPnode* q = Glyph(p);
  // A link refused before its node is made costs no id, unlike a failed npNodeNew, so the counter
  // must stay as it is.
  int live = LiveNodes(), counter = d->node.id_counter;
  struct Row { NPnode* a; NPnode* b; const char* text; };
  const Row refused[] = {
      {p, p, "err 2839 - cannot link to self"},
      {d->node.camera, p, "err 2840 - non-linkable A-end id: 2"},
      {p, d->node.camera, "err 2841 - non-linkable link B-end"},
      {nullptr, p, "err 2838 - NULL link end"},
  };
  for (const Row& r : refused) {
    std::string out = Log([&] { EXPECT_EQ(npNodeLink(nullptr, r.a, r.b, d), nullptr); });
    EXPECT_NE(out.find(r.text), std::string::npos) << out;
  }
  EXPECT_EQ(LiveNodes(), live);
  EXPECT_EQ(d->node.id_counter, counter);
  EXPECT_EQ(p->child_count, 1);

  // A refused link node passed in is deleted.
  NPnode* stray = npNodeNew(kNPnodeLink, p, d);
  // The refusal frees the node it was given, so the id has to be read while stray is still valid.
  int stray_id = stray->id;
  Log([&] { EXPECT_EQ(npNodeLink(stray, p, p, d), nullptr); });
  EXPECT_EQ(d->node.id[stray_id], nullptr);

  NPnode* r = Glyph(Grid());
  NPnode* link = npNodeLink(nullptr, q, r, d);
  ASSERT_NE(link, nullptr);
  // End A is the parent and end B is held in link_b, but both ends list the link. Code that walks
  // child lists therefore meets it twice, once under a node that is not its parent.
  EXPECT_EQ(link->parent, q);
  EXPECT_EQ(link->link_b, r);
  EXPECT_EQ(link->branch_level, q->branch_level + 1);
  EXPECT_EQ(link->np_geometry_id, 19);
  ASSERT_EQ(q->child_count, 1);
  EXPECT_EQ(q->child[0], link);
  ASSERT_EQ(r->child_count, 1);
  EXPECT_EQ(r->child[0], link);

  // Deleting either end takes the link out of the other end too.
  int link_id = link->id;
  EXPECT_EQ(npNodeRemove(r, d), 0);
  EXPECT_EQ(q->child_count, 0);
  EXPECT_EQ(d->node.id[link_id], nullptr);
}

TEST_F(NodeTest, ChildCapacityFollowsCount) {
  NPnode* p = Glyph(Grid());
  for (int i = 1; i <= 9; i++) {
    Glyph(p);
    // Capacity grows by exactly one per child, with no spare slots.
    EXPECT_EQ(p->child_capacity, i);
  }
  // Shrinking below the count cuts the list short and pulls chosen_child back to the last entry
  // left, here from 4 to 2. Growing adds null slots and leaves the count alone.
  EXPECT_EQ(npNodeSetChildCapacity(p, 5), 0);
  EXPECT_EQ(p->child_count, 5);
  p->chosen_child = 4;
  EXPECT_EQ(npNodeSetChildCapacity(p, 3), 0);
  EXPECT_EQ(p->chosen_child, 2);
  EXPECT_EQ(npNodeSetChildCapacity(p, 6), 0);
  EXPECT_EQ(p->child[5], nullptr);
  EXPECT_EQ(p->child_count, 3);
  EXPECT_EQ(npNodeSetChildCapacity(p, 0), 0);
  EXPECT_EQ(p->child, nullptr);
  EXPECT_EQ(p->child_count, 0);
  // The children are still numbered; free them through the id table at teardown.
}

TEST_F(NodeTest, NewRecordIdIsOneAboveTheLargest) {
  // The largest record id in the scene decides the new one, so 41 on another node gives b 42,
  // which is both returned and stored.
  NPnode* a = Glyph(Grid());
  NPnode* b = Glyph(Grid());
  a->record_id = 41;
  EXPECT_EQ(npNodeNewRecordId(b, d), 42);
  EXPECT_EQ(b->record_id, 42);
}

}  // namespace

namespace {

// Once the counter has drawn every id, the ids of deleted nodes are drawn again, one node at a time
// per id; when no id is free, creation fails as before.
TEST_F(NodeTest, IdsOfDeletedNodesAreDrawnAgainOnceTheCounterReachesTheEnd) {
  NPnode* a = Glyph(Grid());
  NPnode* b = Glyph(Grid());
  int freed = a->id;
  npTestIdsUsedUpTo(d, kNPnodeMax - 3);  // two ids left to count
  Log([&] { npNodeRemove(a, d); });
  std::vector<int> ids;
  for (int i = 0; i < 3; i++) ids.push_back(Glyph(b)->id);
  EXPECT_EQ(ids, (std::vector<int>{kNPnodeMax - 2, kNPnodeMax - 1, freed}));
  EXPECT_EQ(d->node.id[freed]->parent, b);
  std::string out = Log([&] { EXPECT_EQ(Glyph(b), nullptr); });
  EXPECT_NE(out.find("err 4464 - kNPnodeMax"), std::string::npos) << out;
  // Deleting a whole branch frees each of its ids.
  Log([&] { npNodeRemove(b, d); });
  for (int i = 0; i < 4; i++) EXPECT_NE(Glyph(Grid()), nullptr) << i;
  Log([&] { EXPECT_EQ(Glyph(Grid()), nullptr); });
}

// What keeps a node's id beyond the node (the last pick, the Tag tool's last click, the tag being
// edited, the directory walk's marks, a database's id maps) lets go of it when the node is deleted,
// so that a later node drawn with the same id is not taken for the deleted one.
TEST_F(NodeTest, HoldersOfADeletedNodesIdLetGoOfIt) {
  NPnode* g = Glyph(Grid());
  int id = g->id;
  auto* item = static_cast<NPdbItem*>(calloc(1, sizeof(NPdbItem)));
  item->idMapSize = item->storedOfSize = id + 10;
  item->idMap = static_cast<int*>(calloc(static_cast<size_t>(item->idMapSize), sizeof(int)));
  item->storedOf = static_cast<int*>(calloc(static_cast<size_t>(item->storedOfSize), sizeof(int)));
  item->idMap[7] = id;
  item->storedOf[id] = 7;
  item->storedMax = 7;
  d->db.dbList[1] = item;
  d->mouse.picked_id = id;
  d->mouse.tag_click_id = id;
  d->console.tag_node_id = id;
  d->gen.fileviz_ids = static_cast<uint8_t*>(calloc(kNPnodeMax / 8 + 1, 1));
  d->gen.fileviz_ids[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
  ASSERT_TRUE(npFileVizMade(g, d));
  Log([&] { npNodeRemove(g, d); });
  EXPECT_EQ(d->mouse.picked_id, 0);
  EXPECT_EQ(d->mouse.tag_click_id, 0);
  EXPECT_EQ(d->console.tag_node_id, 0);
  EXPECT_EQ(item->idMap[7], 0);
  EXPECT_EQ(item->storedOf[id], 0);
  NPnode stand_in{};
  stand_in.id = id;
  EXPECT_FALSE(npFileVizMade(&stand_in, d));
}

}  // namespace
