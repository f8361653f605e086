// Channel speed. Playback: the per-frame copy into 100k nodes bound to four attributes each
// (translate_x, translate_y, color_r, geometry), beside a bare loop that copies the same four ring
// values into the same nodes through a flat pointer array; ns_node and x_bare. Track loading: the
// line reader with its three conversions per value over a 1M-row track file of five columns, beside
// a bare pass that parses the same fields of the same file, already in memory, with std::from_chars;
// rows/s (items_per_second), MB/s and x_bare.
#include <benchmark/benchmark.h>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include "channel/npchannel.h"
#include "channel/npchfile.h"
#include "channel/npchplay.h"
#include "common/npquiet.h"
#include "core/npdata.h"
#include "node/npnode.h"

namespace {

using Clock = std::chrono::steady_clock;
double npSeconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A track text of `rows` rows: a frame number and four values per row.
std::string npBenchTracks(long rows) {
  std::string text = "track_id,x,y,red,geometry\n";
  char line[96];
  for (long r = 0; r < rows; r++) {
    int n = snprintf(line, sizeof line, "%ld,%.3f,%.3f,%ld,%ld\n", r, (r % 1000) * 0.125 - 60.0, (r % 777) * 0.25,
                     r % 256, r % 20);
    text.append(line, static_cast<size_t>(n));
  }
  return text;
}

FILE* npBenchFile(const std::string& text) {
  FILE* f = tmpfile();
  if (f) {
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
  }
  return f;
}

void BM_ChannelPlay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  NPquietStdout quiet;
  NPdata* d = npQuietContext();
  NPchannelSet* s = d->chan.set;
  FILE* f = npBenchFile(npBenchTracks(kNPchFrames));
  npChTrackReadFile(f, d);
  fclose(f);
  std::vector<NPchMapEntry> map = {{1, 1, "translate_x"}, {1, 2, "translate_y"}, {1, 3, "color_r"}, {1, 4, "geometry"}};
  npChMapAppend(map, d);
  std::vector<NPnode*> nodes;
  {
    NPsceneGuard hold(d);
    NPnode* root = nullptr;
    for (int i = 0; i < n; i++) {
      NPnode* g = (i % 100 == 0) ? (root = npNodeNew(kNPnodeGlyph, d->node.grid, d)) : npNodeNew(kNPnodeGlyph, root, d);
      g->np_ch_in_id = 1;
      nodes.push_back(g);
    }
    npChSubscribeAll(d);
  }
  s->next_tick = npChNowMs() + 3600 * 1000;  // no ticks: every step only copies the playhead row
  int row = 0;
  // The bare loop: the same four values into the same nodes, timed by hand for the ratio.
  const int reps = 20;
  auto t0 = Clock::now();
  for (int k = 0; k < reps; k++) {
    row = (row + 1) % kNPchFrames;
    const float x = s->float_tracks[1][row], y = s->float_tracks[2][row];
    const uint8_t red = s->byte_tracks[3][row];
    const int32_t geo = s->int_tracks[4][row];
    for (NPnode* g : nodes) {
      g->translate.x = x;
      g->translate.y = y;
      g->color.r = red;
      g->np_geometry_id = geo;
    }
    benchmark::ClobberMemory();
  }
  double bare = npSeconds(t0, Clock::now()) / reps;
  double total = 0;
  for (auto _ : state) {
    row = (row + 1) % (kNPchFrames - 1);
    npChSeek(row, d);
    auto a = Clock::now();
    npChPlayAt(0, d);
    total += npSeconds(a, Clock::now());
    benchmark::ClobberMemory();
  }
  double per = total / static_cast<double>(state.iterations());
  state.counters["ns_node"] = per / n * 1e9;
  state.counters["bare_ns_node"] = bare / n * 1e9;
  state.counters["x_bare"] = per / bare;
  npContextFree(d);
}
BENCHMARK(BM_ChannelPlay)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ChannelTrackRead(benchmark::State& state) {
  const long rows = state.range(0);
  static const std::string text = npBenchTracks(rows);
  NPquietStdout quiet;
  NPdata* d = npQuietContext();
  // The bare pass: every field of every row with std::from_chars, on the text in memory.
  auto t0 = Clock::now();
  double sum = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p != '\n') p++;  // the header
  while (p < end) {
    p++;
    while (p < end && *p != '\n') {
      float v = 0;
      auto r = std::from_chars(p, end, v);
      sum += v;
      p = r.ptr;
      if (p < end && *p == ',') p++;
      else if (p < end && *p != '\n') p++;
    }
  }
  benchmark::DoNotOptimize(sum);
  double bare = npSeconds(t0, Clock::now());
  double total = 0;
  long read = 0;
  for (auto _ : state) {
    FILE* f = npBenchFile(text);
    auto a = Clock::now();
    read = npChTrackReadFile(f, d);
    total += npSeconds(a, Clock::now());
    fclose(f);
  }
  double per = total / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * read);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["rows_s"] = static_cast<double>(read) / per;
  state.counters["bare_rows_s"] = static_cast<double>(rows) / bare;
  state.counters["x_bare"] = per / bare;
  npContextFree(d);
}
BENCHMARK(BM_ChannelTrackRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
