// Node table speed: the writer over a scene of glyph trees, and the loader reading the same table
// back, each beside a bare pass that parses the same 94 fields with std::from_chars in the same run;
// beside it, the loader reading a plain table of points (x, y, z, value, label) into as many glyphs.
// Counters: MB/s and rows/s (bytes_per_second, items_per_second), x_bare (loader or row parser time
// over the bare pass), ns_row, and max_lock_wait_ms: the longest a frame-loop stand-in waited for
// the scene lock while the table loaded, and how many of its frames per load waited over 5 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "data/npnodecsv.h"
#include "node/npnode.h"
#include "types/nptypes.h"

namespace {

using Clock = std::chrono::steady_clock;

double npSeconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A scene of `rows` glyphs: trees of one root glyph and nine children with varied values.
void npBenchScene(NPdata* d, int rows) {
  NPsceneGuard hold(d);
  NPnode* root = nullptr;
  for (int i = 0; i < rows; i++) {
    NPnode* n = (i % 10 == 0) ? (root = npNodeNew(kNPnodeGlyph, d->node.grid, d)) : npNodeNew(kNPnodeGlyph, root, d);
    if (!n) break;
    n->record_id = i + 1;
    n->rotate_rate = {0.01f * (i % 7), 0.5f, -0.25f};
    n->scale = {1.0f + (i % 5) * 0.125f, 1.0f, 2.5f};
    n->translate.z = static_cast<float>(i % 360) * 0.333f;
    n->color = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 77, 255};
  }
}

std::map<int, std::string>& npBenchTexts() {
  static std::map<int, std::string> texts;
  return texts;
}

// Writes the whole table chunk by chunk into a reused buffer, as a save does; keeps the text when
// out is not null. Returns the bytes written.
size_t npWriteAll(NPdata* d, std::string* out) {
  static NPtextBuffer b{};
  size_t total = 0;
  int position = 0;
  for (;;) {
    size_t n = npNodeCSVWrite(&b, &position, d);
    total += n;
    if (out) out->append(b.text ? b.text : "", n);
    if (n <= kNPcsvChunk) break;
  }
  return total;
}

// The table text for `rows` glyph rows, written by the writer from a scene built once.
const std::string& npBenchText(int rows) {
  auto& texts = npBenchTexts();
  auto it = texts.find(rows);
  if (it != texts.end()) return it->second;
  NPdata* d = npQuietContext();
  npBenchScene(d, rows);
  npWriteAll(d, &texts[rows]);
  npContextFree(d);
  return texts[rows];
}

// Column types of the node table: 'i' integer, 'f' float, 'l' 64-bit integer.
const char* npColumnTypes() {
  static char types[kNPnodeColumnCount + 1] = {};
  if (!types[0]) {
    int c = 0;
    auto put = [&](char t, int n) {
      for (int k = 0; k < n; k++) types[c++] = t;
    };
    put('i', 14);
    put('f', 7);   // aux_a, aux_b, color_alpha_alt
    put('f', 28);  // rotate_vec .. translate_vec
    put('i', 2);
    put('f', 3);
    put('i', 20);
    put('f', 9);
    put('i', 3);
    put('f', 3);   // segments are read as floats
    put('i', 3);
    put('l', 1);
    put('i', 1);
  }
  return types;
}

// The bare pass: every field of every row after the header with std::from_chars, into one row
// record per row. Returns a checksum so that nothing is optimised away.
double npBarePass(const std::string& text) {
  const char* types = npColumnTypes();
  const char* p = text.data();
  const char* end = p + text.size();
  p = static_cast<const char*>(memchr(p, '\n', text.size())) + 1;
  double sum = 0;
  struct {
    int32_t i[kNPnodeColumnCount];
    float f[kNPnodeColumnCount];
    int64_t l;
  } row;
  while (p < end) {
    for (int c = 0; c < kNPnodeColumnCount; c++) {
      switch (types[c]) {
        case 'f': p = std::from_chars(p, end, row.f[c]).ptr; break;
        case 'l': p = std::from_chars(p, end, row.l).ptr; break;
        default: p = std::from_chars(p, end, row.i[c]).ptr; break;
      }
      p++;  // the "," or the line end
    }
    sum += row.f[27] + row.i[0] + static_cast<double>(row.l);
  }
  return sum;
}

// The row parser alone over the same text (no nodes are made).
double npParserPass(const std::string& text) {
  const char* p = static_cast<const char*>(memchr(text.data(), '\n', text.size())) + 1;
  const char* end = text.data() + text.size();
  double sum = 0;
  NPnodeRow row{};
  while (p < end) {
    npNodeRowParse(&p, 4, &row);
    while (p < end && *p != '\n') p++;
    p++;
    sum += row.v.translate.z + row.file_id + static_cast<double>(row.v.record_id);
  }
  return sum;
}

void BM_NodeWrite(benchmark::State& st) {
  int rows = static_cast<int>(st.range(0));
  NPdata* d = npQuietContext();
  npBenchScene(d, rows);
  size_t bytes = 0;
  double seconds = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    bytes += npWriteAll(d, nullptr);
    seconds += npSeconds(t0, Clock::now());
  }
  if (!npBenchTexts().count(rows)) npWriteAll(d, &npBenchTexts()[rows]);
  npContextFree(d);
  st.SetBytesProcessed(static_cast<int64_t>(bytes));
  st.SetItemsProcessed(static_cast<int64_t>(rows) * st.iterations());
  st.counters["ns_row"] = seconds * 1e9 / (static_cast<double>(rows) * st.iterations());
}

