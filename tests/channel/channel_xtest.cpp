// End to end: the real program under the X server opens a dataset folder whose channel map and
// track table drive one glyph's x position and red colour. Two frames a second apart show the glyph
// somewhere else and redder; after the pause key (a real key event) two frames a second apart match.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "channel/npchfile.h"
#include "common/npprogram.h"
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"

namespace {

constexpr int kW = 640, kH = 360;

// The animated glyph's pixels (green, no blue, any red) inside the scene band clear of the HUD:
// how many, their mean x and their mean red.
struct Seen {
  int count = 0;
  double x = 0, red = 0;
  int slider = 0;  // teal pixels of the HUD time slider along the bottom edge
};

Seen Look(const std::vector<unsigned char>& f) {
  Seen s;
  for (int y = 40; y < kH - 70; y++)
    for (int x = 150; x < kW - 20; x++) {
      const unsigned char* p = &f[(static_cast<size_t>(y) * kW + x) * 3];
      if (p[1] > 60 && p[2] < 40) {
        s.count++;
        s.x += x;
        s.red += p[0];
      }
    }
  for (int y = kH - 45; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const unsigned char* p = &f[(static_cast<size_t>(y) * kW + x) * 3];
      if (p[1] > 25 && p[2] > 25 && p[0] + 12 < p[1] && std::abs(p[1] - p[2]) < 12) s.slider++;
    }
  if (s.count) {
    s.x /= s.count;
    s.red /= s.count;
  }
  return s;
}

// A dataset folder: a node table written by the program's own writer with a white glyph (the first,
// so it becomes the current node the camera orbits) and a green one on channel 1 above it; a map
// that feeds channel 1's translate_x from track 1 and color_r from track 2; 200 frames in which x
// runs from -60 to 60 and red from 0 to 199.
std::string Dataset() {
  std::string dir = npTestTempDir("channel-e2e");
  std::filesystem::create_directories(dir + "/csv");
  NPdata* d = npTestContext();
  NPnode* still = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  NPnode* moving = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  for (NPnode* g : {still, moving}) {
    g->rotate = {0, 0, 0};
    g->scale = {8, 8, 8};
    g->np_geometry_id = 3;  // solid sphere
    g->tag_mode = 0;
  }
  still->translate = {0, 0, 0};
  still->color = {255, 255, 255, 255};
  moving->translate = {0, 30, 0};
  moving->color = {0, 255, 0, 255};
  moving->np_ch_in_id = 1;
  std::ofstream(dir + "/csv/scene.csv", std::ios::binary) << npTestSceneText(d);
  npTestContextFree(d);
  std::ofstream(dir + "/csv/chmap.csv", std::ios::binary)
      << kNPchMapHeader << "\n1,1,1,translate_x,0,0,1\n2,1,2,color_r,0,0,2\n";
  std::string tracks = "track_id,x,red\n";
  for (int r = 0; r < 200; r++) tracks += std::to_string(r) + "," + std::to_string(-60.0 + 0.6 * r) + "," + std::to_string(r) + "\n";
  std::ofstream(dir + "/csv/tracks.csv", std::ios::binary) << tracks;
  return dir;
}

TEST(ChannelProgram, ADatasetChannelMovesAndRecoloursAGlyphUntilPaused) {
  std::string dir = Dataset();
  // Speed 20 (eleven "faster" commands from 0): two rows a tick.
  std::vector<std::string> args = {"-d", dir + "/*.*", "-c"};
  for (int i = 0; i < 11; i++) args.push_back("4321");
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  enum { kWarm, kPlaying, kPausing, kPaused, kDone } phase = kWarm;
  Clock::time_point start = Clock::now(), at = start;
  Seen first, playing, paused_a, paused_b, settled;
  settled.count = -1;
  Clock::time_point still_since = start;
  bool pause_sent = false;
  npTestWatchProgram(args, kW, kH, [&](const std::vector<unsigned char>& f) {
    Seen s = Look(f);
    switch (phase) {
      case kWarm:  // the tables loaded and the glyph on screen
        if (s.count > 40 && since(start) > 1.5) {
          first = s;
          at = Clock::now();
          phase = kPlaying;
        }
        break;
      case kPlaying:
        if (since(at) < 1.0) break;
        playing = s;
        if (std::fabs(playing.x - first.x) < 4 && std::fabs(playing.red - first.red) < 4 && since(start) < 6) {
          first = s;  // not moving yet: look again a second later
          at = Clock::now();
          break;
        }
        {
          std::string win = npTestXdo("search --onlyvisible --name TAVu");
          if (win.find('\n') != std::string::npos) win = win.substr(0, win.find('\n'));
          pause_sent = !win.empty();
          if (pause_sent) npTestXdo("windowfocus --sync " + win + " key p");
        }
        at = Clock::now();
        phase = kPausing;
        break;
      case kPausing:
        // The key takes effect whenever the loaded program gets to it: wait until the glyph has
        // held still for half a second (or give up after 15 s and let the checks below fail).
        if (since(at) < 0.7) break;
        if (s.count != settled.count || std::fabs(s.x - settled.x) > 0.5 || std::fabs(s.red - settled.red) > 0.5) {
          settled = s;
          still_since = Clock::now();
          break;
        }
        if (since(still_since) < 0.5 && since(at) < 15) break;
        paused_a = s;
        at = Clock::now();
        phase = kPaused;
        break;
      case kPaused:
        if (since(at) < 1.0) break;
        paused_b = s;
        phase = kDone;
        return true;
      case kDone: return true;
    }
    return false;
  });
  fprintf(stderr, "first %d %.1f %.1f playing %d %.1f %.1f paused %d %.1f %.1f -> %d %.1f %.1f slider %d\n",
          first.count, first.x, first.red, playing.count, playing.x, playing.red, paused_a.count, paused_a.x,
          paused_a.red, paused_b.count, paused_b.x, paused_b.red, playing.slider);
  ASSERT_EQ(phase, kDone);
  ASSERT_TRUE(pause_sent);
  EXPECT_GT(first.count, 40);
  EXPECT_GT(playing.count, 40);
  // A second of playback moves the glyph along x and changes its red.
  EXPECT_GT(std::fabs(playing.x - first.x), 4.0);
  EXPECT_GT(std::fabs(playing.red - first.red), 4.0);
  EXPECT_GT(playing.slider, 10);  // the time slider shows while tracks are loaded
  // Paused, it stays where it is, in the same colour.
  EXPECT_GT(paused_a.count, 40);
  EXPECT_NEAR(paused_b.x, paused_a.x, 0.5);
  EXPECT_NEAR(paused_b.red, paused_a.red, 0.5);
  // A row of playback moves the glyph about a pixel; the pixel count at its rim may differ by one
  // or two between two draws of the same position.
  EXPECT_NEAR(paused_b.count, paused_a.count, 3);
}

}  // namespace
