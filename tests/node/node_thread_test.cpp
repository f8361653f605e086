// The scene lock contract: a loader-like thread creates and deletes nodes in blocks under the lock
// while the frame loop side traverses the scene under the lock; ids drawn again by loader threads
// (without the lock) while another thread frees them.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include "node_fixture.h"

namespace {

TEST_F(NodeTest, LoaderBlocksAndFrameTraversalShareTheSceneLock) {
  constexpr int kBlocks = 50, kRows = 100;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int b = 0; b < kBlocks; b++) {
      NPsceneGuard lock(d);
      NPnode* top = npNodeNew(kNPnodeGlyph, d->node.grid, d);
      for (int r = 1; r < kRows; r++) npNodeNew(kNPnodeGlyph, top, d);
      if (b % 5 == 4) {  // every fifth block is deleted again, as a cut would
        npSelectNodeRedirect(top, d);
        npNodeRemove(top, d);
      }
    }
    done = true;
  });
  static int visited;
  int frames = 0;
  while (!done || frames == 0) {
    NPsceneGuard lock(d);
    visited = 0;
    npNodeTraverse([](NPnode*, NPdata*) { visited++; }, d);
    frames++;
  }
  loader.join();
  NPsceneGuard lock(d);
  visited = 0;
  npNodeTraverse([](NPnode*, NPdata*) { visited++; }, d);
  EXPECT_EQ(visited, 1 + (kBlocks - kBlocks / 5) * kRows);  // the main grid and the kept blocks
}

// Once the counter has reached the end, loader threads drawing ids off the scene graph (no lock)
// while another thread frees records never get one id twice, and every freed id is drawn again.
TEST_F(NodeTest, ReusedIdsAreDrawnOnceEachAcrossThreads) {
  constexpr int kFreed = 4000, kThreads = 3;
  std::vector<NPnode*> made;
  for (int i = 0; i < kFreed; i++) made.push_back(npNodeMake(kNPnodeGlyph, false, d));
  npTestIdsUsedUpTo(d, kNPnodeMax - 1);  // nothing left to count: only freed ids remain
  std::vector<int> got[kThreads];
  std::atomic<bool> freeing{true};
  std::atomic<int> drawn{0};
  std::vector<std::thread> drawers;
  for (int t = 0; t < kThreads; t++)
    drawers.emplace_back([&, t] {
      while (drawn.load() < kFreed) {
        int id = npNodeIdDraw(d);
        if (id) {
          got[t].push_back(id);
          drawn++;
        } else if (!freeing) {
          break;
        }
      }
    });
  for (NPnode* n : made) npNodeFreeRecord(n, d);
  freeing = false;
  for (std::thread& t : drawers) t.join();
  std::vector<int> all;
  for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id drawn twice";
  EXPECT_EQ(all.size(), static_cast<size_t>(kFreed));
  EXPECT_EQ(npNodeIdDraw(d), 0);
}

}  // namespace
