// A globals file read on a loading thread while a frame-loop stand-in reads the settings under the
// scene lock: the values arrive, the window is left alone and the pending flag is raised for the
// main thread; no other thread applies it.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include "common/nptest.h"
#include "core/npdata.h"
#include "render/npwindow.h"
#include "types/npmap.h"

namespace {

TEST(MapThread, LoaderReadRaisesThePendingFlagOnly) {
  NPdata* d = npTestContext();
  testing::internal::CaptureStdout();
  npMapInit(d);
  npMapSetMainThread(d);
  d->start.display_ready = true;
  d->win.id = 1;  // a window exists: the read must not touch it from the loader
  std::string text =
      "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
      "2,\"np_gl\",1,\"background_rgba\",\"ffff\",0,\"\",\"\",\"0.25,0.5,0.75,1\"\n"
      "4,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"800,600\"\n";
  std::atomic<bool> done{false};
  float seen = 0;
  std::thread frame([&] {
    while (!done.load()) {
      NPsceneGuard hold(d);
      seen += d->run.background.r;
    }
  });
  std::thread loader([&] {
    EXPECT_EQ(npMapLoadText(text.data(), text.size(), d), 1);
    npMapApplyPending(d);  // not the main thread: nothing happens
  });
  loader.join();
  done = true;
  frame.join();
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(d->run.background.b, 0.75f);
  EXPECT_EQ(d->win.window_size_x, 800);
  EXPECT_EQ(d->map.window_pending, 1);
  d->win.id = 0;
  npMapFree(d);
  npTestContextFree(d);
  (void)seen;
}

}  // namespace
