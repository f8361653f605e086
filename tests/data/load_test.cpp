// Loading node tables through the loading thread: round trip, fixed nodes updated in place, file
// ids, orphans, faulty rows, block boundaries, line ends and other table kinds.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include "data_fixture.h"

namespace {

// A scene with every kind of content the table carries: glyph trees, a sub grid, a link, and
// non-default values in every column.
void npBuildScene(NPdata* d) {
  NPsceneGuard hold(d);
  NPnode* a = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  NPnode* b = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  NPnode* a1 = npNodeNew(kNPnodeGlyph, a, d);
  NPnode* a2 = npNodeNew(kNPnodeGlyph, a, d);
  NPnode* a21 = npNodeNew(kNPnodeGlyph, a2, d);
  NPnode* grid = npNodeNew(kNPnodeGrid, d->node.grid, d);
  NPnode* g1 = npNodeNew(kNPnodeGlyph, grid, d);
  int k = 0;
  for (NPnode* n : {a, b, a1, a2, a21, g1}) {
    k++;
    n->selected = k % 2;
    n->np_tag_id = 100 + k;
    n->np_palette_id = k;
    n->np_ch_in_id = 3 * k;
    n->np_ch_out_id = 4 * k;
    n->ch_sync_time = 5 * k;
    n->np_palette_id_alt = 2;
    n->np_color_id_alt = 7;
    n->aux_a = {1.5f * k, -2.25f, 3.0f};
    n->aux_b = {0.1f * k, 0.2f, -0.3f};
    n->color_alpha_alt = static_cast<uint8_t>(10 * k);
    n->rotate_vec = {0.5f, -0.5f, 0.707107f, 12.5f};
    n->scale = {1.25f * k, 2.0f, 0.333333f};
    n->translate = {-45.5f * k, 30.125f, 7.0f};
    n->tag_offset = {0.0f, 1.5f, 5.5f};
    n->rotate_rate = {0.01f, -0.02f, 0.5f * k};
    n->rotate = {90.0f, -45.0f, 179.5f};
    n->scale_rate = {0.001f, 0.0f, -0.001f};
    n->translate_rate = {1.0f, 2.0f, 3.0f * k};
    n->translate_vec = {-1.0f, -2.0f, -3.0f};
    n->np_material_id = k;
    n->np_geometry_id = k % 2 ? 22 + k : 5 + k;
    n->line_width = 2.5f;
    n->point_size = 3.0f;
    n->ratio = 0.25f;
    n->np_color_id = 40 + k;
    n->color = {static_cast<uint8_t>(20 * k), 200, 30, 128};
    n->color_fade = static_cast<uint8_t>(k);
    n->np_texture_id = k % 3;
    n->hide = k == 2;
    n->freeze = k == 3;
    n->np_topo_id = 1 + k;
    n->subspace = k % 6;
    n->trigger_hi = {k % 2 == 0, true, false};
    n->trigger_lo = {true, k % 2 == 1, true};
    n->set_hi = {100.0f, 200.0f * k, 300.0f};
    n->set_lo = {-100.0f, -200.0f, -300.5f};
    n->proximity = {10.0f, 20.0f, 30.0f * k};
    n->segments = {k, 2 * k, 3};
    n->tag_mode = k % 4;
    n->tag->box_mode = 1 + k % 2;
    n->tag->font_index = k;
    n->tag->tag_scale = 0.25f * k;
    n->np_format_id = 9;
    n->np_table_id = 2;
    n->record_id = 1000000000000LL + k;
  }
  d->node.camera->translate = {11.0f, 22.0f, 333.5f};
  d->node.camera->child[1]->rotate = {45.0f, 0.0f, 0.0f};
  d->node.grid->aux_a = {25.0f, 35.0f, 45.0f};
  d->node.grid->segments = {10, 8, 0};
  npNodeLink(nullptr, a1, g1, d);  // created last: the loaded link is attached after every row
}

}  // namespace

