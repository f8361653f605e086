// Plain tables of points loading on their own threads while another thread walks the graph under
// the scene lock, as the frame loop does, and reads the fields the finishing step writes (colour,
// size, tag text) and the view request the load raises.
#include "data_fixture.h"

TEST_F(DataTest, PointsLoadWhileTheGraphIsWalked) {
  constexpr int kRows = 3000;
  std::string labelled = "x,y,z,value,label\n", coloured = "lon,lat,r,g,b\n";
  for (int r = 0; r < kRows; r++) {
    labelled += std::to_string(r % 100) + "," + std::to_string(r / 100) + "," + std::to_string(r % 7) + "," +
                std::to_string(r % 50) + ",\"p, " + std::to_string(r) + "\"\n";
    coloured += std::to_string(r % 360 - 180) + "," + std::to_string(r % 180 - 90) + ",0.5,0.25,1\n";
  }
  std::vector<std::string> paths = {File("labelled.csv", labelled), File("coloured.csv", coloured)};
  NPgraphWalker walker(d, [this] {
    long n = 0;
    for (int i = kNPfixedRoots; i < d->node.root_count; i++) {
      NPnode* node = d->node.root[i];
      n += node->color.r + (node->scale.x > 0.0f) + (node->tag ? node->tag->title[0] != '\0' : 0);
    }
    return n + std::atomic_ref<int>(d->file.frame_request).exchange(0);
  });
  std::string log = Load(paths);
  EXPECT_GT(walker.Stop(), 0);
  EXPECT_EQ(log.find("err "), std::string::npos) << log;
  EXPECT_EQ(d->node.root_count, kNPfixedRoots + 2 * kRows);
  int titled = 0, blue = 0;
  for (int i = kNPfixedRoots; i < d->node.root_count; i++) {
    NPnode* n = d->node.root[i];
    titled += std::string(n->tag->title).rfind("p, ", 0) == 0;
    blue += n->color.r == 128 && n->color.g == 64 && n->color.b == 255;
  }
  EXPECT_EQ(titled, kRows);
  EXPECT_EQ(blue, kRows);
}
