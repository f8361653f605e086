// Message log under concurrent posts: loader and receiver threads post while the frame loop
// transfers; the queue and the console ring must stay consistent.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "common/npquiet.h"
#include "core/npdata.h"

TEST(MsgLogThreads, ConcurrentPostsAndTransfers) {
  auto* d = static_cast<NPdata*>(calloc(1, sizeof(NPdata)));
  d->msg.lock = new std::mutex;
  d->start.display_ready = true;
  {
    // Keep the thousands of lines off the test output.
    NPquietStdout quiet;
    std::atomic<bool> done{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; t++)
      posters.emplace_back([d, t] {
        char line[64];
        for (int i = 0; i < 2000; i++) {
          snprintf(line, sizeof line, "thread %d line %d", t, i);
          npPostMsg(line, kNPmsgLoad, d);
        }
      });
    std::thread frame([&] {
      while (!done) npMsgTransfer(d);
    });
    for (auto& p : posters) p.join();
    done = true;
    frame.join();
    npMsgTransfer(d);
  }
  EXPECT_EQ(d->msg.count, 0);
  for (auto& l : d->console.lines) {
    EXPECT_EQ(l[kNPconsoleCharMax], '\0');
    if (l[0]) { EXPECT_EQ(strncmp(l, "thread ", 7), 0) << l; }
  }
  delete d->msg.lock;
  free(d);
}
