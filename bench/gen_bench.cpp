// Generators: reading 10 pages of 200 issues beside a bare jansson parse of the same pages (ratio),
// building their 2,000 glyph trees, and the directory walk of 10,000 files in 100 folders beside a bare
// readdir/lstat walk of the same tree (ratio).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>
#include <jansson.h>
#include <sys/stat.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/nptagtable.h"
#include "gen/npfileviz.h"
#include "gen/npgitviz.h"
#include "node/npnode.h"
#include "node/npnodeops.h"

namespace {

namespace fs = std::filesystem;

// One context is built on the first call and kept for the whole process. BM_IssueRead,
// BM_IssueTrees and BM_FileVizWalk all work on it, so each has to clear what it needs or take down
// what it built before the next one runs.
NPdata* Data() {
  static NPdata* d = [] {
    NPdata* c = npQuietContext();
    npGitvizInit(c);
    return c;
  }();
  return d;
}

// Ten pages of 200 issues shaped as the service writes them (about 1.5 KB each).
const std::vector<std::string>& Pages() {
  static std::vector<std::string> pages = [] {
    std::vector<std::string> out;
    for (int p = 0; p < 10; p++) {
      std::string t = "[";
      for (int i = 0; i < 200; i++) {
        // Numbers run on across pages, from 1 to 2000: page 3, index 5 gives 3 * 200 + 5 + 1 =
        // 606.
        int n = p * 200 + i + 1;
        std::string user = "{\"login\": \"user" + std::to_string(n % 150) +
                           "\", \"id\": 1234567, \"avatar_url\": \"https://avatars.example/u/1?v=4\", "
                           "\"gravatar_id\": \"\", \"url\": \"https://api.example/users/x\", \"html_url\": "
                           "\"https://example/x\", \"type\": \"User\", \"site_admin\": false}";
        // The comma goes before each issue but the first, which keeps the array valid JSON. State
        // and closed_at follow the same n % 3 test so that they agree: 606 is closed and has a
        // closing time, 607 is open with null. Odd numbers repeat the user object as assignee,
        // even ones have null.
        t += std::string(i ? ",\n" : "\n") + "{\"url\": \"https://api.example/repos/o/n/issues/" + std::to_string(n) +
             "\", \"repository_url\": \"https://api.example/repos/o/n\", \"labels_url\": \"l\", \"comments_url\": "
             "\"c\", \"events_url\": \"e\", \"html_url\": \"https://example/o/n/issues/" + std::to_string(n) +
             "\", \"id\": 3000000001, \"node_id\": \"I_kwDOAbc\", \"number\": " + std::to_string(n) +
             ", \"title\": \"Issue number " + std::to_string(n) + " about something\", \"user\": " + user +
             ", \"labels\": [{\"id\": 1, \"url\": \"u\", \"name\": \"bug\", \"color\": \"fc2929\"}], \"state\": \"" +
             (n % 3 ? "open" : "closed") + "\", \"locked\": false, \"assignee\": " + (n % 2 ? user : "null") +
             ", \"assignees\": [], \"milestone\": null, \"comments\": 3, \"created_at\": \"2020-01-31T12:00:00Z\", "
             "\"updated_at\": \"2020-02-01T00:00:00Z\", \"closed_at\": " +
             (n % 3 ? "null" : "\"2020-03-01T00:00:00Z\"") +
             ", \"author_association\": \"NONE\", \"body\": \"" + std::string(600, 'b') + "\"}";
      }
      out.push_back(t + "\n]\n");
    }
    return out;
  }();
  return pages;
}

// Average time of one bare parse of the ten pages, left here for BM_IssueRead to divide by. It
// stays 0 if the bare benchmark is filtered out. The library may call a benchmark function several
// times while it settles the iteration count; the last call's value stands.
double gBareReadMs = 0;

void BM_BareJsonParse(benchmark::State& state) {
  double t0 = npGetTime();
  for (auto _ : state) {
    for (const std::string& p : Pages()) {
      json_error_t e;
      json_t* root = json_loadb(p.data(), p.size(), 0, &e);
      benchmark::DoNotOptimize(root);
      // Releasing the root frees the whole parsed tree, so the bare time covers both parse and
      // release.
      json_decref(root);
    }
  }
  gBareReadMs = (npGetTime() - t0) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["ms"] = gBareReadMs;
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IssueRead(benchmark::State& state) {
  NPdata* d = Data();
  NPgitviz* s = d->gen.gitviz;
  double t0 = npGetTime();
  for (auto _ : state) {
    NPquietStdout quiet;
    // Clearing is part of the timed work, and makes each iteration read the pages afresh instead
    // of adding to the previous ones.
    npGitvizClearIssues(s);
    for (const std::string& p : Pages()) npGitvizReadPage(p.data(), p.size(), false, d);
  }
  double ms = (npGetTime() - t0) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["issues"] = s->issue_count;
  state.counters["ms"] = ms;
  if (gBareReadMs > 0) state.counters["ratio"] = ms / gBareReadMs;
}
BENCHMARK(BM_IssueRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IssueTrees(benchmark::State& state) {
  NPdata* d = Data();
  NPgitviz* s = d->gen.gitviz;
  {
    // The issues are read once, ahead of the timed loop, so only tree building is measured.
    NPquietStdout quiet;
    npGitvizClearIssues(s);
    for (const std::string& p : Pages()) npGitvizReadPage(p.data(), p.size(), false, d);
  }
  for (auto _ : state) {
    s->tags = npTagTableNew(d);
    {
      NPquietStdout quiet;
      NPsceneGuard hold(d);
      for (int i = 0; i < s->issue_count; i++) npGitvizIssueToNodes(s, i, d);
    }
    // Teardown stays out of the measured time, yet must happen on each iteration or the scene
    // would grow from one to the next.
    state.PauseTiming();
    npTagTableFree(s->tags);
    s->tags = nullptr;
    {
      // Roots are taken from the end of the array until only the first kNPfixedRoots are left. The
      // loop ends only because removing a root lowers root_count.
      NPsceneGuard hold(d);
      while (d->node.root_count > kNPfixedRoots) npNodeRemove(d->node.root[d->node.root_count - 1], d);
    }
    state.ResumeTiming();
  }
  state.counters["trees"] = s->issue_count;
}
BENCHMARK(BM_IssueTrees)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 folders of 100 small files.
const std::string& Tree() {
  static std::string root = [] {
    // The process id keeps simultaneous runs from sharing a tree, and anything left under the same
    // name is removed first so the counts hold.
    std::string r = fs::temp_directory_path().string() + "/tavu-bench-tree-" + std::to_string(getpid());
    fs::remove_all(r);
    for (int f = 0; f < 100; f++) {
      std::string dir = r + "/folder" + std::to_string(f);
      fs::create_directories(dir);
      for (int i = 0; i < 100; i++) std::ofstream(dir + "/file" + std::to_string(i) + (i % 2 ? ".c" : ".txt")) << i;
    }
    return r;
  }();
  return root;
}

// Counts the entries below dir, not dir itself: for the bench tree 100 folders + 100 * 100 files =
// 10,100. A folder that can't be opened adds nothing beyond its own entry.
int BareWalk(const std::string& dir) {
  int n = 0;
  DIR* h = opendir(dir.c_str());
  if (!h) return 0;
  while (dirent* e = readdir(h)) {
    // Following these two names would recurse without end.
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    std::string full = dir + "/" + e->d_name;
    // Zeroed so that a failed lstat leaves a mode that is not a directory: the entry is counted
    // but not entered. As lstat doesn't follow links, a link to a folder is not entered either.
    struct stat st {};
    lstat(full.c_str(), &st);
    n++;
    if (S_ISDIR(st.st_mode)) n += BareWalk(full);
  }
  closedir(h);
  return n;
}

double gBareWalkMs = 0;

void BM_BareDirWalk(benchmark::State& state) {
  // Fetched before the clock starts, so that creating the files is not counted.
  const std::string& root = Tree();
  double t0 = npGetTime();
  int n = 0;
  for (auto _ : state) n = BareWalk(root);
  gBareWalkMs = (npGetTime() - t0) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["entries"] = n;
  state.counters["ms"] = gBareWalkMs;
}
BENCHMARK(BM_BareDirWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileVizWalk(benchmark::State& state) {
  NPdata* d = Data();
  const std::string& root = Tree();
  int made = 0;
  double total = 0;
  for (auto _ : state) {
    // The clock is read around each build and summed, because PauseTiming stops only the library's
    // timer; one start time before the loop would count the node removal too.
    double t0 = npGetTime();
    {
      NPquietStdout quiet;
      made = npFileVizBuild(root.c_str(), d);
    }
    total += npGetTime() - t0;
    state.PauseTiming();
    {
      NPsceneGuard hold(d);
      while (d->node.root_count > kNPfixedRoots) npNodeRemove(d->node.root[d->node.root_count - 1], d);
    }
    state.ResumeTiming();
  }
  double ms = total * 1000.0 / static_cast<double>(state.iterations());
  state.counters["nodes"] = made;
  state.counters["ms"] = ms;
  // Without a bare walk in this run there is nothing to divide by, and the ratio is left out.
  if (gBareWalkMs > 0) state.counters["ratio"] = ms / gBareWalkMs;
}
BENCHMARK(BM_FileVizWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Benchmarks run in the order they were registered, which puts each bare pass ahead of the one
// that reads its time.
BENCHMARK_MAIN();
