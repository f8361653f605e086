// Fuzzes the command-line flags: any bytes, split at NUL bytes into arguments, walked by the
// command-line reader as the frame loop does on its sixth frame. The files the arguments name are
// those of a sandbox folder (the working directory): "/" and "\" become "_", so no argument reaches
// outside it. Commands ("-c") are read but not run, as before start-up has finished. Nothing may
// crash or hang, and every load the flags start must end.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "common/npquiet.h"
#include "common/npscene.h"
#include "console/npcmdline.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "node/npnode.h"
#include "node/npnodeops.h"

namespace {

void npFuzzWrite(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// The sandbox: a node table, a tag table and a dataset csv folder, with the working directory there.
std::string npFuzzSandbox() {
  char dir[] = "/tmp/tavu-fuzz-cmdline-XXXXXX";
  if (!mkdtemp(dir)) abort();
  std::string base = dir;
  std::string row = "10,5,10,0,0,1,0,0,0,0,0,0,0,19,30,30,30,0,0,0,255,0,0,1,0,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                    "0,0,0,0,0,16,1,0,0.1,0,50,101,101,255,0,0,0,0,5,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,"
                    "12,6,0,65536032,0,0,7,420\n";
  std::string nodes = "np_node_id,type,np_data_id,selected,parent_id,branch_level,child_id,np_tag_id\n" + row;
  std::string tags = "np_tag_id,record_id,table_id,title,description\n1,7,0,seven,\n";
  npFuzzWrite(base + "/n.csv", nodes);
  npFuzzWrite(base + "/t.csv", tags);
  if (mkdir((base + "/csv").c_str(), 0755) != 0) abort();
  npFuzzWrite(base + "/csv/setnode.csv", nodes);
  npFuzzWrite(base + "/csv/settag.csv", tags);
  if (chdir(base.c_str()) != 0) abort();
  static std::string removed_at_exit = base;
  atexit([] { std::filesystem::remove_all(removed_at_exit); });
  return base + "/";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 4096) return 0;
  static NPquietStdout quiet;
  static NPdata* data = [] {
    NPdata* d = npQuietContext();
    std::string cwd = npFuzzSandbox();
    snprintf(d->file.cwd, sizeof d->file.cwd, "%s", cwd.c_str());
    return d;
  }();
  std::vector<std::string> args{"tavu"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 64; i++) {
    char c = static_cast<char>(bytes[i]);
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += (c == '/' || c == '\\') ? '_' : c;
    }
  }
  if (!current.empty() && args.size() < 64) args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  npCommandLine(static_cast<int>(args.size()), argv.data(), data);
  if (npLoadWait(30.0, data) != 0) __builtin_trap();  // a load that never ends
  // Keep the scene small between inputs.
  npTestClearScene(data);
  return 0;
}
