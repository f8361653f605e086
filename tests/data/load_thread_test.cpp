// Several tables loading at once on their own threads while another thread walks the graph under
// the scene lock, as the frame loop does; files that would block a reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include "data/nppreset.h"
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
  std::atomic<bool> done{false};
  std::atomic<long> visits{0};
  std::thread walker([&] {
    while (!done.load()) {
      NPsceneGuard hold(d);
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
      visits += n;
    }
  });
  std::string log = Load(paths);
  done = true;
  walker.join();
  EXPECT_GT(visits.load(), 0);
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
