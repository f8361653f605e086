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

TEST(MsgLogThreads, OtherThreadsLeaveTheMainThreadsFilterAndConsoleModeAlone) {
  // The frame loop and the dispatcher write the fan-out filter and the console mode without a lock;
  // a loader posting meanwhile must not read them (the thread sanitizer watches this test).
  NPdata* d = npQuietContext();
  d->start.display_ready = true;
  {
    NPquietStdout quiet;
    std::atomic<bool> done{false};
    std::thread loader([&] {
      for (int i = 0; i < 2000; i++) npPostMsg("loader line", kNPmsgLoad, d);
      done = true;
    });
    for (int i = 0; !done; i++) {
      d->console.mode = i % 3 == 0 ? 5 : 0;
      d->run.msg_filter_count = i % 5;
      d->run.msg_filter_flag = i % 2 != 0;
      npMsgTransfer(d);
    }
    loader.join();
    // Lines a loader posted while the database console is open stay out of it; they show after.
    d->console.mode = 5;
    npPostMsg("late line", kNPmsgLoad, d);  // from this, the main thread: printed, not queued
    std::thread([&] { npPostMsg("queued line", kNPmsgLoad, d); }).join();
    d->run.msg_filter_count = 0;
    npMsgTransfer(d);
    for (auto& l : d->console.lines) EXPECT_STRNE(l, "queued line");
    d->console.mode = 0;
  }
  npContextFree(d);
}