TEST_F(DataTest, RoundTripKeepsEveryColumn) {
  npBuildScene(d);
  std::string before = npTestSceneText(d);
  std::string path = File("scene.csv", before);
  npLoadGroupsFree(d);
  npTestContextFree(d);

  d = npTestContext();
  NPnode* defaultNode = d->node.root[0];
  NPnode* camera = d->node.camera;
  NPnode* cams[3] = {camera->child[0], camera->child[1], camera->child[2]};
  NPnode* grid = d->node.grid;
  Glyph(d->node.grid);  // draws an id, so that loaded nodes cannot keep the file's ids by chance
  int roots = d->node.root_count;
  std::string log = Load(path);
  EXPECT_NE(log.find("node table ver: 4"), std::string::npos);
  EXPECT_EQ(log.find("err "), std::string::npos) << log;
  // The fixed nodes are updated in place; the data roots are new.
  EXPECT_EQ(d->node.root[0], defaultNode);
  EXPECT_EQ(d->node.camera, camera);
  EXPECT_EQ(camera->child_count, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(camera->child[i], cams[i]);
  EXPECT_EQ(d->node.grid, grid);
  EXPECT_EQ(d->node.root_count, roots + 3);
  EXPECT_FLOAT_EQ(camera->translate.z, 333.5f);
  EXPECT_FLOAT_EQ(cams[1]->rotate.x, 45.0f);
  EXPECT_FLOAT_EQ(grid->aux_a.y, 35.0f);

  // The scene written again has the same rows, column for column; ids differ for new nodes and
  // are compared through the row order.
  auto a = npRows(before);
  auto b = npRows(npTestSceneText(d));
  // b has one more root (the glyph made before loading) right after the main grid.
  int gridRow = 0;
  for (size_t i = 1; i < b.size(); i++)
    if (b[i][1] == "6" && b[i][4] == "0") {
      gridRow = static_cast<int>(i);
      break;
    }
  ASSERT_GT(gridRow, 0);
  b.erase(b.begin() + gridRow + 1);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a[0], b[0]);
  std::map<std::string, std::string> idOf{{"0", "0"}};
  for (size_t i = 1; i < a.size(); i++) idOf[a[i][0]] = b[i][0];
  int changed = 0;
  for (size_t i = 1; i < a.size(); i++) {
    ASSERT_EQ(a[i].size(), 94u);
    ASSERT_EQ(b[i].size(), 94u);
    for (int c = 0; c < 94; c++) {
      if (c == 0 || c == 2 || c == 4 || c == 6) {
        EXPECT_EQ(idOf[a[i][c]], b[i][c]) << "row " << i << " column " << c + 1;
      } else {
        EXPECT_EQ(a[i][c], b[i][c]) << "row " << i << " column " << c + 1;
      }
    }
    changed += a[i][0] != b[i][0];
  }
  EXPECT_EQ(changed, 7);  // the seven data nodes and the link got fresh ids; fixed nodes kept theirs
}

