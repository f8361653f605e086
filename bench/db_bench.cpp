// Database speed through the real server (TAVU_DB_PORT, TAVU_DB_USER, TAVU_DB_PASSWORD; the test
// command's private server, or any server the variables name): saving a scene of tagged glyphs as a
// database and loading it into an empty scene, each beside the mariadb client moving the same rows
// in the same run (LOAD DATA of the node rows into a table of the same columns; a SELECT of them
// into /dev/null). Counters: rows_s (node rows per second), x_client (time over the client's).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/nptagtable.h"
#include "db/npdb.h"
#include "db/npdbsql.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "types/nptypes.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string npEnv(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

double npSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Runs the mariadb client with the arguments against the server; false when it fails.
bool npClient(const std::string& args) {
  setenv("MYSQL_PWD", npEnv("TAVU_DB_PASSWORD").c_str(), 1);  // the client reads it, no command line shows it
  std::string cmd = "mariadb --no-defaults -h127.0.0.1 -P" +
                    npEnv("TAVU_DB_PORT") + " -u" + npEnv("TAVU_DB_USER") + " " + args + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

NPdata* npConnected() {
  NPdata* d = npQuietContext();
  NPdbHostSettings& s = d->map.db_host;
  snprintf(s.host_ip, sizeof s.host_ip, "127.0.0.1:%s", npEnv("TAVU_DB_PORT").c_str());
  snprintf(s.user, sizeof s.user, "%s", npEnv("TAVU_DB_USER").c_str());
  snprintf(s.password, sizeof s.password, "%s", npEnv("TAVU_DB_PASSWORD").c_str());
  npQuiet([&] {
    npdbApplySettings(d);
    npdbConnectHost(d->db.hosts[1], d);
  });
  return d;
}

// n tagged glyphs in trees of 10 on the main grid.
void npFill(NPdata* d, int n) {
  NPsceneGuard hold(d);
  NPnode* root = nullptr;
  for (int i = 0; i < n; i++) {
    NPnode* g = npNodeNew(kNPnodeGlyph, i % 10 == 0 ? d->node.grid : root, d);
    if (!g) break;
    if (i % 10 == 0) root = g;
    g->record_id = i + 1;
    g->translate = {0.5f * i, 1.25f, -3.0f};
    char title[64];
    int len = snprintf(title, sizeof title, "node %d \"quoted\" title", i);
    npNodeSetTagTitle(g, title, static_cast<size_t>(len), d);
  }
}

const std::string kSaved = "tavubench_" + std::to_string(getpid());
const std::string kClient = "tavubench_client_" + std::to_string(getpid());

bool npReady(benchmark::State& state) {
  if (!npEnv("TAVU_DB_PORT").empty()) return true;
  state.SkipWithError("no database server: set TAVU_DB_PORT, TAVU_DB_USER and TAVU_DB_PASSWORD");
  return false;
}

void BM_DbSave(benchmark::State& state) {
  if (!npReady(state)) return;
  int n = static_cast<int>(state.range(0));
  NPdata* d = npConnected();
  npFill(d, n);
  std::vector<std::string> rows;
  NPdbItem scratch{};
  npdbNodeRows(&scratch, &rows, d);
  free(scratch.idMap);
  free(scratch.storedOf);
  std::string file = std::filesystem::temp_directory_path().string() + "/" + kClient + ".csv";
  {
    std::ofstream f(file, std::ios::binary);
    for (const std::string& r : rows) f << r << "\n";
  }
  char* columns = npdbGetFieldsDesc(kNPdbRecordNode, d);
  double ours = 0, client = 0;
  for (auto _ : state) {
    npClient("-e \"DROP DATABASE IF EXISTS " + kSaved + "\"");
    npQuiet([&] { npdbRefreshDatabaseList(&d->db); });
    auto t0 = Clock::now();
    NPdbItem* item = nullptr;
    npQuiet([&] { item = npdbSaveAs(d->db.hosts[1], kSaved.c_str(), d); });
    ours = npSince(t0);
    if (!item) state.SkipWithError("save failed");
    npClient("-e \"DROP DATABASE IF EXISTS " + kClient + "; CREATE DATABASE " + kClient + "; CREATE TABLE " +
             kClient + ".node_tbl(" + columns + ")\"");
    auto t1 = Clock::now();
    if (!npClient("--local-infile=1 -e \"LOAD DATA LOCAL INFILE '" + file + "' INTO TABLE " + kClient +
                  ".node_tbl FIELDS TERMINATED BY ','\""))
      state.SkipWithError("LOAD DATA failed");
    client = npSince(t1);
  }
  free(columns);
  std::filesystem::remove(file);
  npClient("-e \"DROP DATABASE IF EXISTS " + kClient + "\"");
  state.counters["rows_s"] = rows.size() / ours;
  state.counters["client_rows_s"] = rows.size() / client;
  state.counters["x_client"] = ours / client;
  npContextFree(d);
}

void BM_DbLoad(benchmark::State& state) {
  if (!npReady(state)) return;
  int n = static_cast<int>(state.range(0));
  {
    NPdata* d = npConnected();
    npFill(d, n);
    npClient("-e \"DROP DATABASE IF EXISTS " + kSaved + "\"");
    NPdbItem* item = nullptr;
    npQuiet([&] { item = npdbSaveAs(d->db.hosts[1], kSaved.c_str(), d); });
    npContextFree(d);
    if (!item) {
      state.SkipWithError("save failed");
      return;
    }
  }
  double ours = 0, client = 0;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NPdata* d = npConnected();
    npQuiet([&] { npdbRefreshDatabaseList(&d->db); });
    NPdbItem* item = npdbGetByName(kSaved.c_str(), d);
    state.ResumeTiming();
    auto t0 = Clock::now();
    int code = -1;
    npQuiet([&] {
      if (item && npdbUse(item, d) == 0) code = npdbLoadMenuItem(item->id, d);
    });
    ours = npSince(t0);
    state.PauseTiming();
    if (code) state.SkipWithError("load failed");
    rows = d->node.max_id;
    npContextFree(d);
    auto t1 = Clock::now();
    npClient("-e \"SELECT * FROM " + kSaved + ".node_tbl; SELECT * FROM " + kSaved + ".tag_tbl\"");
    client = npSince(t1);
    state.ResumeTiming();
  }
  npClient("-e \"DROP DATABASE IF EXISTS " + kSaved + "\"");
  state.counters["rows_s"] = n / ours;
  state.counters["client_rows_s"] = n / client;
  state.counters["x_client"] = ours / client;
  state.counters["nodes"] = rows;
}

}  // namespace

BENCHMARK(BM_DbSave)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DbLoad)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
