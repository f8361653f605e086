// Save speed: the tag table text and a whole dataset save (globals, node and tag tables, launchers)
// over scenes of tagged glyphs, each beside a bare pass in the same run (snprintf of the same tag
// rows; one fwrite of the same bytes). Counters: x_bare (time over the bare pass), MB/s, ns_node.
// Also the globals reader on the default globals text.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/npnodecsv.h"
#include "data/nppaths.h"
#include "data/npsave.h"
#include "data/nptagtable.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "types/npmap.h"

namespace {

using Clock = std::chrono::steady_clock;

struct NPbenchScene {
  NPdata* d = nullptr;
  std::string app;
  int nodes = 0;
};

// A context with paths under a scratch folder and n tagged glyphs in trees of 10 on the main grid.
NPbenchScene& npScene(int n) {
  static NPbenchScene s;
  if (s.nodes == n) return s;
  if (s.d) {
    npMapFree(s.d);
    npContextFree(s.d);
  }
  s = NPbenchScene{};
  s.app = std::filesystem::temp_directory_path().string() + "/tavu-save-bench/";
  std::filesystem::remove_all(s.app);
  std::filesystem::create_directories(s.app + "usr/csv");
  npQuiet([&] {
    char arg0[] = "tavu";
    static char* argv[] = {arg0, nullptr};
    s.d = npContextNewChecked(1, argv);
    npMapInit(s.d);
    npInitPathsAt(s.app.c_str(), s.app.c_str(), s.d);
  });
  NPsceneGuard hold(s.d);
  NPnode* root = nullptr;
  for (int i = 0; i < n; i++) {
    NPnode* g = npNodeNew(kNPnodeGlyph, i % 10 == 0 ? s.d->node.grid : root, s.d);
    if (!g) break;
    if (i % 10 == 0) root = g;
    g->record_id = i + 1;
    char title[64];
    int len = snprintf(title, sizeof title, "node %d \"quoted\" title", i);
    npNodeSetTagTitle(g, title, static_cast<size_t>(len), s.d);
  }
  s.nodes = n;
  return s;
}

void BM_TagText(benchmark::State& state) {
  NPbenchScene& s = npScene(static_cast<int>(state.range(0)));
  double ours = 0, bare = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    NPtextBuffer b{};
    bytes = npMapToCSV(&b, 38, false, s.d);
    auto t1 = Clock::now();
    npTextBufferFree(&b);
    // Bare: the same rows by snprintf into one growing string, no quote doubling, no lock.
    auto t2 = Clock::now();
    std::string out = "np_tag_id,record_id,table_id,title,description\n";
    char row[512];
    int k = 0;
    for (int id = 4; id <= s.d->node.max_id; id++) {
      NPnode* node = s.d->node.id[id];
      if (!node || !node->tag || !node->record_id) continue;
      int m = snprintf(row, sizeof row, "%d,%lld,%d,\"%s\",\"\"\n", ++k, (long long)node->record_id,
                       node->np_table_id, node->tag->title);
      out.append(row, static_cast<size_t>(m));
    }
    benchmark::DoNotOptimize(out.data());
    auto t3 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["x_bare"] = ours / bare;
  state.counters["MB/s"] = bytes / 1e6 / (ours / state.iterations());
  state.counters["ns_node"] = ours / state.iterations() / s.nodes * 1e9;
}

void BM_SaveDataset(benchmark::State& state) {
  NPbenchScene& s = npScene(static_cast<int>(state.range(0)));
  double ours = 0, bare = 0;
  uintmax_t bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    npQuiet([&] { npSaveDataset("tavubench", s.d); });
    auto t1 = Clock::now();
    s.d->win.screenshot = 0;
    std::string folder = s.app + "usr/tavubench/";
    bytes = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) bytes += e.file_size();
    // Bare: one write of as many bytes, and the close.
    std::string blob(bytes, 'x');
    auto t2 = Clock::now();
    FILE* f = fopen((folder + "bare.bin").c_str(), "w");
    fwrite(blob.data(), 1, blob.size(), f);
    fclose(f);
    auto t3 = Clock::now();
    std::filesystem::remove(folder + "bare.bin");
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["x_bare"] = ours / bare;
  state.counters["MB/s"] = bytes / 1e6 / (ours / state.iterations());
  state.counters["ns_node"] = ours / state.iterations() / s.nodes * 1e9;
}

void BM_GlobalsRead(benchmark::State& state) {
  NPbenchScene& s = npScene(10);
  NPtextBuffer b{};
  npMapToCSV(&b, 35, false, s.d);
  for (auto _ : state) npQuiet([&] { benchmark::DoNotOptimize(npMapLoadText(b.text, b.length, s.d)); });
  npTextBufferFree(&b);
}

}  // namespace

BENCHMARK(BM_TagText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDataset)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalsRead)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
