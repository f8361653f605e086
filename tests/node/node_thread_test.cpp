// The scene lock contract: a loader-like thread creates and deletes nodes in blocks under the lock
// while the frame loop side traverses the scene under the lock.
#include <atomic>
#include <thread>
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

}  // namespace
