// Command-line flags.
#include "console/npcmdline.h"
#include <sys/stat.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "data/nppreset.h"
#include "interact/npcommand.h"
#include "media/npshot.h"
#include "types/npparse.h"

namespace {

enum NPflag {
  kFlagNone, kFlagFile, kFlagDataset, kFlagCommand, kFlagNative, kFlagInfo, kFlagShot, kFlagFullDetail,
  kFlagFrameBudget
};

// Flags of more than one letter, matched whole.
struct NPlongFlag {
  const char* name;
  NPflag flag;
};
constexpr NPlongFlag kNPlongFlags[] = {
    {"--shot", kFlagShot},
    {"--full-detail", kFlagFullDetail},
    {"--frame-budget", kFlagFrameBudget},
};

NPflag npFlagOf(const char* a) {
  if (!a) return kFlagNone;
  for (const NPlongFlag& f : kNPlongFlags)
    if (!strcmp(a, f.name)) return f.flag;
  if (!strncmp(a, "--h", 3) || !strncmp(a, "--v", 3)) return kFlagInfo;
  if (!strncmp(a, "-f", 2)) return kFlagFile;
  if (!strncmp(a, "-d", 2)) return kFlagDataset;
  if (!strncmp(a, "-c", 2)) return kFlagCommand;
  if (!strncmp(a, "-n", 2)) return kFlagNative;
  if (!strncmp(a, "-h", 2) || !strncmp(a, "-v", 2)) return kFlagInfo;
  return kFlagNone;
}

bool npIsFlagLike(const char* a) { return a && a[0] == '-'; }

bool npLoadsRunning(NPdata* d) { return std::atomic_ref<int>(d->file.csv_loads).load() > 0; }

void npLoadFailed(NPdata* d) { std::atomic_ref<int>(d->file.failed_loads).fetch_add(1); }

bool npIsFolder(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// "-f": the file through the dataset file loader; a missing file is reported here.
void npFlagFile(const char* path, NPdata* d) {
  int r = npLoadFile(path, d);
  if (r == 1) {
    npPostErrText(5194, "file not found:", path);
    npLoadFailed(d);
  }
}

// "-d": every file of the folder's csv folder that matches the filter.
void npFlagDataset(const char* path, int kind, NPdata* d) {
  char folder[kNPmaxPath + 1];
  if (!npCommandLineFolder(path, d->file.cwd, folder)) {
    npLoadFailed(d);
    return;
  }
  if (npSetDatasetDir(folder, d) != 0) {
    npLoadFailed(d);
    return;
  }
  char csv[kNPmaxPath + 1];
  if (!npPathJoin(csv, sizeof csv, d->file.dataset_dir, "csv/", nullptr, 5193)) {
    npLoadFailed(d);
    return;
  }
  npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Load dataset: ", csv);
  if (!npIsFolder(csv)) {
    npPostErrText(5195, "folder not found:", csv);
    npLoadFailed(d);
    return;
  }
  const char* filter = npFileNameFromPath(path);
  if (npLoadDirTree(kind, d, csv, filter) == 0) {
    char what[2 * kNPmaxPath + 2];
    snprintf(what, sizeof what, "%s%s", csv, filter[0] ? filter : "*.*");
    npPostErrText(5196, "no file matches:", what);
    npLoadFailed(d);
  }
}

// Acts on the arguments from run.arg_next on. A "-c" waits until the loads before it (and their tag
// matches) have ended or failed: with `block` the calling thread sleeps meanwhile; without, the call
// returns false and a later call goes on from there. Returns true once every argument is done.
bool npCommandLineRun(int argc, char** argv, NPdata* d, bool block) {
  NPrunData& run = d->run;
  if (run.args_done) return true;
  if (!argv) {
    run.args_done = true;
    return true;
  }
  if (run.arg_next < 1) run.arg_next = 1;
  while (run.arg_next < argc) {
    int i = run.arg_next;
    const char* a = argv[i];
    NPflag flag = npFlagOf(a);
    if (flag == kFlagCommand && npLoadsRunning(d)) {
      if (block) {
        if (npLoadWait(kNPcommandLineWait, d) != 0) npPostErr(5199, "loads still running, the commands go on");
      } else {
        double now = npGetTime();
        if (run.args_wait_since == 0.0) run.args_wait_since = now;
        if (now - run.args_wait_since < kNPcommandLineWait) return false;
        npPostErr(5199, "loads still running, the commands go on");
      }
    }
    run.args_wait_since = 0.0;
    if (flag == kFlagNone) {
      npPostErr(5188, "unknown flag");
      run.arg_next = i + 1;
      continue;
    }
    npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "command line flag: ", a);
    switch (flag) {
      case kFlagNative: {
        int n = 0;
        while (i + 1 < argc && !npIsFlagLike(argv[i + 1])) {
          i++;
          n++;
        }
        if (n < 5) npPostErr(5189, "flag '-n' expects 5 params");
        break;
      }
      case kFlagCommand: {
        if (i + 1 >= argc) {
          npPostErr(5190, "flag '-c' missing params");
          break;
        }
        while (i + 1 < argc && !npIsFlagLike(argv[i + 1])) npCommandDispatch(npTextToInt(argv[++i]), d);
        break;
      }
      case kFlagFile: {
        if (i + 1 >= argc) {
          npPostErr(5191, "flag '-f' missing filename");
          break;
        }
        npFlagFile(argv[++i], d);
        break;
      }
      case kFlagDataset: {
        if (i + 1 >= argc) break;
        const char* path = argv[++i];
        int kind = 0;
        if (i + 1 < argc && !npIsFlagLike(argv[i + 1])) kind = npTextToInt(argv[++i]);
        npFlagDataset(path, kind, d);
        break;
      }
      case kFlagShot: {
        if (i + 1 >= argc) {
          npPostErr(5197, "flag '--shot' missing filename");
          d->run.exit_code = kNPexitShotUsage;
          d->win.quit_requested = true;
          break;
        }
        npShotRequest(argv[++i], d);
        break;
      }
      case kFlagFullDetail: break;  // applied at start-up (npCommandLineEarly)
      case kFlagFrameBudget:        // applied (or refused) at start-up; its value is skipped here
        if (i + 1 < argc && !npIsFlagLike(argv[i + 1])) i++;
        break;
      default: break;
    }
    run.arg_next = i + 1;
  }
  run.args_done = true;
  return true;
}

}  // namespace

