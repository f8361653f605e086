// The track loading thread against the playback on this thread: a short file read once, a long
// file streamed behind the playhead and looped, a new file restarting the loader, tables handed
// over by the dataset loader's threads, and nodes deleted on another thread while values are copied.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include "channel_fixture.h"
#include "common/nptest.h"
#include "data/npload.h"
#include "data/nppreset.h"
#include "data/npsave.h"
#include "node/npnodeops.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, double seconds = 60.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ChannelThreadTest : public ChannelFolderTest {
 protected:
  // Rows whose track 1 holds the line number.
  static std::string Lines(int rows) {
    return npTestTrackText(rows, 2, [](int r, int k) { return std::to_string(k ? r : -1); });
  }
  bool LoaderDone() { return !S()->loader_running.load(); }
  // The loader has filled the ring up to the playhead and waits for it.
  bool LoaderWaiting() {
    uint64_t st = S()->ring.load();
    return S()->rows_loaded.load() == kNPchFrames - 1 && npChRingWrite(st) == npChRingFrame(st);
  }
  // One playback step just after the tick time.
  void Step() { npChPlayAt(S()->next_tick + 1, d); }
};

TEST_F(ChannelThreadTest, AShortFileIsReadOnceAndPlaybackCyclesOverItsRows) {
  Write("tavuch0001.csv", Lines(100));
  Write("tavuchmap0001.csv", std::string(kNPchMapHeader) + "\n1,1,1,translate_x,0,0,1\n");
  NPnode* n = Glyph(1);
  int threads = d->os.thread_count.load();
  testing::internal::CaptureStdout();
  npLoadChMap(d);
  bool done = WaitUntil([&] { return LoaderDone(); });
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done) << log;
  EXPECT_EQ(S()->rows_loaded.load(), 100);
  EXPECT_EQ(S()->track_count.load(), 2);
  EXPECT_EQ(d->os.thread_count.load(), threads);
  EXPECT_EQ(S()->source_kind, 1);
  for (const char* line : {"..track loading thread has started", "track count: 2", "..npCircularBufferLoadLoop exit"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("LOOPING"), std::string::npos) << log;
  S()->speed = 10;
  npQuiet([&] {
    std::vector<int> seen;
    for (int i = 0; i < 250; i++) {
      Step();
      seen.push_back(static_cast<int>(n->translate.x));
      EXPECT_EQ(seen.back(), Frame());
    }
    for (size_t i = 1; i < seen.size(); i++) EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 100) << i;
  });
}

TEST_F(ChannelThreadTest, ALongFileStreamsBehindThePlayheadAndLoops) {
  const int lines = 10000;
  std::string path = Write("long.csv", Lines(lines));
  Map({{1, 1, "translate_x"}});
  NPnode* n = Glyph(1);
  SubscribeAll();
  testing::internal::CaptureStdout();
  npChTrackOpen(path.c_str(), d);
  bool filled = WaitUntil([&] { return LoaderWaiting(); });
  S()->speed = 10;
  // The first tick moves the playhead off the last ring row, which lets the loader fill that row;
  // once every ring row is loaded, playback wraps at the ring's end rather than at the rows loaded
  // so far, however far the loader's thread was held back.
  Step();
  filled = filled && WaitUntil([&] { return S()->rows_loaded.load() == kNPchFrames; });
  // Every tick plays the next line of the file or, when the loader has not filled it yet, stays:
  // a line skipped or played again would show that a row was overwritten before it was played, or
  // played before it was filled. After the last line the file starts again from its first.
  int last = -1, wraps = 0, moves = 0;
  bool in_order = true;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (filled && in_order && (wraps == 0 || last < 500) && std::chrono::steady_clock::now() < end) {
    Step();
    int v = static_cast<int>(n->translate.x);
    if (last >= 0 && v != last) {
      in_order = v == (last + 1) % lines;
      wraps += v == 0;
      moves++;
    }
    last = v;
    std::this_thread::yield();
  }
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(filled);
  EXPECT_TRUE(in_order) << "after " << last << " moves " << moves;
  EXPECT_EQ(wraps, 1);
  EXPECT_EQ(S()->rows_loaded.load(), kNPchFrames);
  EXPECT_NE(log.find("LOOPING AT END OF TRACK\n"), std::string::npos);
  EXPECT_TRUE(S()->loader_running.load());  // a long file streams for the rest of the run
}

