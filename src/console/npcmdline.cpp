// Command-line flags.
#include "console/npcmdline.h"
#include <cstdio>
#include <cstring>
#include "core/npdata.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "data/nppreset.h"
#include "interact/npcommand.h"
#include "types/npparse.h"

namespace {

enum NPflag { kFlagNone, kFlagFile, kFlagDataset, kFlagCommand, kFlagNative, kFlagInfo, kFlagFullDetail };

constexpr const char* kNPflagFullDetail = "--full-detail";

NPflag npFlagOf(const char* a) {
  if (!a) return kFlagNone;
  if (!strcmp(a, kNPflagFullDetail)) return kFlagFullDetail;
  if (!strncmp(a, "--h", 3) || !strncmp(a, "--v", 3)) return kFlagInfo;
  if (!strncmp(a, "-f", 2)) return kFlagFile;
  if (!strncmp(a, "-d", 2)) return kFlagDataset;
  if (!strncmp(a, "-c", 2)) return kFlagCommand;
  if (!strncmp(a, "-n", 2)) return kFlagNative;
  if (!strncmp(a, "-h", 2) || !strncmp(a, "-v", 2)) return kFlagInfo;
  return kFlagNone;
}

bool npIsFlagLike(const char* a) { return a && a[0] == '-'; }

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
  for (int i = 1; i < argc; i++)
    if (npFlagOf(argv[i]) == kFlagFullDetail) d->win.detail.full_detail = true;
}

void npCommandLine(int argc, char** argv, NPdata* data) {
  NPdata* d = npData(data);
  if (!argv) return;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    NPflag flag = npFlagOf(a);
    if (flag == kFlagNone) {
      npPostErr(5188, "unknown flag");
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
        npLoadFile(argv[++i], d);
        break;
      }
      case kFlagDataset: {
        if (i + 1 >= argc) break;
        const char* path = argv[++i];
        int kind = 0;
        if (i + 1 < argc && !npIsFlagLike(argv[i + 1])) kind = npTextToInt(argv[++i]);
        char folder[kNPmaxPath + 1];
        if (!npCommandLineFolder(path, d->file.cwd, folder)) break;
        if (npSetDatasetDir(folder, d) != 0) break;
        char csv[kNPmaxPath + 1];
        if (!npPathJoin(csv, sizeof csv, d->file.dataset_dir, "csv/", nullptr, 5193)) break;
        npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Load dataset: ", csv);
        npLoadDirTree(kind, d, csv, npFileNameFromPath(path));
        break;
      }
      case kFlagFullDetail: break;  // applied at start-up (npCommandLineEarly)
      default: break;
    }
  }
}
