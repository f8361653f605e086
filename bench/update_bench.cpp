// Per-frame node update and command costs. The frame's update of 100k and 1M glyphs (1,000 roots with
// their children, so growth shows), all of them moving, is set beside a bare loop that only adds the
// three rates to the same nodes through a flat pointer array, the floor any update pays; the ratio is
// reported, and the one-tree traversal (npNodeUpdate over every root) beside it. The same scene with
// one node in a hundred moving shows what resting nodes cost: the ratio of its frame to the frame of
// the all-moving scene. The fan-out of one attribute command over 10k selected glyphs is measured too.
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

// A context with `count` glyphs: 1,000 roots, the rest spread as their children; every `moving`-th
// glyph has rates, the others rest.
NPdata* Scene(int count, std::vector<NPnode*>* all, int moving = 1) {
  NPquietStdout quiet;
  NPdata* d = npQuietContext();
  d->start.commands_accepted = true;
  const int roots = 1000;
  std::vector<NPnode*> r;
  for (int i = 0; i < roots && i < count; i++) r.push_back(npNodeNew(kNPnodeGlyph, d->node.grid, d));
  for (int i = roots; i < count; i++) npNodeNew(kNPnodeGlyph, r[i % roots], d);
  int k = 0;
  for (int i = 0; i <= d->node.max_id; i++) {
    NPnode* n = d->node.id[i];
    if (!n || n->type != kNPnodeGlyph) continue;
    if (k++ % moving == 0) {
      n->translate_rate = {0.01f, 0.0f, 0.0f};
      n->rotate_rate = {0.0f, 0.5f, 0.0f};
    }
    if (all) all->push_back(n);
  }
  return d;
}

// Seconds per frame of the frame's update (npNodeUpdateScene), after the first frames have found
// the nodes that move.
double SceneFrame(NPdata* d, int frames) {
  auto s = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; i++) npNodeUpdateScene(d);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count() / frames;
}

void Free(NPdata* d) {
  NPquietStdout quiet;
  npContextFree(d);
}

// The bare loop over the same nodes: the three rates added, through a flat pointer array.
double BarePass(const std::vector<NPnode*>& all) {
  auto t0 = std::chrono::steady_clock::now();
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
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_NodeUpdate(benchmark::State& state) {
  int n = (int)state.range(0);
  std::vector<NPnode*> all;
  NPdata* d = Scene(n, &all);
  for (int i = 0; i < 2; i++) npNodeUpdateScene(d);
  // Each iteration times the bare loop, the frame's update and the one-tree pass one after another,
  // so that all three meet the same machine.
  double bare = 0, total = 0, tree = 0;
  for (auto _ : state) {
    bare += BarePass(all);
    total += SceneFrame(d, 1);
    auto s = std::chrono::steady_clock::now();
    for (int i = 3; i < d->node.root_count; i++) npNodeUpdate(d->node.root[i], d);
    tree += std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
  }
  double frames = (double)state.iterations();
  state.counters["ns_per_node"] = total / frames / n * 1e9;
  state.counters["bare_ns_per_node"] = bare / frames / n * 1e9;
  state.counters["ratio_to_bare"] = total / bare;
  state.counters["tree_ratio_to_bare"] = tree / bare;
  Free(d);
}
BENCHMARK(BM_NodeUpdate)->Arg(100000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeUpdate)->Arg(1000000)->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_NodeUpdateFewMove(benchmark::State& state) {
  int n = (int)state.range(0);
  NPdata* all = Scene(n, nullptr);
  for (int i = 0; i < 2; i++) npNodeUpdateScene(all);
  NPdata* d = Scene(n, nullptr, 100);
  for (int i = 0; i < 2; i++) npNodeUpdateScene(d);
  double total = 0, moving = 0;
  for (auto _ : state) {
    total += SceneFrame(d, 1);
    moving += SceneFrame(all, 1);
  }
  moving /= (double)state.iterations();
  Free(all);
  double per_frame = total / (double)state.iterations();
  state.counters["ns_per_node"] = per_frame / n * 1e9;
  state.counters["moving_ns_per_node"] = moving / n * 1e9;
  state.counters["ratio_to_all_moving"] = per_frame / moving;
  Free(d);
}
BENCHMARK(BM_NodeUpdateFewMove)->Arg(100000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeUpdateFewMove)->Arg(1000000)->Iterations(8)->Unit(benchmark::kMillisecond);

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
