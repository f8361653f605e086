// Several tables loading at once on their own threads while another thread walks the graph under
// the scene lock, as the frame loop does; files that would block a reader; a load while the frame
// loop runs gives the scene of a headless load, field for field.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include "data/nppreset.h"
#include "data_fixture.h"
#include "render/npframe.h"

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

namespace {

// A node's fields as a comparable record: ids instead of pointers, and without what the frame loop
// keeps for itself between frames (drawing positions and bounds, the update's stamps).
std::vector<unsigned char> npFieldsOf(const NPnode* n) {
  NPnode c;
  memcpy(&c, n, sizeof c);
  auto id = [](const NPnode* p) { return p ? p->id : 0; };
  int32_t ids[3] = {id(n->parent), id(n->link_b), n->tag ? 1 : 0};
  c.data = nullptr;
  c.parent = c.link_b = nullptr;
  c.tag = nullptr;
  c.child = nullptr;
  c.screen = c.world = {0, 0, 0};
  c.link_queued = 0;
  c.motion_stamp = c.bound_stamp = c.bound_edits = 0;
  c.bound_radius = 0;
  c.bound_state = c.bound_skips = c.detail_last = 0;
  std::vector<unsigned char> out(reinterpret_cast<unsigned char*>(&c), reinterpret_cast<unsigned char*>(&c) + sizeof c);
  out.insert(out.end(), reinterpret_cast<unsigned char*>(ids), reinterpret_cast<unsigned char*>(ids) + sizeof ids);
  for (int k = 0; k < n->child_count; k++) {
    int32_t child = id(n->child[k]);
    out.insert(out.end(), reinterpret_cast<unsigned char*>(&child), reinterpret_cast<unsigned char*>(&child) + 4);
  }
  if (n->tag) {
    std::string t = std::string(n->tag->title) + "|" + std::to_string(n->tag->box_mode) + "|" +
                    std::to_string(n->tag->font_index) + "|" + std::to_string(n->tag->tag_scale);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

}  // namespace

TEST_F(DataTest, LoadWhileFramesRunGivesTheHeadlessScene) {
  // Trees of glyphs, sub grids with glyphs, children listed before their parents, links, a duplicate
  // row, the fixed nodes; values in every column, none that the per-frame update would change.
  std::string nodes = Header();
  nodes += Row(1, 0, 0, 0) + Row(2, 1, 0, 0, {{24, "12.5"}}) + Row(9, 6, 0, 0, {{15, "25"}});
  std::string tags = "np_tag_id,record_id,table_id,title,description\n";
  for (int r = 0; r < 2500; r++) {
    int id = 100 + 8 * r;
    int64_t rec = 1 + r;
    auto col = [&](int k) { return std::to_string((r * 7 + k) % 97 * 0.5); };
    bool grid = r % 50 == 0;
    std::vector<std::pair<int, std::string>> look = {{22, col(1)}, {28, col(2)}, {29, col(3)}, {52, std::to_string(r % 22)},
                                                     {56, std::to_string(r % 256)}, {92, "3"}};
    if (r % 9 == 0) nodes += Row(id + 1, 5, id, rec, look);  // before its parent
    nodes += Row(id, grid ? 6 : 5, 0, rec, look);
    if (r % 9 != 0) nodes += Row(id + 1, 5, id, rec, look);
    nodes += Row(id + 2, 5, id + 1, rec, look);
    if (r % 5 == 0 && r > 0) nodes += Row(id + 3, 7, id, 0, {{7, std::to_string(id - 8)}});
    if (r % 97 == 0) nodes += Row(id, 5, 0, rec);  // duplicate id: refused
    tags += std::to_string(r) + "," + std::to_string(rec) + ",3,\"row " + std::to_string(r) + "\",\"\"\n";
  }
  std::string folder = dir + "/set/";
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths = {npWriteFile(folder + "nodes.csv", nodes), npWriteFile(folder + "tags.csv", tags)};

  // Headless: nothing but the loads.
  Load(paths);
  std::vector<std::vector<unsigned char>> headless;
  int headlessMax = d->node.max_id;
  for (int i = 0; i <= headlessMax; i++) {
    NPnode* n = d->node.id[i];
    headless.push_back(n && n->type != kNPnodeCamera && n->type != kNPnodeHUD ? npFieldsOf(n) : std::vector<unsigned char>{});
  }
  int headlessRoots = d->node.root_count;
  int headlessCurrent = d->node.current_node ? d->node.current_node->id : 0;

  // The same in a context whose frame loop runs all the time: the frame's update and a walk of the
  // graph under the frame loop's own sections.
  FreshContext();
  std::atomic<bool> done{false};
  std::atomic<int> framesWhileLoading{0}, frames{0};
  std::thread frameLoop([&] {
    while (!done.load()) {
      npFrameUpdate(d);
      {
        NPsceneGuard guard(d, false);
        std::vector<NPnode*> stack;
        for (int i = 3; i < d->node.root_count; i++) stack.push_back(d->node.root[i]);
        double sum = 0;
        while (!stack.empty()) {
          NPnode* n = stack.back();
          stack.pop_back();
          sum += n->translate.x + n->scale.y;
          n->world = n->translate;  // as the drawing does
          if (n->type == kNPnodeLink) continue;
          for (int k = 0; k < n->child_count; k++) stack.push_back(n->child[k]);
        }
        if (sum == 12345.678) frames++;  // keeps the walk
      }
      frames++;
      if (d->node.loads_in_flight.load() > 0) framesWhileLoading++;
    }
  });
  while (frames.load() < 3) std::this_thread::yield();
  std::string log = Load(paths);
  done = true;
  frameLoop.join();
  EXPECT_GT(framesWhileLoading.load(), 0);
  EXPECT_NE(log.find("err 4234 - duplicate node_id: 100"), std::string::npos);
  EXPECT_EQ(d->node.max_id, headlessMax);
  EXPECT_EQ(d->node.root_count, headlessRoots);
  EXPECT_EQ(d->node.current_node ? d->node.current_node->id : 0, headlessCurrent);
  int differ = 0, compared = 0;
  for (int i = 0; i <= headlessMax && i <= d->node.max_id; i++) {
    NPnode* n = d->node.id[i];
    bool mine = n && n->type != kNPnodeCamera && n->type != kNPnodeHUD;
    std::vector<unsigned char> got = mine ? npFieldsOf(n) : std::vector<unsigned char>{};
    if (got != headless[i]) {
      if (differ++ < 5) ADD_FAILURE() << "node " << i << " differs";
    }
    compared += mine;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(compared, 7500);
  for (int i = 4; i < d->node.root_count; i++) EXPECT_EQ(d->node.root[i]->parent, d->node.grid) << i;
}

// A FIFO opened for reading waits until a writer comes: every path that opens a file by name refuses
// anything but a regular file instead. Each case runs on a helper thread watched for a time-out;
// a case that is stuck is released by opening the FIFO for writing, so the test itself never hangs.
TEST_F(DataTest, FifosAndDevicesAreRefusedWithoutWaiting) {
  std::string folder = dir + "/set/";
  std::filesystem::create_directories(folder + "csv");
  std::string fifo = folder + "csv/pipe.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  npWriteFile(folder + "csv/nodes.csv", Header() + Row(10, 5, 0, 1));
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"open a FIFO", [&] { EXPECT_NE(npLoadFile(fifo.c_str(), d), 0); }},
      {"open a device", [&] { EXPECT_NE(npLoadFile("/dev/zero", d), 0); }},
      {"read a FIFO as globals", [&] { EXPECT_EQ(npMapLoadCSV(fifo.c_str(), d), 0); }},
      {"load a folder holding a FIFO", [&] { EXPECT_EQ(npLoadDirTree(0, d, (folder + "csv/").c_str(), "*.*"), 2); }},
  };
  for (const Case& c : cases) {
    std::atomic<bool> done{false};
    std::string out;
    std::thread worker([&] {
      out = Log([&] {
        c.run();
        npLoadWait(60.0, d);
      });
      done = true;
    });
    for (int i = 0; i < 1000 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) ADD_FAILURE() << c.what << ": still waiting on the FIFO";
    while (!done) {  // a writer that comes and goes lets every waiting open through
      int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    EXPECT_NE(out.find("err 5416 - not a regular file:"), std::string::npos) << c.what << out;
  }
  EXPECT_EQ(ByRecord(1).size(), 1u);  // the folder's table beside the FIFO loaded
}

TEST_F(DataTest, ATagTableOfAnotherFolderMatchesANodeTableLoadingAtTheSameTime) {
  // As "-f x/nodes.csv -f y/tags.csv": both loading threads run at once, in whichever order they end.
  std::filesystem::create_directories(dir + "/x");
  std::filesystem::create_directories(dir + "/y");
  std::string nodes = Header();
  std::string tags = "np_tag_id,record_id,table_id,title,description\n";
  for (int r = 1; r <= 200; r++) {
    nodes += Row(10 + r, 5, 0, r);
    tags += std::to_string(r) + "," + std::to_string(r) + ",0,t" + std::to_string(r) + ",\n";
  }
  std::string np = npWriteFile(dir + "/x/nodes.csv", nodes), tp = npWriteFile(dir + "/y/tags.csv", tags);
  for (int round = 0; round < 5; round++) {
    FreshContext();
    Load(round % 2 ? std::vector<std::string>{tp, np} : std::vector<std::string>{np, tp});
    for (int r : {1, 100, 200}) {
      ASSERT_EQ(ByRecord(r).size(), 1u);
      EXPECT_EQ(std::string(ByRecord(r)[0]->tag->title), "t" + std::to_string(r)) << round;
    }
  }
}
