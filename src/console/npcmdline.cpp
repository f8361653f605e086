// Command-line flags.
#include "console/npcmdline.h"
#include <sys/stat.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include "core/npdata.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "data/nppreset.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "media/npshot.h"
#include "render/npframe.h"
#include "table/nptable.h"
#include "table/nptablemap.h"
#include "table/nptreescene.h"
#include "types/npparse.h"

namespace {

enum NPflag {
  kFlagNone, kFlagFile, kFlagDataset, kFlagCommand, kFlagNative, kFlagInfo, kFlagShot, kFlagFullDetail,
  kFlagMapX, kFlagMapY, kFlagMapZ, kFlagMapColor, kFlagMapSize, kFlagMapLabel,  // in NPmapRole order
  kFlagTree,
  kFlagFrameBudget
};

// Flags of more than one letter, matched whole, with what -h says of them (the same words as the
// user's guide): the arguments they take and what they do.
struct NPlongFlag {
  const char* name;
  NPflag flag;
  const char* args;
  const char* help;
};
constexpr NPlongFlag kNPlongFlags[] = {
    {"--shot", kFlagShot, "FILE",
     "write one picture when everything has loaded and quit (.jpg, .jpeg, .png, .tif, .tiff); exit code 0 "
     "written, 1 wrong command line, 2 a load failed, 3 the picture could not be written"},
    {"--full-detail", kFlagFullDetail, "", "draw every glyph as its full shape, however small (no dots, nothing left out)"},
    {"--frame-budget", kFlagFrameBudget, "MS",
     "how long a frame may take while the camera moves before a lighter scene is drawn (default 50; 0 always "
     "draws the full scene)"},
    {"--tree", kFlagTree, "COL1,COL2",
     "group the rows of the table opened before it (or, given first, of the next one) into trees by those columns"},
    // The column a plain table maps to a role: "--color speed", "--x income:log".
    {"--x", kFlagMapX, "COL", "a plain table's column for the x axis, scaled to the grid on its own; COL:log for a log axis"},
    {"--y", kFlagMapY, "COL", "the same for the y axis"},
    {"--z", kFlagMapZ, "COL", "the same for the z axis"},
    {"--color", kFlagMapColor, "COL", "a plain table's column for the colour, with a legend; COL:log for a log scale"},
    {"--colour", kFlagMapColor, "COL", "the same as --color"},
    {"--size", kFlagMapSize, "COL", "a plain table's column for the size (by area)"},
    {"--label", kFlagMapLabel, "COL", "a plain table's column for the labels"},
};

// The one-letter flags for -h, in the guide's words.
struct NPshortFlagHelp {
  const char* usage;
  const char* help;
};
constexpr NPshortFlagHelp kNPshortFlags[] = {
    {"-f FILE", "open one file: any tavu table, a CSV of points, an image or a 3D model"},
    {"-d \"FOLDER/FILTER\" [KIND]",
     "open the tables in FOLDER's csv folder that match FILTER (*.* for all); KIND is usually 0"},
    {"-c NUMBER ...", "run commands by their numbers, in order, once the loads before them have finished"},
    {"-n A B C D E", "accepted for old launchers, does nothing"},
    {"-h, -v", "the help text, the version"},
};

bool npFlagIsMap(NPflag f) { return f >= kFlagMapX && f <= kFlagMapLabel; }

// Whole names are tried first, then prefixes, so text after the matched letters is ignored:
// "-file" counts as "-f". A null argument or an unmatched one gives kFlagNone.
NPflag npFlagOf(const char* a) {
  if (!a) return kFlagNone;
  for (const NPlongFlag& f : kNPlongFlags)
    if (!strcmp(a, f.name)) return f.flag;
  // "--help" has a dash as its second character and would fail the "-h" test below, so the
  // double-dash forms need their own three-character prefixes.
  if (!strncmp(a, "--h", 3) || !strncmp(a, "--v", 3)) return kFlagInfo;
  if (!strncmp(a, "-f", 2)) return kFlagFile;
  if (!strncmp(a, "-d", 2)) return kFlagDataset;
  if (!strncmp(a, "-c", 2)) return kFlagCommand;
  if (!strncmp(a, "-n", 2)) return kFlagNative;
  if (!strncmp(a, "-h", 2) || !strncmp(a, "-v", 2)) return kFlagInfo;
  return kFlagNone;
}

// Parameter lists end at the first argument this accepts. A negative number therefore ends a list
// too: in "-c 12 -3" only 12 is a command, and -3 is then examined as a flag.
bool npIsFlagLike(const char* a) { return a && a[0] == '-'; }

// The argument after i when there is one that is not a flag: a flag is never taken as a parameter.
const char* npParamAfter(int i, int argc, char** argv) {
  return i + 1 < argc && !npIsFlagLike(argv[i + 1]) ? argv[i + 1] : nullptr;
}

// A command-line mistake: posted by the caller; a run with --shot then ends without a picture.
void npMistake(NPdata* d) { d->run.args_mistake = true; }

// "-c" parameter text: a whole command number that names a command, else 0 after posting why.
int npCommandOfText(const char* text) {
  const char* p = text;
  while (*p >= '0' && *p <= '9') p++;
  if (p == text || *p || p - text > 9) {
    npPostErrText(6101, "not a command number:", text);
    return 0;
  }
  int command = npTextToInt(text);
  if (!npCommandName(command)) {
    npPostErrText(6102, "no such command:", text);
    return 0;
  }
  return command;
}

// csv_loads is a plain int, so while threads share it every concurrent access must go through
// atomic_ref, as here.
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
  // Must come before the join below, which builds the csv path from d->file.dataset_dir and not
  // from folder.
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
  // The filter is taken from the original path because folder has already lost it. A result of 0
  // counts as a failed load.
  if (npLoadDirTree(kind, d, csv, filter) == 0) {
    char what[2 * kNPmaxPath + 2];
    snprintf(what, sizeof what, "%s%s", csv, filter[0] ? filter : "*.*");
    npPostErrText(5196, "no file matches:", what);
    npLoadFailed(d);
  }
}

