// Node graph costs: creating glyphs under the main grid and under one parent glyph (100k and 1M, so
// growth shows), deleting a 1M-node branch, building the stress-test scene, and memory per node;
// glyphs made with reused ids (the counter at the end, the ids of a deleted 1M-node branch free)
// beside the same number made with counted ids.
// Each creation figure is set beside a bare loop that only allocates the node and tag records and
// fills the id table, the floor any creation path pays.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nppalette.h"
#include "node/nptagrec.h"

namespace {

// Contexts with the default scene; their banner and progress lines are kept off the report.
NPdata* NewContext() { return npQuietContext(); }

void FreeContext(NPdata* d) {
  NPquietStdout quiet;
  npContextFree(d);
}

void PerGlyph(benchmark::State& state, int64_t n) {
  state.counters["per_glyph"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

// Glyphs placed on the main grid (data roots, spiral placement).
void BM_GlyphsOnMainGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    NPdata* d = NewContext();
    state.ResumeTiming();
    {
      NPsceneGuard lock(d);
      for (int i = 0; i < n; i++) benchmark::DoNotOptimize(npNodeNew(kNPnodeGlyph, d->node.grid, d));
    }
    state.PauseTiming();
    FreeContext(d);
    state.ResumeTiming();
  }
  PerGlyph(state, n);
}

// The timed part: n glyphs made under parent; then the context is freed, untimed. Called with the
// timing paused.
void TimedGlyphsUnder(benchmark::State& state, NPdata* d, NPnode* parent, int n) {
  state.ResumeTiming();
  {
    NPsceneGuard lock(d);
    for (int i = 0; i < n; i++) benchmark::DoNotOptimize(npNodeNew(kNPnodeGlyph, parent, d));
  }
  state.PauseTiming();
  FreeContext(d);
  state.ResumeTiming();
}

// Glyphs under one parent glyph (one child array growing to n entries).
void BM_GlyphsUnderOneGlyph(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    NPdata* d = NewContext();
    NPnode* parent = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    TimedGlyphsUnder(state, d, parent, n);
  }
  PerGlyph(state, n);
}

// The floor: allocate node and tag records and enter them in an id table.
void BM_BareNodeAlloc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto** table = static_cast<NPnode**>(calloc(static_cast<size_t>(n) + 1, sizeof(NPnode*)));
  for (auto _ : state) {
    for (int i = 1; i <= n; i++) {
      auto* node = static_cast<NPnode*>(calloc(1, sizeof(NPnode)));
      node->tag = static_cast<NPtagDraw*>(calloc(1, sizeof(NPtagDraw)));
      node->id = i;
      table[i] = node;
    }
    state.PauseTiming();
    for (int i = 1; i <= n; i++) {
      free(table[i]->tag);
      free(table[i]);
    }
    state.ResumeTiming();
  }
  free(table);
  PerGlyph(state, n);
}

// Deleting a glyph with 1M descendants (1000 children with 1000 children each, the last chain-deep).
void BM_DeleteBranch1M(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    NPdata* d = NewContext();
    NPnode* top = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    for (int i = 0; i < 999; i++) {
      NPnode* c = npNodeNew(kNPnodeGlyph, top, d);
      for (int j = 0; j < 1000; j++) npNodeNew(kNPnodeGlyph, c, d);
    }
    NPnode* c = npNodeNew(kNPnodeGlyph, top, d);  // a chain of 1000 more
    for (int j = 0; j < 1000; j++) c = npNodeNew(kNPnodeGlyph, c, d);
    state.ResumeTiming();
    {
      NPsceneGuard lock(d);
      benchmark::DoNotOptimize(npNodeRemove(top, d));
    }
    state.PauseTiming();
    FreeContext(d);
    state.ResumeTiming();
  }
  PerGlyph(state, 1000000);
}

// The stress-test scene: 25,245 trees of ten glyphs.
void BM_StressScene(benchmark::State& state) {
  int made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NPdata* d = NewContext();
    state.ResumeTiming();
    {
      NPquietStdout quiet;  // "nodeCount: ..." line
      NPsceneGuard lock(d);
      made = npStressTestScene(d);
    }
    state.PauseTiming();
    FreeContext(d);
    state.ResumeTiming();
  }
  state.counters["glyphs"] = made;
  PerGlyph(state, made);
}

// Heap bytes per node (record, tag and child array slots) for 1M glyphs.
void BM_BytesPerNode(benchmark::State& state) {
  const bool under_glyph = state.range(0) != 0;
  const int n = 1000000;
  double per_node = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NPdata* d = NewContext();
    NPnode* parent = under_glyph ? npNodeNew(kNPnodeGlyph, d->node.grid, d) : d->node.grid;
    size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    for (int i = 0; i < n; i++) npNodeNew(kNPnodeGlyph, parent, d);
    state.PauseTiming();
    size_t after = mallinfo2().uordblks;
    per_node = static_cast<double>(after - before) / n;
    FreeContext(d);
    state.ResumeTiming();
  }
  state.counters["bytes_per_node"] = per_node;
  state.counters["record_bytes"] = sizeof(NPnode);
  state.counters["tag_bytes"] = sizeof(NPtagDraw);
}

}  // namespace

// n glyphs under one glyph after a branch of n was deleted: with the counter at the end of the id
// space (arg 1) every id is a deleted node's, found by the reuse search; with counted ids (arg 0).
void BM_GlyphsWithReusedIds(benchmark::State& state) {
  const int n = 1000000;
  const bool reuse = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    NPdata* d = NewContext();
    NPnode* parent = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    {
      NPsceneGuard lock(d);
      NPnode* gone = npNodeNew(kNPnodeGlyph, d->node.grid, d);
      for (int i = 0; i < n; i++) npNodeNew(kNPnodeGlyph, gone, d);
      if (reuse) {
        // Every id above the default scene's is taken, but for the branch deleted below.
        memset(d->node.id_held + d->node.id_counter + 1, 1, static_cast<size_t>(kNPnodeMax - 1 - d->node.id_counter));
        d->node.id_counter = kNPnodeMax - 1;
      }
      npNodeRemove(gone, d);
    }
    TimedGlyphsUnder(state, d, parent, n);
  }
  PerGlyph(state, n);
}

BENCHMARK(BM_GlyphsOnMainGrid)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GlyphsUnderOneGlyph)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareNodeAlloc)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteBranch1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StressScene)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GlyphsWithReusedIds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BytesPerNode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
