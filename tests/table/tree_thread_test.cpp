// Glyph trees made on a table's loading thread (a grouping asked for before the load) and switched on
// this thread while another thread walks every tree under the scene lock, as the frame loop draws.
#include <vector>
#include "data/data_fixture.h"
#include "table/nptable.h"
#include "table/nptreescene.h"

TEST_F(DataTest, TreesGrowWhileTheGraphIsWalked) {
  constexpr int kRows = 3000;
  std::string text = "shop,country,city,revenue,x,y\n";
  for (int r = 0; r < kRows; r++)
    text += "s" + std::to_string(r) + ",c" + std::to_string(r % 7) + ",t" + std::to_string(r % 23) + "," +
            std::to_string(r % 50) + "," + std::to_string(r % 100) + "," + std::to_string(r / 100) + "\n";
  std::string path = File("shops.csv", text);
  // The walker visits every glyph below the roots, reading what grouping writes.
  NPgraphWalker walker(d, [this] {
    long n = 0;
    std::vector<NPnode*> stack;
    for (int i = kNPfixedRoots; i < d->node.root_count; i++) stack.push_back(d->node.root[i]);
    while (!stack.empty()) {
      NPnode* node = stack.back();
      stack.pop_back();
      n += 1 + (node->scale.x > 0.0f) + node->color.g + (node->tag ? node->tag->title[0] != '\0' : 0);
      for (int k = 0; k < node->child_count; k++) stack.push_back(node->child[k]);
    }
    return n;
  });
  {
    NPsceneGuard hold(d);
    snprintf(d->table.tree_request, sizeof d->table.tree_request, "country,city");
  }
  std::string log = Load(path);
  EXPECT_NE(log.find("tree: country,city, 7 roots"), std::string::npos) << log;
  NPtable* t = nullptr;
  {
    NPsceneGuard hold(d);
    t = npTableActive(d);
  }
  ASSERT_NE(t, nullptr);
  for (const char* cols : {"city", "country", "city,country"}) EXPECT_EQ(Log([&] { npTreeSet(t, cols, d); }).find("err "), std::string::npos);
  Log([&] { EXPECT_EQ(npTreeOff(t, d), 0); });
  EXPECT_GT(walker.Stop(), 0);
  EXPECT_EQ(d->node.root_count, kNPfixedRoots + kRows);
}