TEST_F(ChannelThreadTest, ANewTrackFileRestartsTheLoaderFromItsHeader) {
  std::string a = Write("a.csv", Lines(10000));
  std::string b = Write("b.csv", npTestTrackText(50, 3, [](int r, int k) { return std::to_string(1000 * k + r); }));
  Map({{1, 1, "translate_x"}, {1, 2, "translate_y"}});
  NPnode* n = Glyph(1);
  SubscribeAll();
  npQuiet([&] { npChTrackOpen(a.c_str(), d); });
  ASSERT_TRUE(WaitUntil([&] { return LoaderWaiting(); }));
  npQuiet([&] { npChTrackOpen(b.c_str(), d); });
  ASSERT_TRUE(WaitUntil([&] { return LoaderDone(); }));
  EXPECT_EQ(S()->track_count.load(), 3);
  EXPECT_EQ(S()->header, (std::vector<std::string>{"track_id", "t1", "t2"}));
  EXPECT_EQ(S()->rows_loaded.load(), 50);
  npChSeek(0, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 1000.0f);  // the new file's first row, not its header or the old file
  EXPECT_FLOAT_EQ(n->translate.y, 2000.0f);
  npChSeek(49, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 1049.0f);
}

TEST_F(ChannelThreadTest, DatasetTablesLoadOnTheirThreadsAndApplyOnTheFrameLoop) {
  // A node table written by the program's own writer: one glyph on channel 5 (record 77).
  NPdata* src = npTestContext();
  NPnode* g = npNodeNew(kNPnodeGlyph, src->node.grid, src);
  g->np_ch_in_id = 5;
  g->record_id = 77;
  std::string nodes = Write("nodes.csv", npTestSceneText(src));
  npTestContextFree(src);
  std::string map = Write("map.csv", std::string(kNPchMapHeader) + "\n1,5,1,scale_z,0,0,1\n2,5,2,color_b,0,0,2\n");
  std::string tracks = Write("tracks.csv", npTestTrackText(20, 3, [](int r, int k) { return std::to_string(k * 10 + r); }));
  npQuiet([&] {
    for (const std::string& p : {tracks, map, nodes}) EXPECT_EQ(npLoadFile(p.c_str(), d), 0);
    EXPECT_EQ(npLoadWait(60.0, d), 0);
  });
  NPnode* n = nullptr;
  for (int i = 0; i <= d->node.max_id; i++)
    if (d->node.id[i] && d->node.id[i]->record_id == 77) n = d->node.id[i];
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(npChMapCount(d), 0);  // queued for the frame loop
  EXPECT_FALSE(S()->loader.joinable());
  npQuiet([&] {
    NPsceneGuard hold(d);
    npChPlayAt(0, d);
  });
  EXPECT_EQ(npChMapCount(d), 2);
  ASSERT_TRUE(WaitUntil([&] { return LoaderDone() && S()->rows_loaded.load() == 20; }));
  npChSeek(7, d);
  Tick();
  EXPECT_FLOAT_EQ(n->scale.z, 17.0f);
  EXPECT_EQ(n->color.b, 27);
}

