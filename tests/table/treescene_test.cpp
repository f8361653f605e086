// Glyph trees of a loaded table in the scene: a small table of shops grouped by country and city in
// place and back, where roots sit (centroids or a square), refusals, the command-line request before a
// load (also for a table without coordinates), large groups, the picked group's lines, deleted glyphs,
// colours on the mapping's scale and a mapping changed under a tree, the console's words, and a saved
// dataset that loads back as the same trees.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include "data/data_fixture.h"
#include "data/npsave.h"
#include "node/nptopo.h"
#include "console/npconsolerun.h"
#include "table/npscale.h"
#include "table/nptable.h"
#include "table/nptablemap.h"
#include "table/nptreescene.h"

namespace {

// Eight shops; FR has four (Paris three), DE two, IT one, and one shop has no country.
constexpr const char* kShops =
    "name,country,city,x,y,revenue\n"
    "s1,FR,Paris,10,10,10\n"
    "s2,FR,Lyon,12,8,20\n"
    "s3,DE,Berlin,60,40,5\n"
    "s4,FR,Paris,11,11,30\n"
    "s5,DE,Munich,62,38,\n"
    "s6,IT,Rome,30,-40,7\n"
    "s7,FR,Paris,9,10,40\n"
    "s8,,Oslo,80,80,1\n";

class Trees : public DataAppTest {
 protected:
  NPtable* table = nullptr;
  void LoadShops(const char* text = kShops, const char* name = "shops.csv") {
    Load(File(name, text));
    NPsceneGuard hold(d);
    table = npTableActive(d);
    ASSERT_NE(table, nullptr);
  }
  std::string Title(const NPnode* n) { return n && n->tag ? n->tag->title : ""; }
  // The data roots (glyphs in the root list).
  std::vector<NPnode*> Roots() {
    std::vector<NPnode*> out;
    for (int i = kNPfixedRoots; i < d->node.root_count; i++)
      if (d->node.root[i] && d->node.root[i]->type == kNPnodeGlyph) out.push_back(d->node.root[i]);
    return out;
  }
  NPnode* RootTitled(const std::string& title) {
    for (NPnode* n : Roots())
      if (Title(n) == title) return n;
    return nullptr;
  }
  // Every glyph of the tree under the roots, as "parent title > title" lines with record ids.
  std::multiset<std::string> Shape() {
    std::multiset<std::string> out;
    std::vector<std::pair<NPnode*, std::string>> stack;
    for (NPnode* r : Roots()) stack.push_back({r, ""});
    while (!stack.empty()) {
      auto [n, up] = stack.back();
      stack.pop_back();
      char at[160];
      snprintf(at, sizeof at, " %lld/%d (%.3f %.3f %.3f) s%.4f c%d,%d,%d", static_cast<long long>(n->record_id),
               n->np_table_id > 0, n->translate.x, n->translate.y, n->translate.z, n->scale.x, n->color.r, n->color.g,
               n->color.b);
      out.insert(up + " > " + Title(n) + at);
      for (int k = 0; k < n->child_count; k++) stack.push_back({n->child[k], Title(n)});
    }
    return out;
  }
  // Runs a console line; returns the log.
  std::string Console(const char* line) {
    return Log([&] {
      snprintf(d->console.input, sizeof d->console.input, "%s", line);
      npConsoleRun(&d->console, d);
    });
  }
  static bool Same(NPubyteRGBA a, const uint8_t b[3]) { return a.r == b[0] && a.g == b[1] && a.b == b[2]; }
  int Tree(const char* cols) {
    int r = 0;
    Log([&] { r = npTreeSet(table, cols, d); });
    return r;
  }
};

TEST_F(Trees, GroupsInPlaceAndBack) {
  LoadShops();
  auto flat = Roots();
  ASSERT_EQ(flat.size(), 8u);
  std::map<int64_t, std::pair<NPfloatXYZ, NPfloatXYZ>> was;
  for (NPnode* n : flat) was[n->record_id] = {n->translate, n->scale};
  ASSERT_EQ(Tree("Country, city"), 0);   // names without case, blanks around them
  auto roots = Roots();
  ASSERT_EQ(roots.size(), 4u);
  NPnode* fr = RootTitled("FR (4)");
  NPnode* de = RootTitled("DE (2)");
  ASSERT_NE(fr, nullptr);
  ASSERT_NE(de, nullptr);
  ASSERT_NE(RootTitled("IT (1)"), nullptr);
  ASSERT_NE(RootTitled("(empty) (1)"), nullptr);
  EXPECT_GT(fr->scale.x, de->scale.x);   // size follows the row count
  ASSERT_EQ(fr->child_count, 2);
  NPnode* paris = fr->child[0];
  EXPECT_EQ(Title(paris), "Paris (3)");
  EXPECT_EQ(Title(fr->child[1]), "Lyon (1)");
  EXPECT_EQ(paris->np_topo_id, kNPtopoSphere);
  EXPECT_EQ(fr->np_topo_id, kNPtopoSphere);
  // Groups: the table's id and record ids after the rows' (8), each its own.
  std::set<int64_t> records;
  for (NPnode* r : roots) {
    EXPECT_EQ(r->np_table_id, table->id);
    EXPECT_GT(r->record_id, 8);
    EXPECT_LE(r->record_id, 8 + 10);
    records.insert(r->record_id);
    for (int k = 0; k < r->child_count; k++) records.insert(r->child[k]->record_id);
  }
  EXPECT_EQ(records.size(), 4u + 6u);
  // The rows of Paris hang under it in file order, at the places children take, each its own.
  ASSERT_EQ(paris->child_count, 3);
  std::vector<int64_t> rows;
  for (int k = 0; k < 3; k++) {
    NPnode* leaf = paris->child[k];
    rows.push_back(leaf->record_id);
    NPfloatXYZ spot = npTreeChildSpot(k + 1);
    EXPECT_FLOAT_EQ(leaf->translate.x, spot.x);
    EXPECT_FLOAT_EQ(leaf->translate.y, spot.y);
    EXPECT_EQ(leaf->branch_level, paris->branch_level + 1);
    EXPECT_EQ(leaf->parent, paris);
  }
  EXPECT_EQ(rows, (std::vector<int64_t>{1, 4, 7}));
  int fr_id = fr->id;
  // Off: the rows back on the grid where they were, the groups gone.
  Log([&] { EXPECT_EQ(npTreeOff(table, d), 0); });
  auto back = Roots();
  ASSERT_EQ(back.size(), 8u);
  for (NPnode* n : back) {
    auto [at, scale] = was[n->record_id];
    EXPECT_EQ(n->translate.x, at.x);
    EXPECT_EQ(n->translate.y, at.y);
    EXPECT_EQ(n->scale.x, scale.x);
    EXPECT_EQ(n->parent, d->node.grid);
  }
  EXPECT_EQ(d->node.id[fr_id], nullptr);
  // Grouped again by another column, then by a new grouping in place of it.
  ASSERT_EQ(Tree("city"), 0);
  EXPECT_EQ(Roots().size(), 6u);
  ASSERT_EQ(Tree("country"), 0);
  EXPECT_EQ(Roots().size(), 4u);
  Log([&] { npTreeOff(table, d); });
  for (NPnode* n : Roots()) EXPECT_EQ(n->translate.x, was[n->record_id].first.x);
}

TEST_F(Trees, RootsAtCentroidsOrInASquare) {
  LoadShops();
  ASSERT_EQ(Tree("country"), 0);
  // The rows spread widely: each country sits at the mean of its rows.
  NPnode* fr = RootTitled("FR (4)");
  ASSERT_NE(fr, nullptr);
  EXPECT_FLOAT_EQ(fr->translate.x, (10 + 12 + 11 + 9) / 4.0f);
  EXPECT_FLOAT_EQ(fr->translate.y, (10 + 8 + 11 + 10) / 4.0f);
  // Grouped by name, the rows of one place would overlap there: the square arrangement instead,
  // largest first in reading order, no two overlapping.
  ASSERT_EQ(Tree("name"), 0);
  auto roots = Roots();
  ASSERT_EQ(roots.size(), 8u);
  std::vector<NPfloatXYZ> c;
  std::vector<float> r;
  for (NPnode* n : roots) {
    c.push_back(n->translate);
    r.push_back(n->scale.x);
  }
  EXPECT_TRUE(npTreeRootsApart(8, c.data(), r.data()));
  NPfloatXYZ square[8];
  npTreeRootGrid(8, square);
  EXPECT_FLOAT_EQ(roots[0]->translate.x, square[0].x);
  EXPECT_FLOAT_EQ(roots[0]->translate.y, square[0].y);
}

TEST_F(Trees, RefusalsLeaveTheSceneAsItWas) {
  LoadShops();
  auto before = Shape();
  std::string log = Log([&] { EXPECT_EQ(npTreeSet(table, "country,town", d), 7403); });
  EXPECT_NE(log.find("err 7403"), std::string::npos) << log;
  EXPECT_NE(log.find("town"), std::string::npos) << log;
  EXPECT_NE(log.find("city"), std::string::npos) << log;   // the columns that exist are named
  log = Log([&] { EXPECT_EQ(npTreeSet(table, " , ", d), 7404); });
  EXPECT_NE(log.find("err 7404"), std::string::npos) << log;
  Log([&] { EXPECT_EQ(npTreeSet(table, "name,country,city,x,y,revenue,name,country,city", d), 7404); });
  Log([&] { EXPECT_EQ(npTreeSet(nullptr, "country", d), 7405); });
  EXPECT_EQ(Shape(), before);
}

TEST_F(Trees, RequestedBeforeTheLoadAlsoWithoutCoordinates) {
  const char* plain = "shop,country,revenue\na,FR,1\nb,DE,2\nc,FR,3\n";
  // Without a grouping, a table without coordinates is not a table of points.
  std::string log = Load(File("plain.csv", plain));
  EXPECT_EQ(Roots().size(), 0u) << log;
  snprintf(d->table.tree_request, sizeof d->table.tree_request, "%s", "country");
  log = Load(File("plain2.csv", plain));
  EXPECT_NE(log.find("tree: country, 2 roots"), std::string::npos) << log;
  EXPECT_EQ(d->table.tree_request[0], '\0');   // taken by that load only
  auto roots = Roots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(Title(roots[0]), "FR (2)");
  EXPECT_EQ(roots[0]->child_count, 2);
  EXPECT_NE(roots[0]->translate.x, roots[1]->translate.x);   // a square arrangement, not one place
}

TEST_F(Trees, LargeGroupsNeverStackChildren) {
  std::string text = "k,x,y\n";
  for (int i = 0; i < 700; i++) text += "a," + std::to_string(i % 7) + "," + std::to_string(i / 7) + "\n";
  LoadShops(text.c_str(), "big.csv");
  ASSERT_EQ(Tree("k"), 0);
  auto roots = Roots();
  ASSERT_EQ(roots.size(), 1u);
  ASSERT_EQ(roots[0]->child_count, 700);
  std::set<std::tuple<float, float, float>> spots;
  for (int k = 0; k < 700; k++) {
    const NPnode* c = roots[0]->child[k];
    spots.insert({c->translate.x, c->translate.y, c->translate.z});
  }
  EXPECT_EQ(spots.size(), 700u);
}

TEST_F(Trees, PickedGroupLines) {
  LoadShops();
  ASSERT_EQ(Tree("country,city"), 0);
  NPnode* de = RootTitled("DE (2)");
  ASSERT_NE(de, nullptr);
  int g = npTreeGroupOfNode(de, table, d);
  ASSERT_GE(g, 0);
  char lines[1024];
  EXPECT_EQ(npTreeGroupLines(table, g, lines, sizeof lines), 5);
  // x, y and revenue are the number columns; the empty revenue cell is left out of its aggregate.
  EXPECT_STREQ(lines, "country: DE\ncount: 2\nx: 60 / 61 / 62\ny: 38 / 39 / 40\nrevenue: 5 / 5 / 5\n");
  NPnode* munich = de->child[1];
  EXPECT_EQ(Title(munich), "Munich (1)");
  npTreeGroupLines(table, npTreeGroupOfNode(munich, table, d), lines, sizeof lines);
  EXPECT_NE(strstr(lines, "revenue: -\n"), nullptr) << lines;
  // A row glyph is no group; a cut buffer stays terminated.
  EXPECT_EQ(npTreeGroupOfNode(munich->child[0], table, d), -1);
  char small[12];
  npTreeGroupLines(table, g, small, sizeof small);
  EXPECT_EQ(strlen(small), 11u);
}

TEST_F(Trees, DeletedGlyphsAreSkipped) {
  LoadShops();
  ASSERT_EQ(Tree("country,city"), 0);
  {
    NPsceneGuard hold(d);
    NPnode* fr = RootTitled("FR (4)");
    ASSERT_NE(fr, nullptr);
    npNodeRemove(fr->child[0]->child[0], d);   // a row of Paris
    npNodeRemove(RootTitled("DE (2)"), d);      // a whole country with its rows
  }
  ASSERT_EQ(Tree("country"), 0);                // regrouped: the rows still there
  EXPECT_EQ(RootTitled("FR (3)") != nullptr, true);
  EXPECT_EQ(RootTitled("DE (2)"), nullptr);
  Log([&] { npTreeOff(table, d); });
  EXPECT_EQ(Roots().size(), 5u);
}

TEST_F(Trees, SavedTreesLoadBackTheSame) {
  LoadShops();
  ASSERT_EQ(Tree("country,city"), 0);
  auto want = Shape();
  ASSERT_EQ(want.size(), 4u + 6u + 8u);
  Log([&] { npSaveDataset("tavu270101000000", d); });
  std::string folder = app + "usr/tavu270101000000/csv/";
  std::string tags = npReadFile(folder + "tavu270101000000tag.csv");
  EXPECT_NE(tags.find("\"Paris (3)\""), std::string::npos) << tags;
  std::string kept = npReadFile(folder + "tavutable0001.csv");
  EXPECT_NE(kept.find(",tree,\"country,city\","), std::string::npos) << kept;
  npMapFree(d);
  FreshContext();
  npMapInit(d);
  npInitPathsAt(app.c_str(), app.c_str(), d);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().string());
  std::string log = Load(files);
  EXPECT_EQ(Shape(), want) << log;
  // The table knows its tree again: a group shows its aggregate, and the rows go back flat to the
  // places the mapping gives them (their x and y).
  {
    NPsceneGuard hold(d);
    table = npTableActive(d);
  }
  ASSERT_NE(table, nullptr);
  char cols[64];
  npTreeColumns(table, cols, sizeof cols);
  EXPECT_STREQ(cols, "country,city");
  NPnode* fr = RootTitled("FR (4)");
  ASSERT_NE(fr, nullptr);
  int g = npTreeGroupOfNode(fr, table, d);
  ASSERT_GE(g, 0);
  char lines[512];
  npTreeGroupLines(table, g, lines, sizeof lines);
  EXPECT_NE(strstr(lines, "revenue: 10 / 25 / 40\n"), nullptr) << lines;
  Log([&] { EXPECT_EQ(npTreeOff(table, d), 0); });
  std::map<int64_t, NPfloatXYZ> at;
  for (NPnode* n : Roots()) at[n->record_id] = n->translate;
  ASSERT_EQ(at.size(), 8u);
  EXPECT_FLOAT_EQ(at[3].x, 60.0f);
  EXPECT_FLOAT_EQ(at[3].y, 40.0f);
  EXPECT_FLOAT_EQ(at[6].y, -40.0f);
}