bool npCommandLineFolder(const char* path, const char* cwd, char* out) {
  const char* filter = npFileNameFromPath(path);
  // An absolute path names its folder itself; anything else is relative to the working directory.
  const char* base = path[0] == '/' ? "" : cwd;
  if (!npPathJoin(out, kNPmaxPath + 1, base, path, nullptr, 5192)) return false;
  if (filter[0] && npPathParent(out) != 0) return false;
  return true;
}

void npCommandLineEarly(int argc, char** argv, NPdata* data) {
  NPdata* d = npData(data);
  if (!argv) return;
  for (int i = 1; i < argc; i++) {
    NPflag flag = npFlagOf(argv[i]);
    if (flag == kFlagFullDetail) d->win.detail.full_detail = true;
    if (flag != kFlagFrameBudget) continue;
    // Milliseconds a frame may take while the view changes; 0 never reduces the scene.
    const char* v = i + 1 < argc && !npIsFlagLike(argv[i + 1]) ? argv[i + 1] : nullptr;
    char* end = nullptr;
    double ms = v ? strtod(v, &end) : -1.0;
    if (!v || end == v || *end != '\0' || !(ms >= 0.0 && ms <= kNPframeBudgetMaxMs)) {
      npPostErrText(7100, "frame budget is not a number of milliseconds (0 to 10000):", v ? v : "(none)");
      continue;
    }
    d->win.keep.budget = ms / 1000.0;
  }
}

void npCommandLine(int argc, char** argv, NPdata* data) {
  NPdata* d = npData(data);
  d->run.arg_next = 1;
  d->run.args_done = false;
  npCommandLineRun(argc, argv, d, true);
}

bool npCommandLineStep(NPdata* data) {
  NPdata* d = npData(data);
  return npCommandLineRun(d->run.argc, d->run.argv, d, false);
}