// "--tree COLS": groups the table loaded before it, or the next one when none is loaded yet. A
// table the load has already grouped so (see npFlagTreeAhead) is left as it is.
void npFlagTree(const char* columns, NPdata* d) {
  NPtable* t = nullptr;
  char now[512] = "";
  {
    NPsceneGuard hold(d);
    t = npTableActive(d);
    if (!t) snprintf(d->table.tree_request, sizeof d->table.tree_request, "%s", columns);
    npTreeColumns(t, now, sizeof now);
  }
  if (t && strcasecmp(now, columns) != 0) npTreeSet(t, columns, d);
}

// A "--tree" after "-f FILE" (before the next file) is handed to that file's load as it starts, so
// that a table without coordinate columns is read for grouping rather than refused.
void npFlagTreeAhead(int argc, char** argv, int i, NPdata* d) {
  for (int k = i + 1; k < argc; k++) {
    NPflag f = npFlagOf(argv[k]);
    if (f == kFlagFile || f == kFlagDataset) return;
    if (f == kFlagTree && k + 1 < argc) {
      NPsceneGuard hold(d);
      snprintf(d->table.tree_request, sizeof d->table.tree_request, "%s", argv[k + 1]);
      return;
    }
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
    // Commands and a grouping act on what the loads before them brought.
    if ((flag == kFlagCommand || flag == kFlagTree) && npLoadsRunning(d)) {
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
      npMistake(d);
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
        if (n < 5) {
          npPostErr(5189, "flag '-n' expects 5 params");
          npMistake(d);
        }
        break;
      }
      case kFlagCommand: {
        if (!npParamAfter(i, argc, argv)) {
          npPostErr(5190, "flag '-c' missing params");
          npMistake(d);
          break;
        }
        // The loads waited for may have ended after this frame applied their view requests: a
        // command (a save, say) acts on the framed view.
        npFrameViewPending(d);
        while (npParamAfter(i, argc, argv)) {
          int command = npCommandOfText(argv[++i]);
          if (command) npCommandDispatch(command, d);
          else npMistake(d);
        }
        break;
      }
      case kFlagFile: {
        if (!npParamAfter(i, argc, argv)) {
          npPostErr(5191, "flag '-f' missing filename");
          npMistake(d);
          break;
        }
        npFlagTreeAhead(argc, argv, i + 1, d);
        npFlagFile(argv[++i], d);
        break;
      }
      case kFlagDataset: {
        if (!npParamAfter(i, argc, argv)) {
          npPostErr(6100, "flag '-d' missing path");
          npMistake(d);
          break;
        }
        const char* path = argv[++i];
        int kind = 0;
        if (npParamAfter(i, argc, argv)) kind = npTextToInt(argv[++i]);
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
      case kFlagTree: {
        if (i + 1 >= argc) {
          npPostErr(7410, "flag '--tree' missing columns");
          break;
        }
        npFlagTree(argv[++i], d);
        break;
      }
      case kFlagMapX: case kFlagMapY: case kFlagMapZ: case kFlagMapColor: case kFlagMapSize: case kFlagMapLabel:
        if (i + 1 < argc) i++;   // read at start-up (npCommandLineEarly), before any table loads
        break;
      case kFlagFrameBudget:        // applied (or refused) at start-up; its value is skipped here
        if (npParamAfter(i, argc, argv)) i++;
        break;
      default: break;
    }
    run.arg_next = i + 1;
  }
  run.args_done = true;
  if (run.args_mistake && npShotCancel(d)) npPostErr(6103, "command line mistake, no shot written");
  return true;
}

}  // namespace

