// Glyph trees drawn under the X server: a table of shops without coordinates grouped by country and
// city (one country, so that it fills the view), rendered through the camera view. Every child (city groups and shop rows) is drawn on its
// parent's sphere: its centre lies on the parent's surface lifted by its own radius, and a city
// group is what the pick pass reads where it projects. Then the program itself: `--tree` before and
// after `-f`, and a save given with `-c` after it writes the trees.
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include "common/npprogram.h"
#include "common/nppixel.h"
#include "common/nptest.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "node/nptopo.h"
#include "render/npdraw.h"
#include "render/npframe.h"
#include "render/nptag.h"
#include "table/nptable.h"
#include "table/nptreescene.h"

namespace {

constexpr int kW = 800, kH = 600;   // a city a few dozen pixels across: the pick pass widens tiny glyphs

void Project(NPfloatXYZ w, int* x, int* y) { npTestProject(w, x, y); }

float Distance(NPfloatXYZ a, NPfloatXYZ b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(TreeDraw, ChildrenSitOnTheirParentsSpheres) {
  std::string dir = npTestTempDir("tree_xtest");
  std::string text = "shop,country,city,revenue\n";
  const char* cities[][3] = {{"FR", "Paris", "6"}, {"FR", "Lyon", "3"}, {"FR", "Lille", "2"}};
  int n = 0;
  for (auto& c : cities)
    for (int k = 0; k < std::stoi(c[2]); k++) {
      n++;
      text += "s" + std::to_string(n) + "," + c[0] + "," + c[1] + "," + std::to_string(n * 3) + "\n";
    }
  std::string path = npWriteFile(dir + "/shops.csv", text);
  std::string r = npTestRunInWindow(kW, kH, "tree_xtest", [&](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;
    npTestLookDown(data, 120);   // the one country fills the view
    snprintf(data->table.tree_request, sizeof data->table.tree_request, "country,city");
    NPloadState* s = npLoadStateNew(path.c_str(), data);
    s->file = fopen(path.c_str(), "rb");
    npLoadCSVRun(s);
    NPtable* t = npTableActive(data);
    if (!t || !t->tree) return std::string("no tree");
    for (int i = 0; i < 2; i++) {
      NPsceneGuard guard(data);
      npCameraView(data);
      glFinish();
    }
    int checked = 0, picked = 0;
    struct City {
      int id, x, y;
    };
    std::vector<City> cities;
    NPnodeData& nd = data->node;
    for (int i = kNPfixedRoots; i < nd.root_count; i++) {
      NPnode* root = nd.root[i];
      if (root->np_topo_id != kNPtopoSphere) err += "root not a sphere topology; ";
      // Depth first: each child's centre at (1 + its scale / 4) parent radii from the parent's centre.
      struct Item {
        NPnode* n;
        float radius;   // world radius of its sphere
      };
      std::vector<Item> stack{{root, root->scale.x}};
      while (!stack.empty()) {
        Item p = stack.back();
        stack.pop_back();
        for (int k = 0; k < p.n->child_count; k++) {
          NPnode* c = p.n->child[k];
          float want = p.radius * (1.0f + 0.25f * c->scale.x);
          float got = Distance(c->world, p.n->world);
          if (std::fabs(got - want) > 0.01f * p.radius)
            err += "child " + std::to_string(c->id) + " at " + std::to_string(got) + " from its parent, not " + std::to_string(want) + "; ";
          checked++;
          stack.push_back({c, p.radius * 0.25f * c->scale.x});
          if (c->child_count == 0) continue;
          // A city group: drawn where it projects. Seen from above it lies on its country's rim, its
          // rows ring it across the middle, so the pick looks at its outer side.
          float r = p.radius * 0.25f * c->scale.x, d = got > 0.0f ? got : 1.0f;
          NPfloatXYZ outer = {c->world.x + 0.9f * r * (c->world.x - p.n->world.x) / d,
                              c->world.y + 0.9f * r * (c->world.y - p.n->world.y) / d,
                              c->world.z + 0.9f * r * (c->world.z - p.n->world.z) / d};
          int x, y;
          Project(outer, &x, &y);
          cities.push_back({c->id, x, y});
        }
      }
    }
    // The picks after every projection (a pick pass leaves GL's matrices its own).
    for (const City& c : cities) {
      NPsceneGuard guard(data);
      int id = npPickRender(c.x, c.y, data);
      if (id == c.id) picked++;
      else err += "city " + std::to_string(c.id) + " not under its projection (read " + std::to_string(id) + "); ";
    }
    if (checked != 3 + 11) err += "children checked: " + std::to_string(checked) + "; ";
    if (picked != 3) err += "cities picked: " + std::to_string(picked) + "; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

// A picked group shows its aggregate in the legend's panel at the right edge: count and min / mean /
// max lines, light text that is not there while the grid is current.
TEST(TreeDraw, APickedGroupShowsItsAggregateBesideTheLegend) {
  constexpr int kPanelW = 1280, kPanelH = 720;
  std::string dir = npTestTempDir("tree_xtest_panel");
  std::string path = npWriteFile(dir + "/shops.csv", "shop,country,city,revenue,staff\na,FR,Paris,10,2\nb,FR,Lyon,20,3\nc,DE,Berlin,5,4\n");
  std::string r = npTestRunInWindow(kPanelW, kPanelH, "tree_xtest", [&](NPdata* data) {
    npFontsInit(data);
    data->console.hud_level = 0;
    snprintf(data->table.tree_request, sizeof data->table.tree_request, "country");
    if (npLoadFile(path.c_str(), data) != 0 || npLoadWait(60.0, data) != 0) return std::string("load failed");
    npTestLookDown(data, 300);
    auto lit = [&](NPnode* current) {
      {
        NPsceneGuard guard(data);
        data->node.current_node = current;
        npCameraView(data);
        glFinish();
      }
      int n = 0;   // light pixels in the panel below the colour bar
      for (int y = 150; y < 390; y++)
        for (int x = kPanelW - 200; x < kPanelW - 20; x++) {
          NPpx p = npTestReadPixel(x, y);
          n += p.r > 150 && p.g > 150 && p.b > 150;
        }
      return n;
    };
    NPnode* fr = nullptr;
    for (int i = kNPfixedRoots; i < data->node.root_count; i++)
      if (data->node.root[i]->tag && !strcmp(data->node.root[i]->tag->title, "FR (2)")) fr = data->node.root[i];
    if (!fr) return std::string("no group FR (2)");
    int none = lit(data->node.grid), picked = lit(fr);
    std::string err;
    if (none > 20) err += "panel text with the grid current (" + std::to_string(none) + " lit); ";
    if (picked < 100) err += "no aggregate lines for the group (" + std::to_string(picked) + " lit); ";
    return err;
  });
  EXPECT_EQ(r, "");
}

// The program in a folder of its own groups the table asked on its command line, before or after the
// file, and the save that follows with -c writes the trees (group rows and their tags).
TEST(TreeProgram, GroupsBeforeTheCommandsThatFollow) {
  namespace fs = std::filesystem;
  struct Case {
    bool tree_first;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    std::string app = npTestTempDir(c.tree_first ? "tree-program-first" : "tree-program-after");
    std::string exe = app + "/tavu";
    fs::copy_file(TAVU_EXE, exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    std::string csv = npWriteFile(app + "/shops.csv", "shop,country,city\na,FR,Paris\nb,FR,Lyon\nc,DE,Berlin\nd,FR,Paris\n");
    std::vector<std::string> args{"-f", csv, "-c", "1003", "--shot", app + "/shot.png"};
    std::vector<std::string> tree{"--tree", "country,city"};
    args.insert(c.tree_first ? args.begin() : args.begin() + 2, tree.begin(), tree.end());
    NPtestProgram p;
    ASSERT_TRUE(p.Start(args, app, exe));
    EXPECT_NE(p.WaitFor("Save Shot: ", 0, 60), std::string::npos) << p.Out();
    p.Stop();
    std::string out = p.Out();
    EXPECT_NE(out.find("tree: country,city, 2 roots, 5 groups, 4 rows"), std::string::npos) << out;
    // The tree was made before the save.
    EXPECT_LT(out.find("tree: country,city"), out.find("node.csv")) << out;
    EXPECT_EQ(out.find("tree: country,city", out.find("tree: country,city") + 1), std::string::npos) << out;   // once
    std::string folder;
    for (auto& e : fs::directory_iterator(app + "/usr"))
      if (e.path().filename().string().rfind("tavu", 0) == 0) folder = e.path().string();
    ASSERT_FALSE(folder.empty()) << out;
    std::string name = fs::path(folder).filename().string();
    std::string tags = npReadFile(folder + "/csv/" + name + "tag.csv");
    for (const char* title : {"\"FR (3)\"", "\"DE (1)\"", "\"Paris (2)\"", "\"Berlin (1)\""})
      EXPECT_NE(tags.find(title), std::string::npos) << title << "\n" << tags;
  }
}

}  // namespace