TEST_F(ChannelThreadTest, ADatasetSaveKeepsItsChannelsAndTheyPlayWhenTheDatasetIsOpenedAgain) {
  // Channel set 1 from the CSV folder; its track header names the tracks its own way.
  std::string rows = npTestTrackText(20, 3, [](int r, int k) { return std::to_string(k * 10 + r); });
  Write("tavuch0001.csv", "time,size,blue" + rows.substr(rows.find('\n')));
  Write("tavuchmap0001.csv", std::string(kNPchMapHeader) + "\n1,5,1,scale_z,0,0,1\n2,5,2,color_b,0,0,2\n");
  NPnode* g = Glyph(5);
  g->record_id = 77;
  npQuiet([&] { npLoadChMap(d); });
  ASSERT_TRUE(WaitUntil([&] { return LoaderDone(); }));
  int parts = 0;
  npQuiet([&] { parts = npSaveDatasetIn(dir.c_str(), "saved", d); });
  EXPECT_EQ(parts, 7);  // globals, node, tag, channel map, tracks, two launchers
  std::string csv = dir + "saved/csv/";
  EXPECT_EQ(npReadFile(csv + "savedchannel.csv"),
            std::string(kNPchMapHeader) + "\n1,5,1,scale_z,0,0,1\n2,5,2,color_b,0,0,2\n");
  EXPECT_EQ(npReadFile(csv + "savedtrack.csv"), "track_id,size,blue" + rows.substr(rows.find('\n')));

  // Opened as a dataset in another session, the glyph plays its channel again.
  NPdata* o = npTestContext();
  o->start.commands_accepted = true;
  npQuiet([&] {
    EXPECT_GT(npLoadDirTree(0, o, csv.c_str(), "*.*"), 0);
    EXPECT_EQ(npLoadWait(60.0, o), 0);
    NPsceneGuard hold(o);
    npChPlayAt(0, o);
  });
  NPchannelSet* os = o->chan.set;
  EXPECT_EQ(npChMapCount(o), 2);
  ASSERT_TRUE(WaitUntil([&] { return !os->loader_running.load() && os->rows_loaded.load() == 20; }));
  NPnode* n = nullptr;
  for (int i = 0; i <= o->node.max_id; i++)
    if (o->node.id[i] && o->node.id[i]->record_id == 77) n = o->node.id[i];
  ASSERT_NE(n, nullptr);
  npQuiet([&] {
    NPsceneGuard hold(o);
    npChSeek(7, o);
    npChPlayAt(os->next_tick, o);
  });
  EXPECT_FLOAT_EQ(n->scale.z, 17.0f);
  EXPECT_EQ(n->color.b, 27);
  npTestContextFree(o);

  // Saved again into the same folder, the dataset's own track table is copied onto itself whole.
  NPdata* again = npTestContext();
  npQuiet([&] {
    EXPECT_GT(npLoadDirTree(0, again, csv.c_str(), "*.*"), 0);
    EXPECT_EQ(npLoadWait(60.0, again), 0);
    NPsceneGuard hold(again);
    npChPlayAt(0, again);
  });
  ASSERT_TRUE(WaitUntil([&] { return !again->chan.set->loader_running.load(); }));
  npQuiet([&] { parts = npSaveDatasetIn(dir.c_str(), "saved", again); });
  EXPECT_EQ(parts, 7);
  EXPECT_EQ(npReadFile(csv + "savedtrack.csv"), "track_id,size,blue" + rows.substr(rows.find('\n')));
  npTestContextFree(again);

  // A scene without channels saves the three tables only.
  NPdata* plain = npTestContext();
  npQuiet([&] { parts = npSaveDatasetIn(dir.c_str(), "plain", plain); });
  EXPECT_EQ(parts, 5);
  EXPECT_FALSE(std::filesystem::exists(dir + "plain/csv/plainchannel.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir + "plain/csv/plaintrack.csv"));
  npTestContextFree(plain);
}

TEST_F(ChannelThreadTest, ValuesAreCopiedWhileAnotherThreadDeletesSubscribedNodes) {
  Map({{1, 1, "translate_x"}, {1, 1, "color_r"}, {1, 1, "hide"}});
  Feed(Lines(100));
  std::vector<NPnode*> nodes;
  for (int i = 0; i < 300; i++) nodes.push_back(Glyph(1));
  SubscribeAll();
  S()->speed = 10;
  std::atomic<bool> done{false};
  std::thread deleter([&] {
    for (NPnode* n : nodes) {
      NPsceneGuard hold(d);
      npNodeRemove(n, d);
    }
    done = true;
  });
  npQuiet([&] {
    while (!done.load()) {
      NPsceneGuard hold(d);
      Step();
    }
  });
  deleter.join();
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 0);
}

}  // namespace