TEST_F(DataTest, ChildrenBeforeParentsAndBadRows) {
  std::string t = Header();
  t += Row(50, 5, 40, 5);    // child before its parent: held as an orphan
  t += Row(51, 5, 50, 6);    // grandchild of a held orphan
  t += Row(40, 5, 0, 4);     // the parent, a root glyph
  t += Row(60, 5, 999, 7);   // parent not in the file
  t += Row(61, 5, 60, 8);    // its child goes with it
  t += Row(40, 5, 0, 9);     // duplicate id
  t += Row(70, 5, 71, 10);   // cycle: 70 under 71 ...
  t += Row(71, 5, 70, 11);   // ... and 71 under 70
  t += Row(80, 10, 40, 12);  // HUD child rows never come from a file
  t += Row(81, 11, 40, 13);
  t += Row(82, 8, 40, 14);
  t += Row(-3, 5, 40, 15);   // out of range ids
  t += Row(kNPnodeMax, 5, 40, 16);
  t += Row(83, 5, kNPnodeMax + 5, 17);
  t += Row(84, 5, -2, 18);
  t += Row(90, 5, 40, 19, {{94, "421"}, {51, "10001"}});  // bad end marker: kept as read
  std::string log = Load(File("rows.csv", t));
  ASSERT_EQ(ByRecord(4).size(), 1u);
  NPnode* p = ByRecord(4)[0];
  ASSERT_EQ(ByRecord(5).size(), 1u);
  NPnode* c = ByRecord(5)[0];
  EXPECT_EQ(c->parent, p);
  ASSERT_EQ(ByRecord(6).size(), 1u);
  EXPECT_EQ(ByRecord(6)[0]->parent, c);
  EXPECT_EQ(ByRecord(6)[0]->branch_level, 3);
  EXPECT_NE(log.find("err 4839 - missing parent_id: 999"), std::string::npos) << log;
  EXPECT_TRUE(ByRecord(7).empty());
  EXPECT_TRUE(ByRecord(8).empty());
  EXPECT_NE(log.find("err 4234 - duplicate node_id: 40"), std::string::npos);
  EXPECT_TRUE(ByRecord(9).empty());
  EXPECT_NE(log.find("err 4838 - cyclic parent_id: 70"), std::string::npos) << log;
  EXPECT_TRUE(ByRecord(10).empty());
  EXPECT_TRUE(ByRecord(11).empty());
  EXPECT_NE(log.find("err 4846 - unknown type, node id: 80"), std::string::npos);
  EXPECT_NE(log.find("err 4846 - unknown type, node id: 81"), std::string::npos);
  EXPECT_NE(log.find("err 4846 - unknown type, node id: 82"), std::string::npos);
  for (int r = 12; r <= 18; r++) EXPECT_TRUE(ByRecord(r).empty()) << r;
  EXPECT_NE(log.find("err 4240 - out of range node_id: -2"), std::string::npos);
  EXPECT_NE(log.find("err 4230 - out of range id"), std::string::npos);
  ASSERT_EQ(ByRecord(19).size(), 1u);
  NPnode* bad = ByRecord(19)[0];
  EXPECT_NE(log.find("err 4257 - bad endline node_id: " + std::to_string(bad->id)), std::string::npos);
  EXPECT_EQ(bad->np_geometry_id, 10001);
  EXPECT_NE(log.find("err count: "), std::string::npos);
  // No node is left outside the tree: every loaded node is reachable from the main grid.
  std::set<NPnode*> reached;
  std::vector<NPnode*> stack;
  for (int i = 3; i < d->node.root_count; i++) stack.push_back(d->node.root[i]);
  while (!stack.empty()) {
    NPnode* n = stack.back();
    stack.pop_back();
    reached.insert(n);
    for (int k = 0; k < n->child_count; k++) stack.push_back(n->child[k]);
  }
  for (int r = 4; r <= 19; r++)
    for (NPnode* n : ByRecord(r)) EXPECT_TRUE(reached.count(n)) << r;
}

TEST_F(DataTest, LinksResolvedThroughTheFile) {
  std::string t = Header();
  t += Row(10, 5, 0, 1);
  t += Row(30, 7, 10, 0, {{7, "20"}});  // link before its end B
  t += Row(20, 5, 0, 2);
  t += Row(31, 7, 10, 0, {{7, "99"}});  // end B not in the file
  t += Row(32, 7, 10, 0, {{7, "-4"}});
  std::string log = Load(File("links.csv", t));
  NPnode* a = ByRecord(1)[0];
  NPnode* b = ByRecord(2)[0];
  ASSERT_EQ(a->child_count, 1);
  NPnode* link = a->child[0];
  EXPECT_EQ(link->type, kNPnodeLink);
  EXPECT_EQ(link->parent, a);
  EXPECT_EQ(link->link_b, b);
  EXPECT_EQ(b->child_count, 1);
  EXPECT_NE(log.find("  link id: " + std::to_string(link->id)), std::string::npos);
  EXPECT_NE(log.find("err 4840 - missing link childID: 99"), std::string::npos);
  EXPECT_NE(log.find("err 4840 - missing link childID: -4"), std::string::npos);
}

TEST_F(DataTest, LegacyGridColoursOfVersionThree) {
  // A version 3 header: "np_average_id" at character 130.
  std::string h = Header();
  h.replace(130, 13, "np_average_id");
  std::string t = h + Row(7, 6, 0, 0, {{9, "2"}, {55, "5"}, {59, "80"}, {56, "0"}, {57, "0"}, {58, "0"}});
  std::string log = Load(File("v3.csv", t));
  EXPECT_NE(log.find("node table ver: 3"), std::string::npos);
  NPnode* g = d->node.grid;
  EXPECT_EQ(g->np_palette_id_alt, 2);
  EXPECT_EQ(g->np_color_id_alt, 5);
  EXPECT_EQ(g->color_alpha_alt, 80);
  EXPECT_EQ(g->np_palette_id, 0);
  EXPECT_EQ(g->np_color_id, 19);
  EXPECT_EQ(g->color.a, 255);
  EXPECT_EQ(g->color.r, 255);  // palette 0, colour 19 is white
  EXPECT_FLOAT_EQ(g->set_hi.x, 180.0f);
  EXPECT_FALSE(g->trigger_lo.z);
}

