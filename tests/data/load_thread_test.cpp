// Several tables loading at once on their own threads while another thread walks the graph under
// the scene lock, as the frame loop does.
#include <filesystem>
#include "data_fixture.h"

TEST_F(DataTest, ConcurrentLoadsWhileTheGraphIsWalked) {
  constexpr int kSets = 4;
  constexpr int kRoots = 300;
  std::vector<std::string> paths;
  for (int s = 0; s < kSets; s++) {
    std::string folder = dir + "/set" + std::to_string(s) + "/";
    std::filesystem::create_directories(folder);
    std::string nodes = Header();
    std::string tags = "np_tag_id,record_id,table_id,title,description\n";
    for (int r = 0; r < kRoots; r++) {
      int id = 100 + 3 * r;
      int64_t rec = 1 + r;
      // Children listed before their parent, so every set also exercises the orphan pass.
      nodes += Row(id + 1, 5, id, rec, {{92, std::to_string(s)}});
      nodes += Row(id, 5, 0, rec, {{92, std::to_string(s)}});
      nodes += Row(id + 2, 7, id, 0, {{7, std::to_string(id + 1)}});
      tags += std::to_string(r) + "," + std::to_string(rec) + "," + std::to_string(s) + ",\"set " +
              std::to_string(s) + ", row " + std::to_string(r) + "\",\"\"\n";
    }
    // Tags first for even sets, nodes first for odd ones.
    std::string np = npWriteFile(folder + "nodes.csv", nodes), tp = npWriteFile(folder + "tags.csv", tags);
    if (s % 2) {
      paths.push_back(np);
      paths.push_back(tp);
    } else {
      paths.push_back(tp);
      paths.push_back(np);
    }
  }
  NPgraphWalker walker(d, [this] {
    long n = 0;
    std::vector<NPnode*> stack;
    for (int i = 3; i < d->node.root_count; i++) stack.push_back(d->node.root[i]);
    while (!stack.empty()) {
      NPnode* node = stack.back();
      stack.pop_back();
      n += node->translate.x != 12345.0f;  // read fields the loader writes
      n += node->tag ? node->tag->title_length >= 0 : 0;
      if (node->type == kNPnodeLink) continue;
      for (int k = 0; k < node->child_count; k++) stack.push_back(node->child[k]);
    }
    return n;
  });
  std::string log = Load(paths);
  EXPECT_GT(walker.Stop(), 0);
  EXPECT_EQ(d->node.loads_in_flight.load(), 0);
  EXPECT_EQ(log.find("err "), std::string::npos) << log;
  for (int r = 0; r < kRoots; r += 37) {
    auto nodes = ByRecord(1 + r);
    ASSERT_EQ(nodes.size(), 2u * kSets) << r;
    for (NPnode* n : nodes) {
      std::string want = "set " + std::to_string(n->np_table_id) + ", row " + std::to_string(r);
      EXPECT_EQ(std::string(n->tag->title), want);
      if (n->parent && n->parent->type == kNPnodeGlyph) {
        EXPECT_EQ(n->parent->record_id, n->record_id);
        EXPECT_EQ(n->parent->child_count, 2);  // the child and the link
      }
    }
  }
}