TEST_F(Trees, TreeOffNeedsPlacesOfTheRowsOwn) {
  snprintf(d->table.tree_request, sizeof d->table.tree_request, "%s", "country");
  LoadShops("shop,country,revenue\na,FR,1\nb,DE,2\n", "plain.csv");
  auto before = Shape();
  std::string log = Log([&] { EXPECT_EQ(npTreeOff(table, d), 7407); });
  EXPECT_NE(log.find("err 7407"), std::string::npos) << log;
  EXPECT_EQ(Shape(), before);
}

TEST_F(Trees, GroupColoursOnTheLegendsScale) {
  LoadShops();
  const NPmapping& m = table->map[kNProleColor];
  ASSERT_EQ(m.column, npTableFind(table, "revenue"));
  ASSERT_EQ(Tree("country,city"), 0);
  // Numbers: the mean of the group's rows through the same scale and range as the rows.
  struct Case {
    const char* group;
    float mean;   // NaN: no row of the group holds a number
  } cases[] = {{"FR (4)", 25.0f}, {"DE (2)", 5.0f}, {"IT (1)", 7.0f}};
  for (const Case& c : cases) {
    NPnode* g = RootTitled(c.group);
    ASSERT_NE(g, nullptr) << c.group;
    uint8_t want[3];
    npScaleColor(m.colors, (c.mean - m.lo) / (m.hi - m.lo), want);
    EXPECT_TRUE(Same(g->color, want)) << c.group << " " << int(g->color.r) << "," << int(g->color.g) << "," << int(g->color.b);
  }
  NPnode* munich = RootTitled("DE (2)")->child[1];
  ASSERT_EQ(Title(munich), "Munich (1)");
  EXPECT_TRUE(Same(munich->color, kNPscaleMissing));   // its one row has no revenue: grey as the row
  // Categories: the colour of the most frequent category among the group's rows, as those rows show it.
  std::string log = Log([&] { EXPECT_EQ(npTableMapCommand("color country", d), 0); });
  ASSERT_EQ(Roots().size(), 4u) << log;   // still the trees
  NPnode* fr = RootTitled("FR (4)");
  ASSERT_NE(fr, nullptr) << log;
  NPnode* row = fr->child[0]->child[0];
  EXPECT_EQ(fr->color.r, row->color.r);
  EXPECT_EQ(fr->color.g, row->color.g);
  EXPECT_EQ(fr->color.b, row->color.b);
  EXPECT_FALSE(fr->color.r == RootTitled("DE (2)")->color.r && fr->color.g == RootTitled("DE (2)")->color.g &&
               fr->color.b == RootTitled("DE (2)")->color.b);
}