TEST_F(DataTest, VersionTwoTables) {
  std::string h = "id,type,data,selected,parent_id,branch_level,child_id,tag_id,palette_id";
  for (int i = 10; i <= 94; i++) h += ",c" + std::to_string(i);
  std::string t = h + "\n" + Row(40, 5, 0, 3, {{8, "77"}, {9, "4"}, {90, "4"}});
  t += Row(41, 1, 0, 0, {{90, "0"}});  // the main camera
  std::string log = Load(File("v2.csv", t));
  EXPECT_NE(log.find("node table ver: 2"), std::string::npos);
  NPnode* g = ByRecord(3)[0];
  EXPECT_EQ(g->np_tag_id, 0);
  EXPECT_EQ(g->np_palette_id, 0);
  EXPECT_EQ(g->tag_mode, 1);
  EXPECT_EQ(g->tag->box_mode, 2);
  EXPECT_FLOAT_EQ(g->tag->tag_scale, 0.75f);
  EXPECT_EQ(d->node.camera->tag_mode, 1);
}

TEST_F(DataTest, LineEndsAndLastLineWithoutLineEnd) {
  std::string rows = Row(40, 5, 0, 1) + Row(41, 5, 40, 2) + Row(42, 5, 0, 3);
  for (const char* sep : {"\r", "\r\n"}) {
    std::string t = Header() + rows;
    std::string out;
    for (char ch : t) {
      if (ch == '\n') out += sep;
      else out += ch;
    }
    out.pop_back();  // the last row ends without a line end
    if (std::string(sep) == "\r\n") out.pop_back();
    Load(File(std::string("ends") + (sep[1] ? "crlf" : "cr") + ".csv", out));
  }
  EXPECT_EQ(ByRecord(1).size(), 2u);
  EXPECT_EQ(ByRecord(2).size(), 2u);
  EXPECT_EQ(ByRecord(3).size(), 2u);
  for (NPnode* n : ByRecord(2)) EXPECT_EQ(n->parent->record_id, 1);
}

TEST_F(DataTest, ShortRowDoesNotSwallowTheNext) {
  std::string full = Row(41, 5, 0, 2);
  std::string t = Header() + "40,5,40,0,0,0,0,0\n" + full;
  std::string log = Load(File("short.csv", t));
  EXPECT_EQ(ByRecord(2).size(), 1u);
  EXPECT_NE(log.find("err 4257"), std::string::npos);
}

TEST_F(DataTest, TwentyMegabyteTableInThreeBlocks) {
  // Root rows each followed by a child row, so that block boundaries split rows of both kinds.
  std::string t = Header();
  int pairs = 0;
  while (t.size() < 20u * 1024 * 1024) {
    int id = 100 + 2 * pairs;
    t += Row(id, 5, 0, id);
    t += Row(id + 1, 5, id, id + 1);
    pairs++;
  }
  std::string log = Load(File("big.csv", t));
  EXPECT_NE(log.find("node total: " + std::to_string(2 * pairs)), std::string::npos);
  EXPECT_NE(log.find("byte count: " + std::to_string(t.size())), std::string::npos);
  EXPECT_EQ(log.find("err "), std::string::npos);
  int found = 0;
  std::vector<int64_t> seen(static_cast<size_t>(200 + 2 * pairs), 0);
  for (int i = 0; i <= d->node.max_id; i++) {
    NPnode* n = d->node.id[i];
    if (n && n->record_id >= 100) {
      seen[static_cast<size_t>(n->record_id)]++;
      found++;
      if (n->record_id % 2) {
        EXPECT_EQ(n->parent->record_id, n->record_id - 1);
      }
    }
  }
  EXPECT_EQ(found, 2 * pairs);
  for (int r = 100; r < 100 + 2 * pairs; r++) ASSERT_EQ(seen[static_cast<size_t>(r)], 1) << r;
  EXPECT_EQ(d->node.loads_in_flight.load(), 0);
}

