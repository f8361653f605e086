// Shared fixture of the data file tests: a full context, log capture, files in a scratch folder,
// loading them through the real loading thread, and the node table text of a scene.
#pragma once
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "common/npfixture.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "data/npnodecsv.h"
#include "data/nppaths.h"
#include "data/nptagtable.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nptagrec.h"
#include "types/npmap.h"
#include "types/nptypes.h"

// Splits text into lines and each line into its comma-separated columns.
inline std::vector<std::vector<std::string>> npRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cols;
    std::stringstream c(line);
    std::string col;
    while (std::getline(c, col, ',')) cols.push_back(col);
    rows.push_back(cols);
  }
  return rows;
}

// While it lives, a thread of its own runs fn() under the scene lock again and again, as the frame
// loop draws while tables load. Stop() ends it and returns the sum of what fn returned.
class NPgraphWalker {
 public:
  template <class F>
  NPgraphWalker(NPdata* d, F fn)
      : thread_([this, d, fn] {
          while (!done_.load()) {
            long n = 0;
            {
              NPsceneGuard hold(d);
              n = fn();
            }
            visits_ += n;
          }
        }) {}
  ~NPgraphWalker() { Stop(); }
  long Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return visits_.load();
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<long> visits_{0};
  std::thread thread_;
};

class DataTest : public NPcontextTest {
 protected:
  std::string dir;
  void SetUp() override {
    NPcontextTest::SetUp();
    dir = npTestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    npLoadWait(60.0, d);
    npLoadGroupsFree(d);
    NPcontextTest::TearDown();
  }

  std::string File(const std::string& name, const std::string& text) { return npWriteFile(dir + "/" + name, text); }
  // Opens the files through npLoadFile and waits for their loading threads; returns the log.
  std::string Load(const std::vector<std::string>& paths) {
    return Log([&] {
      for (const std::string& p : paths) EXPECT_EQ(npLoadFile(p.c_str(), d), 0) << p;
      EXPECT_EQ(npLoadWait(60.0, d), 0);
    });
  }
  std::string Load(const std::string& path) { return Load(std::vector<std::string>{path}); }
  // A new context in place of the test's one (nothing of the earlier loads left waiting).
  void FreshContext() {
    npLoadGroupsFree(d);
    npTestContextFree(d);
    d = npTestContext();
  }
  // Reads the files one after the other on this thread, as their loading threads would, in blocks of
  // block bytes (0: the loader's own block size), each parsed on up to threads threads (0: as many
  // as the loader uses); returns the log.
  std::string LoadInBlocks(const std::vector<std::string>& paths, size_t block, int threads = 0) {
    return Log([&] {
      for (const std::string& path : paths) {
        NPloadState* s = npLoadStateNew(path.c_str(), d);
        ASSERT_NE(s, nullptr);
        s->file = fopen(path.c_str(), "rb");
        s->block_size = block;
        s->parse_threads = threads;
        npLoadCSVRun(s);
      }
    });
  }

  NPnode* Glyph(NPnode* parent) {
    NPsceneGuard hold(d);
    return npNodeNew(kNPnodeGlyph, parent, d);
  }
  // The nodes whose record_id is r.
  std::vector<NPnode*> ByRecord(int64_t r) {
    std::vector<NPnode*> out;
    for (int i = 0; i <= d->node.max_id; i++)
      if (d->node.id[i] && d->node.id[i]->record_id == r) out.push_back(d->node.id[i]);
    return out;
  }
  std::string Header() {
    char h[kNPnodeHeaderMax];
    npNodeCSVHeader(h, d);
    return h;
  }
  // One row in the writer's format: a default glyph with the given ids, then the overrides
  // {column number (1-based), text}.
  std::string Row(int id, int type, int parent, int64_t record, std::vector<std::pair<int, std::string>> set = {}) {
    NPnode n{};
    npNodeDefaults(&n);
    n.type = type;
    n.np_topo_id = 5;
    n.np_geometry_id = 16;
    char buf[kNPnodeRowMax];
    npNodeCSVRow(buf, &n, true, d);
    auto cols = npRows(buf)[0];
    cols[0] = std::to_string(id);
    cols[2] = std::to_string(id);
    cols[4] = std::to_string(parent);
    cols[92] = std::to_string(record);
    for (auto& [k, v] : set) cols[k - 1] = v;
    std::string line;
    for (size_t i = 0; i < cols.size(); i++) line += (i ? "," : "") + cols[i];
    return line + "\n";
  }
};

// DataTest with the map tables built and the program's folder at app (dir/app/, with its usr/csv);
// the working directory is WorkDir(), the program's folder unless a fixture says otherwise.
class DataAppTest : public DataTest {
 protected:
  std::string app;
  virtual std::string WorkDir() { return app; }
  void SetUp() override {
    DataTest::SetUp();
    app = dir + "/app/";
    std::filesystem::create_directories(app + "usr/csv");
    Log([&] {
      npMapInit(d);
      npInitPathsAt(app.c_str(), WorkDir().c_str(), d);
    });
  }
  void TearDown() override {
    npMapFree(d);
    DataTest::TearDown();
  }
};
