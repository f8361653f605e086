// Glyph trees from a table's columns: a table of shops (x, y, country, city, revenue, name) loaded
// flat and loaded grouped by country and city, in the same run, with the ratio of the two
// (x_flat: the grouped load over the flat load); and switching the grouping of a loaded table in
// place (ms per switch: country,city -> city -> off -> country,city ...).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "node/npnode.h"
#include "table/nptable.h"
#include "table/nptreescene.h"

namespace {

using Clock = std::chrono::steady_clock;

double npSeconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// rows shops in 50 countries of 20 cities each.
const std::string& npShopsText(int rows) {
  static std::map<int, std::string> texts;
  auto it = texts.find(rows);
  if (it != texts.end()) return it->second;
  std::string& t = texts[rows];
  t = "x,y,country,city,revenue,name\n";
  char line[160];
  for (int i = 0; i < rows; i++) {
    int country = (i * 7919) % 50, city = (i / 50) % 20;
    int n = snprintf(line, sizeof line, "%.3f,%.3f,country %d,city %d-%d,%.1f,shop %d\n", country * 7.0 - 175 + (i % 13) * 0.1,
                     city * 4.0 - 40 + (i % 11) * 0.1, country, country, city, (i % 997) * 1.5, i);
    t.append(line, static_cast<size_t>(n));
  }
  return t;
}

std::string npShopsFile(int rows) {
  std::string path = "/tmp/tavu_tree_bench_" + std::to_string(getpid()) + "_" + std::to_string(rows) + ".csv";
  FILE* f = fopen(path.c_str(), "wb");
  const std::string& text = npShopsText(rows);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

// Loads the file into a fresh context on this thread as its loading thread would; with columns set,
// grouped by them. Returns the seconds the load took; *out keeps the context (else it is freed).
double npLoadShops(const std::string& path, const char* columns, NPdata** out = nullptr) {
  NPdata* d = npQuietContext();
  if (columns) snprintf(d->table.tree_request, sizeof d->table.tree_request, "%s", columns);
  NPloadState* s = npLoadStateNew(path.c_str(), d);
  s->file = fopen(path.c_str(), "rb");
  auto t0 = Clock::now();
  npQuiet([&] { npLoadCSVRun(s); });
  double seconds = npSeconds(t0, Clock::now());
  if (out) {
    *out = d;
  } else {
    npLoadGroupsFree(d);
    npContextFree(d);
  }
  return seconds;
}

void BM_TreeLoad(benchmark::State& st) {
  int rows = static_cast<int>(st.range(0));
  std::string path = npShopsFile(rows);
  double flat = 0, grouped = 0;
  for (auto _ : st) {
    flat += npLoadShops(path, nullptr);
    NPdata* d = nullptr;
    double g = npLoadShops(path, "country,city", &d);
    if (d->node.root_count != kNPfixedRoots + 50) st.SkipWithError("the rows were not grouped");
    npLoadGroupsFree(d);
    npContextFree(d);
    grouped += g;
    st.SetIterationTime(g);
  }
  remove(path.c_str());
  st.SetItemsProcessed(static_cast<int64_t>(rows) * st.iterations());
  st.counters["flat_ms"] = flat * 1e3 / st.iterations();
  st.counters["grouped_ms"] = grouped * 1e3 / st.iterations();
  st.counters["x_flat"] = grouped / flat;
}

void BM_TreeSwitch(benchmark::State& st) {
  int rows = static_cast<int>(st.range(0));
  std::string path = npShopsFile(rows);
  NPdata* d = nullptr;
  npLoadShops(path, nullptr, &d);
  NPtable* t = nullptr;
  {
    NPsceneGuard hold(d);
    t = npTableActive(d);
  }
  const char* steps[] = {"country,city", "city", nullptr};
  int k = 0;
  double worst = 0;
  for (auto _ : st) {
    const char* cols = steps[k++ % 3];
    auto t0 = Clock::now();
    npQuiet([&] {
      if (cols) npTreeSet(t, cols, d);
      else npTreeOff(t, d);
    });
    double s = npSeconds(t0, Clock::now());
    worst = std::max(worst, s);
    st.SetIterationTime(s);
  }
  if (d->node.root_count < 5) st.SkipWithError("the rows were lost");
  npLoadGroupsFree(d);
  npContextFree(d);
  remove(path.c_str());
  st.SetItemsProcessed(static_cast<int64_t>(rows) * st.iterations());
  st.counters["worst_ms"] = worst * 1e3;
}

}  // namespace

BENCHMARK(BM_TreeLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TreeSwitch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

BENCHMARK_MAIN();