// A header line longer than a block is passed over like any header, without a block error (a track
// table's header can name millions of tracks).
TEST_F(DataTest, AHeaderLongerThanABlockIsPassedOverQuietly) {
  std::string t = "track_id";
  while (t.size() < kNPloadBlock + 100000) t += ",track";
  t += "\n1,2\n3,4\n";
  std::string log = Load(File("tracks.csv", t));
  EXPECT_NE(log.find("CSV Tracks File"), std::string::npos) << log.substr(0, 400);
  EXPECT_EQ(log.find("err "), std::string::npos) << log.substr(0, 400);
}

// Once the counter has reached the end, a load takes the ids of deleted nodes, which come below the
// ids it counted first: every row still becomes its node under the right parent.
TEST_F(DataTest, ALoadTakesReusedIdsBelowItsFirstOnes) {
  std::vector<NPnode*> gone;
  for (int i = 0; i < 4; i++) gone.push_back(npNodeNew(kNPnodeGlyph, d->node.grid, d));
  d->node.id_counter = kNPnodeMax - 3;  // two ids left to count
  Log([&] {
    NPsceneGuard hold(d);
    for (NPnode* n : gone) npNodeRemove(n, d);
  });
  std::string t = Header() + Row(100, 5, 0, 100);
  for (int k = 1; k <= 5; k++) t += Row(100 + k, 5, 100, 100 + k);
  std::string log = Load(File("reused.csv", t));
  EXPECT_NE(log.find("node total: 6"), std::string::npos) << log;
  NPnode* root = nullptr;
  int children = 0, low = 0;
  for (int i = 1; i < kNPnodeMax; i++) {
    NPnode* n = d->node.id[i];
    if (!n || n->record_id < 100) continue;
    if (n->record_id == 100) root = n;
    else children++;
    if (i < kNPnodeMax - 2) low++;
  }
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(children, 5);
  EXPECT_EQ(root->child_count, 5);
  EXPECT_EQ(low, 4);  // the four freed ids, taken after the two counted ones
  for (int k = 0; k < root->child_count; k++) EXPECT_EQ(root->child[k]->parent, root);
}

TEST_F(DataTest, OtherTablesAndFileKinds) {
  std::string tex = "np_texture_id,parent_id,np_meta_id,type,width,height\n1,0,0,0,1,1\n2,0,0,0,1,1\n";
  std::string log = Load(File("tex.csv", tex));
  EXPECT_NE(log.find("CSV texture file"), std::string::npos);
  EXPECT_NE(log.find("err 4367 - unknown map type: 43"), std::string::npos);
  EXPECT_EQ(d->file.textures_ready, 1);
  log = Load(File("odd.csv", "what,is,this,table,nobody,knows,really,at,all\nno,numbers\n"));
  EXPECT_NE(log.find("err 4977 - unknown table"), std::string::npos);
  log = Load(File("empty.csv", ""));
  EXPECT_NE(log.find("warn 7218 - empty file"), std::string::npos);
  log = Load(File("README", "plain text"));
  EXPECT_NE(log.find("unknown file"), std::string::npos);
  EXPECT_EQ(npLoadFile((dir + "/missing.csv").c_str(), d), 1);

  const struct {
    const char* path;
    int kind, category;
  } kinds[] = {{"photo.PNG", 90, kNPfileCatImage}, {"a/b.JpEg", 76, kNPfileCatImage}, {"t.csv", 12, kNPfileCatTable},
               {"m.md5mesh", 45, kNPfileCatModel}, {"m.obj", 17, kNPfileCatModel},  {"run.bat", 4, kNPfileCatText},
               {"x.unknown", 0, kNPfileCatUnknown}, {"v.mxf", 107, kNPfileCatVideo}, {"s.aiff", 61, kNPfileCatAudio}};
  for (auto& k : kinds) {
    int cat = -1;
    EXPECT_EQ(npFileKind(k.path, &cat), k.kind) << k.path;
    EXPECT_EQ(cat, k.category) << k.path;
  }
  int cat = -1;
  EXPECT_EQ(npFileKind("noextension", &cat), 0);
  EXPECT_EQ(cat, -1);
  std::string longPath(300, 'a');
  EXPECT_EQ(npFileKind((longPath + ".png").c_str(), &cat), 0);
}

