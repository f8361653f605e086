// A plain table's column store and mapping at scale: `map color COL` over the loaded glyphs beside a
// bare loop that writes the same colours into the same glyphs, and the load of a table with every
// column kept beside the same load without the column store, with the resident memory per row of
// each. Counters: x_bare (map over the bare loop), x_without (load kept over load without),
// rss_bytes_row (resident memory the load added, per row), ms.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "node/npnode.h"
#include "table/npscale.h"
#include "table/nptable.h"
#include "table/nptablemap.h"

namespace {

using Clock = std::chrono::steady_clock;
double npSeconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Resident memory of this process in bytes.
double npRss() {
  FILE* f = fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// A table as users bring them: a name, coordinates, two measures, a category and a date.
const std::string& npTableText(int rows) {
  static std::map<int, std::string> texts;
  auto it = texts.find(rows);
  if (it != texts.end()) return it->second;
  std::string& t = texts[rows];
  t = "name,longitude,latitude,speed,pressure,kind,date\n";
  static const char* kinds[] = {"rain", "clear", "fog", "snow", "storm"};
  char line[200];
  for (int i = 0; i < rows; i++) {
    double a = i * 0.618034, r = 10.0 + (i % 997) * 0.07;
    int n = snprintf(line, sizeof line, "station %d,%.4f,%.4f,%.1f,%.1f,%s,2024-%02d-%02d\n", i, r * std::cos(a),
                     r * std::sin(a) * 0.5, (i % 400) * 0.1, 950.0 + (i % 1000) * 0.1, kinds[i % 5], 1 + i % 12,
                     1 + i % 28);
    t.append(line, static_cast<size_t>(n));
  }
  return t;
}

std::string npTableFile(int rows) {
  std::string path = "/tmp/tavu_table_bench_" + std::to_string(getpid()) + "_" + std::to_string(rows) + ".csv";
  FILE* f = fopen(path.c_str(), "wb");
  const std::string& text = npTableText(rows);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

// Loads path into a fresh context; returns the seconds and the resident memory it added.
NPdata* npLoadTable(const std::string& path, bool keep, double* seconds, double* rss) {
  NPdata* d = npQuietContext();
  d->table.keep_off = !keep;
  NPloadState* s = npLoadStateNew(path.c_str(), d);
  s->file = fopen(path.c_str(), "rb");
  double before = npRss();
  auto t0 = Clock::now();
  npQuiet([&] { npLoadCSVRun(s); });
  *seconds = npSeconds(t0, Clock::now());
  *rss = npRss() - before;
  return d;
}

void BM_TableLoad(benchmark::State& st) {
  int rows = static_cast<int>(st.range(0));
  std::string path = npTableFile(rows);
  double kept = 0, without = 0, rssKept = 0, rssWithout = 0;
  for (auto _ : st) {
    double sec, rss;
    // Alternating which load goes first keeps the page cache and the allocator from favouring one.
    for (int k = 0; k < 2; k++) {
      bool keep = (k == 0) == (st.iterations() % 2 == 0);
      NPdata* d = npLoadTable(path, keep, &sec, &rss);
      if (d->node.root_count < 4 + rows) st.SkipWithError("rows were lost");
      if (keep && !npTableActive(d)) st.SkipWithError("no table kept");
      (keep ? kept : without) += sec;
      (keep ? rssKept : rssWithout) += rss;
      npLoadGroupsFree(d);
      npContextFree(d);
    }
    st.SetIterationTime(sec);
  }
  remove(path.c_str());
  double n = static_cast<double>(st.iterations());
  st.counters["kept_ms"] = kept / n * 1e3;
  st.counters["without_ms"] = without / n * 1e3;
  st.counters["x_without"] = kept / without;
  st.counters["rss_bytes_row_kept"] = rssKept / n / rows;
  st.counters["rss_bytes_row_without"] = rssWithout / n / rows;
}

void BM_MapColor(benchmark::State& st) {
  int rows = static_cast<int>(st.range(0));
  std::string path = npTableFile(rows);
  double sec, rss;
  NPdata* d = npLoadTable(path, true, &sec, &rss);
  remove(path.c_str());
  NPtable* t = npTableActive(d);
  if (!t || t->placed < rows) {
    st.SkipWithError("table not loaded");
    return;
  }
  NPnode** nodes = npTableRowNodes(t, d);
  int c = npTableFind(t, "pressure");
  double map = 0, bare = 0;
  const char* words[2] = {"color pressure", "color speed"};
  int i = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    npQuiet([&] { npTableMapCommand(words[i++ % 2], d); });
    auto t1 = Clock::now();
    // The bare loop: the same column's colours through the same scale into the same glyphs.
    const NPcolumn& col = t->columns[c];
    float lo = col.lo, inv = 1.0f / (col.hi - col.lo);
    for (int64_t r = 0; r < t->row_count; r++) {
      uint8_t rgb[3];
      npScaleColor(kNPcolorSequential, (col.values[r] - lo) * inv, rgb);
      nodes[r]->color.r = rgb[0];
      nodes[r]->color.g = rgb[1];
      nodes[r]->color.b = rgb[2];
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(nodes[rows / 2]->color.r);
    map += npSeconds(t0, t1);
    bare += npSeconds(t1, t2);
    st.SetIterationTime(npSeconds(t0, t1));
  }
  free(nodes);
  double n = static_cast<double>(st.iterations());
  st.counters["map_ms"] = map / n * 1e3;
  st.counters["bare_ms"] = bare / n * 1e3;
  st.counters["x_bare"] = map / bare;
  npLoadGroupsFree(d);
  npContextFree(d);
}

}  // namespace

BENCHMARK(BM_MapColor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_TableLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