std::string npCommandLineHelp() {
  std::string out;
  auto row = [&out](const std::string& usage, const char* help) {
    out += "  " + usage;
    out += usage.size() < 28 ? std::string(28 - usage.size(), ' ') : std::string("  ");
    out += help;
    out += '\n';
  };
  for (const NPshortFlagHelp& f : kNPshortFlags) row(f.usage, f.help);
  for (const NPlongFlag& f : kNPlongFlags) row(f.args[0] ? std::string(f.name) + " " + f.args : f.name, f.help);
  return out;
}

bool npCommandLineFolder(const char* path, const char* cwd, char* out) {
  const char* filter = npFileNameFromPath(path);
  // An absolute path names its folder itself; anything else is relative to the working directory.
  const char* base = path[0] == '/' ? "" : cwd;
  if (!npPathJoin(out, kNPmaxPath + 1, base, path, nullptr, 5192)) return false;
  // With a filter, out still ends in it and is cut back to its parent. Without one the path is
  // already the folder, and cutting would drop a level.
  if (filter[0] && npPathParent(out) != 0) return false;
  return true;
}

void npCommandLineEarly(int argc, char** argv, NPdata* data) {
  NPdata* d = npData(data);
  if (!argv) return;
  for (int i = 1; i < argc; i++) {
    NPflag f = npFlagOf(argv[i]);
    if (f == kFlagFullDetail) d->win.detail.full_detail = true;
    if (f == kFlagFrameBudget) {
      // Milliseconds a frame may take while the view changes; 0 never reduces the scene.
      const char* v = npParamAfter(i, argc, argv);
      char* end = nullptr;
      double ms = v ? strtod(v, &end) : -1.0;
      if (!v || end == v || *end != '\0' || !(ms >= 0.0 && ms <= kNPframeBudgetMaxMs)) {
        npPostErrText(7100, "frame budget is not a number of milliseconds (0 to 10000):", v ? v : "(none)");
        continue;
      }
      d->win.keep.budget = ms / 1000.0;
      continue;
    }
    if (!npFlagIsMap(f)) continue;
    int role = f - kFlagMapX;
    if (i + 1 >= argc) {
      npPostMsgF(kNPmsgErr, d, "err %d - flag '%s' missing a column name", 6950, argv[i]);
      continue;
    }
    if (!npMapRequestParse(argv[++i], &d->table.request[role])) {
      d->table.request[role] = NPmapRequest{};
      npPostMsgF(kNPmsgErr, d, "err %d - flag '%s': \"%.60s\" is not COLUMN or COLUMN:log", 6951, argv[i - 1], argv[i]);
    }
  }
}

void npCommandLine(int argc, char** argv, NPdata* data) {
  NPdata* d = npData(data);
  d->run.arg_next = 1;
  d->run.args_done = false;
  d->run.args_mistake = false;
  npCommandLineRun(argc, argv, d, true);
}

// Resets nothing: arg_next and args_done carry the progress between calls, and once done it
// returns true at once.
bool npCommandLineStep(NPdata* data) {
  NPdata* d = npData(data);
  return npCommandLineRun(d->run.argc, d->run.argv, d, false);
}