void BM_NodeRowParse(benchmark::State& st) {
  int rows = static_cast<int>(st.range(0));
  const std::string& text = npBenchText(rows);
  double parse = 0, bare = 0, sum = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    sum += npParserPass(text);
    auto t1 = Clock::now();
    sum += npBarePass(text);
    auto t2 = Clock::now();
    parse += npSeconds(t0, t1);
    bare += npSeconds(t1, t2);
    st.SetIterationTime(npSeconds(t0, t1));
  }
  benchmark::DoNotOptimize(sum);
  st.SetBytesProcessed(static_cast<int64_t>(text.size()) * st.iterations());
  st.SetItemsProcessed(static_cast<int64_t>(rows) * st.iterations());
  st.counters["x_bare"] = parse / bare;
  st.counters["bare_MB/s"] = static_cast<double>(text.size()) * st.iterations() / bare / 1e6;
  st.counters["ns_row"] = parse * 1e9 / (static_cast<double>(rows) * st.iterations());
}

// Loads text through the loading thread's body, once per iteration, beside the bare pass over the
// same text, with a frame-loop stand-in taking the scene lock at 60 Hz; `roots` data roots must result.
void npLoadBenchRun(benchmark::State& st, const std::string& text, int rows, int roots, const char* name,
                    double (*barePass)(const std::string&)) {
  std::string path = "/tmp/tavu_load_bench_" + std::to_string(getpid()) + "_" + name + std::to_string(rows) + ".csv";
  {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  double load = 0, bare = 0, sum = 0, maxWait = 0;
  long slowFrames = 0;
  for (auto _ : st) {
    st.PauseTiming();
    NPdata* d = npQuietContext();
    NPloadState* s = npLoadStateNew(path.c_str(), d);
    s->file = fopen(path.c_str(), "rb");
    // A stand-in for the frame loop: takes the scene lock once per 60 Hz frame.
    std::atomic<bool> done{false};
    std::atomic<double> wait{0};
    std::atomic<int> slow{0};
    std::thread frames([&] {
      while (!done.load()) {
        auto a = Clock::now();
        {
          NPsceneGuard hold(d);
          double w = npSeconds(a, Clock::now());
          if (w > wait.load()) wait = w;
          if (w > 0.005) slow++;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
      }
    });
    st.ResumeTiming();
    auto t0 = Clock::now();
    npQuiet([&] { npLoadCSVRun(s); });
    auto t1 = Clock::now();
    sum += barePass(text);
    auto t2 = Clock::now();
    st.PauseTiming();
    done = true;
    frames.join();
    maxWait = std::max(maxWait, wait.load());
    slowFrames += slow.load();
    load += npSeconds(t0, t1);
    bare += npSeconds(t1, t2);
    st.SetIterationTime(npSeconds(t0, t1));
    if (d->node.root_count < 4 + roots) st.SkipWithError("rows were lost");
    npLoadGroupsFree(d);
    npContextFree(d);
    st.ResumeTiming();
  }
  remove(path.c_str());
  benchmark::DoNotOptimize(sum);
  st.SetBytesProcessed(static_cast<int64_t>(text.size()) * st.iterations());
  st.SetItemsProcessed(static_cast<int64_t>(rows) * st.iterations());
  st.counters["x_bare"] = load / bare;
  st.counters["ns_row"] = load * 1e9 / (static_cast<double>(rows) * st.iterations());
  st.counters["max_lock_wait_ms"] = maxWait * 1e3;
  st.counters["frames_waiting_over_5ms"] = static_cast<double>(slowFrames) / st.iterations();
}

void BM_NodeLoad(benchmark::State& st) {
  int rows = static_cast<int>(st.range(0));
  npLoadBenchRun(st, npBenchText(rows), rows, rows / 10, "node", npBarePass);
}

// A plain table of points as users bring them: x, y, z, a value and a label, every fifth label
// quoted with a comma in it.
const std::string& npPointsText(int rows) {
  static std::map<int, std::string> texts;
  auto it = texts.find(rows);
  if (it != texts.end()) return it->second;
  std::string& t = texts[rows];
  t = "x,y,z,value,label\n";
  char line[160];
  for (int i = 0; i < rows; i++) {
    double a = i * 0.618034, r = 10.0 + (i % 997) * 0.37;
    int n = snprintf(line, sizeof line, i % 5 ? "%.4f,%.4f,%.3f,%.2f,point %d\n" : "%.4f,%.4f,%.3f,%.2f,\"point, %d\"\n",
                     r * std::cos(a), r * std::sin(a), (i % 113) * 0.25, (i % 1000) * 0.1, i);
    t.append(line, static_cast<size_t>(n));
  }
  return t;
}

// The bare pass over a points table: the four numbers of every row with std::from_chars, the label
// stepped over to its line end.
double npPointsBarePass(const std::string& text) {
  const char* p = static_cast<const char*>(memchr(text.data(), '\n', text.size())) + 1;
  const char* end = text.data() + text.size();
  double sum = 0;
  float v[4];
  while (p < end) {
    for (float& f : v) {
      p = std::from_chars(p, end, f).ptr;
      p++;
    }
    p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p))) + 1;
    sum += v[0] + v[3];
  }
  return sum;
}

void BM_PointsLoad(benchmark::State& st) {
  int rows = static_cast<int>(st.range(0));
  npLoadBenchRun(st, npPointsText(rows), rows, rows, "points", npPointsBarePass);
}

}  // namespace

BENCHMARK(BM_NodeWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeRowParse)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_NodeLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PointsLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
