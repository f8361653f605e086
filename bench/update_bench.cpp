// Per-frame node update and command costs. The update of 100k and 1M glyphs (1,000 roots with their
// children, so growth shows) is set beside a bare loop that only adds the three rates to the same
// nodes through a flat pointer array, the floor any update pays; the ratio is reported. The fan-out
// of one attribute command over 10k selected glyphs is measured too.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/npupdate.h"

namespace {

// A context with `count` glyphs: 1,000 roots, the rest spread as their children, all with rates.
NPdata* Scene(int count, std::vector<NPnode*>* all) {
  NPquietStdout quiet;
  NPdata* d = npQuietContext();
  d->start.commands_accepted = true;
  const int roots = 1000;
  std::vector<NPnode*> r;
  for (int i = 0; i < roots && i < count; i++) r.push_back(npNodeNew(kNPnodeGlyph, d->node.grid, d));
  for (int i = roots; i < count; i++) npNodeNew(kNPnodeGlyph, r[i % roots], d);
  for (int i = 0; i <= d->node.max_id; i++) {
    NPnode* n = d->node.id[i];
    if (!n || n->type != kNPnodeGlyph) continue;
    n->translate_rate = {0.01f, 0.0f, 0.0f};
    n->rotate_rate = {0.0f, 0.5f, 0.0f};
    if (all) all->push_back(n);
  }
  return d;
}

void Free(NPdata* d) {
  NPquietStdout quiet;
  npContextFree(d);
}

void BM_NodeUpdate(benchmark::State& state) {
  int n = (int)state.range(0);
  std::vector<NPnode*> all;
  NPdata* d = Scene(n, &all);
  // The bare loop first, timed by hand, for the ratio.
  auto t0 = std::chrono::steady_clock::now();
  const int reps = 20;
  for (int k = 0; k < reps; k++)
    for (NPnode* g : all) {
      g->translate.x += g->translate_rate.x;
      g->translate.y += g->translate_rate.y;
      g->translate.z += g->translate_rate.z;
      g->rotate.x += g->rotate_rate.x;
      g->rotate.y += g->rotate_rate.y;
      g->rotate.z += g->rotate_rate.z;
      g->scale.x *= 1.0f + g->scale_rate.x;
      g->scale.y *= 1.0f + g->scale_rate.y;
      g->scale.z *= 1.0f + g->scale_rate.z;
      benchmark::DoNotOptimize(g);
    }
  double bare = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
  double total = 0;
  for (auto _ : state) {
    auto s = std::chrono::steady_clock::now();
    for (int i = 3; i < d->node.root_count; i++) npNodeUpdate(d->node.root[i], d);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
  }
  double per_frame = total / (double)state.iterations();
  state.counters["ns_per_node"] = per_frame / n * 1e9;
  state.counters["bare_ns_per_node"] = bare / n * 1e9;
  state.counters["ratio_to_bare"] = per_frame / bare;
  Free(d);
}
BENCHMARK(BM_NodeUpdate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FanOutColorNext(benchmark::State& state) {
  int n = (int)state.range(0);
  std::vector<NPnode*> all;
  NPdata* d = Scene(n, &all);
  for (NPnode* g : all) g->selected = 1;
  npSelectNode(all[0], d);
  NPquietStdout quiet;
  for (auto _ : state) npCommandDispatch(kNPcmdColorNext, d);
  state.counters["ns_per_node"] =
      benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Free(d);
}
BENCHMARK(BM_FanOutColorNext)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
