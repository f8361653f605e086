// Shared fixture of the channel tests: a full context with commands accepted, track and map text
// fed through the real readers, glyphs that name an input channel, and playback ticks on a clock
// the test drives.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "channel/npchannel.h"
#include "channel/npchfile.h"
#include "channel/npchplay.h"
#include "common/npfixture.h"
#include "common/nptest.h"
#include "common/npquiet.h"
#include "core/npdata.h"
#include "node/npnode.h"

// An open temporary file holding text, read from its start; closed when the pointer goes.
using NPtestFile = std::unique_ptr<FILE, int (*)(FILE*)>;
inline NPtestFile npTestTextFile(const std::string& text) {
  FILE* f = tmpfile();
  if (f) {
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
  }
  return NPtestFile(f, fclose);
}

// A track file: header "track_id,t1,..,t<tracks-1>", then one line per row whose track k holds
// value(row, k).
template <class F>
std::string npTestTrackText(int rows, int tracks, F value) {
  std::string text = "track_id";
  for (int k = 1; k < tracks; k++) text += ",t" + std::to_string(k);
  text += "\n";
  for (int r = 0; r < rows; r++) {
    for (int k = 0; k < tracks; k++) text += (k ? "," : "") + value(r, k);
    text += "\n";
  }
  return text;
}

class ChannelTest : public NPcontextTest {
 protected:
  void SetUp() override {
    NPcontextTest::SetUp();
    d->start.commands_accepted = true;
  }
  NPchannelSet* S() { return d->chan.set; }

  // Reads a whole track text into the ring on this thread; returns the rows read.
  long Feed(const std::string& text) {
    NPtestFile f = npTestTextFile(text);
    long rows = 0;
    npQuiet([&] { rows = npChTrackReadFile(f.get(), d); });
    return rows;
  }
  // Rows 0..rows-1 whose tracks 1 and 2 hold the row number and the row number + 100.
  long FeedRows(int rows) {
    return Feed(npTestTrackText(rows, 3, [](int r, int k) { return std::to_string(r + (k == 2 ? 100 : 0)); }));
  }
  void Map(const std::vector<NPchMapEntry>& rows) {
    std::vector<NPchMapEntry> copy = rows;
    npChMapAppend(copy, d);
  }
  NPnode* Glyph(int channel) {
    NPsceneGuard hold(d);
    NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    n->np_ch_in_id = channel;
    return n;
  }
  void SubscribeAll() {
    npQuiet([&] { npChSubscribeAll(d); });
  }
  // One playback step on which the tick time has passed.
  void Tick(int n = 1) {
    npQuiet([&] {
      for (int i = 0; i < n; i++) {
        S()->next_tick = 0;
        npChPlayAt(1, d);
      }
    });
  }
  int Frame() { return npChRingFrame(S()->ring.load()); }
};

// Channel set files live in the CSV folder; these tests point it at a scratch folder of their own.
class ChannelFolderTest : public ChannelTest {
 protected:
  std::string dir;
  void SetUp() override {
    ChannelTest::SetUp();
    dir = npTestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    snprintf(d->file.csv_path, sizeof d->file.csv_path, "%s", dir.c_str());
  }
  // Writes a file into the folder; returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + name, std::ios::binary) << text;
    return dir + name;
  }
};