TEST_F(DataTest, RowsUnderALinkAreRefused) {
  // A link has no children of its own: rows naming a link as their parent are refused, before and
  // after the link's row, and deleting the link (its end B is missing) leaves nothing dangling.
  std::string t = Header();
  t += Row(10, 5, 0, 1);
  t += Row(41, 5, 30, 3);               // listed before the link: an orphan at first
  t += Row(30, 7, 10, 0, {{7, "99"}});  // end B not in the file: the link is deleted
  t += Row(40, 5, 30, 2);
  t += Row(20, 5, 0, 4);
  t += Row(31, 7, 10, 0, {{7, "20"}});  // a good link ...
  t += Row(42, 5, 31, 5);               // ... and a row under it
  std::string log = Load(File("linkparent.csv", t));
  EXPECT_TRUE(ByRecord(2).empty());
  EXPECT_TRUE(ByRecord(3).empty());
  EXPECT_TRUE(ByRecord(5).empty());
  EXPECT_NE(log.find("err 4837 - link as parent_id: 30"), std::string::npos) << log;
  EXPECT_NE(log.find("err 4837 - link as parent_id: 31"), std::string::npos) << log;
  ASSERT_EQ(ByRecord(1).size(), 1u);
  NPnode* a = ByRecord(1)[0];
  ASSERT_EQ(a->child_count, 1);
  EXPECT_EQ(a->child[0]->type, kNPnodeLink);
  EXPECT_EQ(a->child[0]->child_count, 0);
}

TEST_F(DataTest, SmallBlocksGiveTheSameScene) {
  // The same node and tag tables read in blocks far smaller than a row or the header: every cut
  // through a row, a line end pair or a quoted title must give the scene of a one-block read.
  std::string nodes = Header();
  for (int r = 0; r < 12; r++) {
    int id = 100 + 3 * r;
    nodes += Row(id + 1, 5, id, 2 * r + 2, {{92, "4"}});  // children first: orphans
    nodes += Row(id, 5, 0, 2 * r + 1, {{92, "4"}, {29, "-1.5"}});
    if (r % 3 == 0) nodes += Row(id + 2, 7, id, 0, {{7, std::to_string(id + 1)}});
  }
  std::string crlf;
  for (char ch : nodes) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string tags = "np_tag_id,record_id,table_id,title,description\r";
  for (int r = 1; r <= 24; r++) {
    if (r % 4 == 0) tags += std::to_string(r) + "," + std::to_string(r) + ",4,\"two\nlines " + std::to_string(r) + "\",\"\"\r\n";
    else if (r % 4 == 1) tags += std::to_string(r) + "," + std::to_string(r) + ",4,\"say \"\"" + std::to_string(r) + "\"\", ok\",\"\"\r";
    else tags += std::to_string(r) + "," + std::to_string(r) + ",4,plain " + std::to_string(r) + ",\n";
  }
  std::string nodePath = File("nodes.csv", crlf), tagPath = File("tags.csv", tags);
  auto loadWith = [&](size_t blockSize) {
    FreshContext();
    std::string log = LoadInBlocks({nodePath, tagPath}, blockSize);
    EXPECT_EQ(log.find("err "), std::string::npos) << blockSize << log;
    std::string scene = npTestSceneText(d);
    for (int i = 0; i <= d->node.max_id; i++)
      if (d->node.id[i] && d->node.id[i]->record_id) scene += std::string(d->node.id[i]->tag->title) + "|";
    return scene;
  };
  std::string want = loadWith(0);
  EXPECT_NE(want.find("two\rlines 8|"), std::string::npos) << want;
  EXPECT_NE(want.find("say \"5\", ok|"), std::string::npos);
  for (size_t blockSize : {41, 50, 64, 97, 98, 128, 255, 500, 1024, 1500})
    EXPECT_EQ(loadWith(blockSize), want) << blockSize;
}

