// Console command costs. The range and level selections scan the node table once and then rebuild the
// selection list; they are set beside a bare loop over the same id table that marks the same glyphs,
// the floor any such command pays; the ratio is reported for 100k and 1M glyphs. A keystroke in a
// line of 4,000 characters (edit plus laying the line into the ring) is measured too.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include "common/npquiet.h"
#include "console/npconsole.h"
#include "console/npconsolekey.h"
#include "console/npconsolerun.h"
#include "core/npdata.h"
#include "node/npnode.h"

namespace {

// A context with `count` glyphs: 1,000 roots (level 1), the rest their children (level 2).
NPdata* Scene(int count) {
  NPquietStdout quiet;
  NPdata* d = npQuietContext();
  d->start.commands_accepted = true;
  NPnode* roots[1000];
  for (int i = 0; i < 1000 && i < count; i++) roots[i] = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  for (int i = 1000; i < count; i++) npNodeNew(kNPnodeGlyph, roots[i % 1000], d);
  d->console.mode = kNPconsoleCommand;
  return d;
}

void Free(NPdata* d) {
  NPquietStdout quiet;
  npContextFree(d);
}

// The bare floor: one pass over the id table marking the glyphs of level 2.
double BareSeconds(NPdata* d) {
  auto t0 = std::chrono::steady_clock::now();
  const int reps = 10;
  for (int k = 0; k < reps; k++)
    for (int i = 1; i <= d->node.max_id; i++) {
      NPnode* n = d->node.id[i];
      if (n && n->type == kNPnodeGlyph && n->branch_level == 2) n->selected = 1;
      benchmark::DoNotOptimize(n);
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

void RunLine(benchmark::State& state, const std::string& line) {
  int count = static_cast<int>(state.range(0));
  NPdata* d = Scene(count);
  double bare = BareSeconds(d);
  double total = 0;
  NPquietStdout quiet;
  for (auto _ : state) {
    snprintf(d->console.input, sizeof d->console.input, "%s", line.c_str());
    auto s = std::chrono::steady_clock::now();
    npConsoleRun(&d->console, d);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
    d->msg.count = 0;
  }
  double per = total / static_cast<double>(state.iterations());
  state.counters["ms_per_command"] = per * 1e3;
  state.counters["bare_ms"] = bare * 1e3;
  state.counters["ratio_to_bare"] = per / bare;
  Free(d);
}

void BM_SelectLevel(benchmark::State& state) { RunLine(state, "sel level 2:2"); }
BENCHMARK(BM_SelectLevel)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SelectIdRange(benchmark::State& state) { RunLine(state, "sel 1:" + std::to_string(state.range(0) + 100)); }
BENCHMARK(BM_SelectIdRange)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInALongLine(benchmark::State& state) {
  NPdata* d = Scene(0);
  NPconsoleData& c = d->console;
  std::string line(4000, 'x');
  snprintf(c.input, sizeof c.input, "%s", line.c_str());
  for (auto _ : state) {
    c.cursor = 2000;
    npConsoleKey('y', kNPconsoleKeyChar, d);
    npConsoleKey(8, kNPconsoleKeyChar, d);
  }
  state.counters["us_per_key"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Free(d);
}
BENCHMARK(BM_KeystrokeInALongLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