TEST_F(Trees, AMappingChangedUnderATreeKeepsTheTree) {
  LoadShops();
  ASSERT_EQ(Tree("country"), 0);
  std::string log = Log([&] { EXPECT_EQ(npTableMapCommand("x revenue", d), 0); });
  ASSERT_EQ(Roots().size(), 4u) << log;
  EXPECT_EQ(RootTitled("FR (4)")->child_count, 4);
  EXPECT_EQ(RootTitled("FR (4)")->child[0]->parent, RootTitled("FR (4)"));
  // Put back flat, the rows stand where the new mapping put them: along x by revenue.
  log += Console("tree off");
  std::map<int64_t, float> x;
  for (NPnode* n : Roots()) x[n->record_id] = n->translate.x;
  ASSERT_EQ(x.size(), 8u);
  EXPECT_LT(x[1], x[2]) << log;   // revenue 10 < 20
  EXPECT_LT(x[2], x[4]);   // 20 < 30
  EXPECT_LT(x[4], x[7]);   // 30 < 40
}

TEST_F(Trees, SizesFollowTheSizeColumnByArea) {
  LoadShops();
  Log([&] { EXPECT_EQ(npTableMapCommand("size revenue", d), 0); });
  ASSERT_EQ(Tree("country,city"), 0);
  // Weights: FR 10 + 20 + 30 + 40 = 100, DE 5 (Munich's empty cell adds nothing), IT 7.
  NPnode* fr = RootTitled("FR (4)");
  NPnode* de = RootTitled("DE (2)");
  NPnode* it = RootTitled("IT (1)");
  ASSERT_TRUE(fr && de && it);
  EXPECT_NEAR(fr->scale.x / de->scale.x, std::sqrt(100.0 / 5.0), 1e-3);
  EXPECT_NEAR(it->scale.x / de->scale.x, std::sqrt(7.0 / 5.0), 1e-3);
  // Inside Paris (10, 30, 40 of 80) the rows' areas follow their shares too.
  NPnode* paris = fr->child[0];
  ASSERT_EQ(Title(paris), "Paris (3)");
  EXPECT_NEAR(paris->child[2]->scale.x / paris->child[0]->scale.x, 2.0, 1e-3);   // 40 against 10
}

TEST_F(Trees, ConsoleWords) {
  LoadShops();
  std::string log = Console("tree country, city");
  EXPECT_NE(log.find("tree: country,city, 4 roots, 10 groups, 8 rows"), std::string::npos) << log;
  log = Console("tree");
  EXPECT_NE(log.find("tree: country,city"), std::string::npos) << log;
  log = Console("tree town");
  EXPECT_NE(log.find("err 7403"), std::string::npos) << log;
  EXPECT_EQ(Roots().size(), 4u);   // the refusal left the trees
  // The row command on a group shows its aggregate.
  {
    NPsceneGuard hold(d);
    npSelectNode(RootTitled("FR (4)"), d);
  }
  log = Log([&] { EXPECT_EQ(npTableRowPost(d), 0); });
  EXPECT_NE(log.find("count: 4"), std::string::npos) << log;
  EXPECT_NE(log.find("revenue: 10 / 25 / 40"), std::string::npos) << log;
  Console("tree off  ");   // blanks after the word
  EXPECT_EQ(Roots().size(), 8u);
  log = Console("tree");
  EXPECT_NE(log.find("tree: off"), std::string::npos) << log;
}

}  // namespace