TEST_F(DataTest, ParsedOnSeveralThreadsLikeOnOne) {
  // Three blocks of trees, orphans, links and refused rows, parsed on one thread and on the most the
  // loader uses: the same scene, the same ids, the same log of row errors.
  std::string t = Header();
  for (int r = 0; r < 6000; r++) {
    int id = 100 + 5 * r;
    if (r % 7 == 0) t += Row(id + 1, 5, id, r, {{28, std::to_string(r % 50)}});  // before its parent
    t += Row(id, r % 40 ? 5 : 6, 0, r, {{29, std::to_string(r % 90)}});
    if (r % 7) t += Row(id + 1, 5, id, r);
    if (r % 11 == 0) t += Row(id + 2, 7, id, 0, {{7, std::to_string(id + 1)}});
    if (r % 13 == 0) t += Row(id, 5, 0, r);  // duplicate
    if (r % 17 == 0) t += "\n\r\n";          // empty lines between rows
  }
  std::string path = File("threads.csv", t);
  auto loadWith = [&](int threads) {
    FreshContext();
    std::string log = LoadInBlocks({path}, 1 << 20, threads);
    std::string errors;
    for (size_t at = log.find("err "); at != std::string::npos; at = log.find("err ", at + 1))
      errors += log.substr(at, log.find('\n', at) - at) + "|";
    return npTestSceneText(d) + errors;
  };
  ASSERT_GT(t.size(), 2u << 20);
  std::string one = loadWith(1);
  EXPECT_NE(one.find("err 4234 - duplicate node_id"), std::string::npos);
  EXPECT_EQ(loadWith(0), one);
}

TEST_F(DataTest, TablesWithAByteOrderMarkLoadAsWithout) {
  // Spreadsheets write a UTF-8 byte-order mark before the header.
  std::string nodes = Header() + Row(10, 5, 0, 7) + Row(11, 5, 10, 8);
  std::string tags = "np_tag_id,record_id,table_id,title,description\n1,7,0,\"seven\",\"\"\n2,8,0,eight,\n";
  auto loadWith = [&](const std::string& mark) {
    FreshContext();
    std::string log = Load({File("n.csv", mark + nodes), File("t.csv", mark + tags)});
    EXPECT_EQ(log.find("err "), std::string::npos) << log;
    std::string scene = npTestSceneText(d);
    for (int r : {7, 8})
      for (NPnode* n : ByRecord(r)) scene += std::string(n->tag->title) + "|";
    return scene;
  };
  std::string want = loadWith("");
  EXPECT_NE(want.find("seven|eight|"), std::string::npos) << want;
  EXPECT_EQ(loadWith("\xEF\xBB\xBF"), want);
}

TEST_F(DataTest, AJunkTablePostsAFewErrorsOfEachKindAndOneCountLine) {
  // 12,000 rows of numbers that are no node rows: out-of-range ids, unknown types, and so on.
  std::string junk = Header();
  uint32_t x = 12345;
  for (int r = 0; r < 12000; r++) {
    for (int c = 0, n = 1 + r % 17; c < n; c++) {
      x = x * 1103515245u + 12345u;
      junk += (c ? "," : "") + std::to_string(static_cast<int>(x >> 8) % 100000000 - 5);
    }
    junk += "\n";
  }
  std::string path = File("junk.csv", junk);
  for (int load = 0; load < 2; load++) {  // each load has its own count
    std::string log = Load(path);
    std::map<int, int> lines;
    int total = 0;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("err ", 0) != 0 || l.rfind("err count", 0) == 0 || l.rfind("err lines", 0) == 0) continue;
      lines[std::stoi(l.substr(4))]++;
      total++;
    }
    EXPECT_GT(lines.size(), 1u) << log.substr(0, 2000);
    for (auto [code, n] : lines) EXPECT_LE(n, kNPmsgLimitEach) << code;
    EXPECT_LT(total, 40) << load;
    size_t count = log.find("err lines not shown: ");
    ASSERT_NE(count, std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(log.find("err lines not shown: ", count + 1), std::string::npos);
    EXPECT_GT(std::stol(log.substr(count + 21)), 10000) << log.substr(count, 200);
  }
  // Posts outside a load are not held back.
  std::string out = Log([&] {
    for (int i = 0; i < 5; i++) npPostErr(4230, "out of range id");
  });
  int posted = 0;
  for (size_t at = out.find("err 4230"); at != std::string::npos; at = out.find("err 4230", at + 1)) posted++;
  EXPECT_EQ(posted, 5);
}
