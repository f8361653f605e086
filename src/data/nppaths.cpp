// Working paths, the start-up globals read and path utilities.
#include "data/nppaths.h"
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"
#include "data/npsave.h"
#include "types/npmap.h"
#include "types/nptypes.h"

// snprintf returns the length the whole result would have had, so a cut shows as n at or above
// size. The out buffer must not overlap a part, since the parts are read while it is written. Null
// parts count as empty.
bool npPathJoin(char* out, size_t size, const char* a, const char* b, const char* c, int code) {
  int n = snprintf(out, size, "%s%s%s", a ? a : "", b ? b : "", c ? c : "");
  if (n < 0 || n > kNPmaxPath || static_cast<size_t>(n) >= size) {
    char shown[80];
    // At most 60 + 1 + 1 + 3 characters, so the excerpt fits shown however long the parts are.
    snprintf(shown, sizeof shown, "%.60s%.1s%.1s...", a ? a : "", b ? b : "", c ? c : "");
    npPostErrText(code, "kNPmaxPath", shown);
    if (size) out[0] = '\0';
    return false;
  }
  return true;
}

// Creates one level only, so parents must be made first. EEXIST is also what mkdir gives for a
// plain file of that name, hence the stat check.
bool npMakeDir(const char* path) {
  if (mkdir(path, 0755) == 0 || errno == EEXIST) {
    struct stat st{};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  }
  return false;
}

int npSetDatasetDir(const char* path, NPdata* data) {
  NPdata* d = npData(data);
  size_t n = path ? strlen(path) : 0;
  if (n == 0 || n >= static_cast<size_t>(kNPmaxPath)) return npPostErr(8888, "datasetDir");
  char* dir = d->file.dataset_dir;
  memcpy(dir, path, n + 1);
  // n is at most kNPmaxPath - 1 here, so an added separator puts the terminator at index
  // kNPmaxPath at the furthest; dataset_dir needs kNPmaxPath + 1 bytes.
  if (dir[n - 1] != '/' && dir[n - 1] != '\\') {
    dir[n] = '/';
    dir[n + 1] = '\0';
  }
  return 0;
}

// Returns a pointer into path, not a copy, so it lasts only as long as path does. "a/b/" gives an
// empty name.
const char* npFileNameFromPath(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

int npPathParent(char* path) {
  size_t n = path ? strlen(path) : 0;
  if (n == 0 || n > static_cast<size_t>(kNPmaxPath)) return npPostErr(4299, "invalid path");
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  while (n > 0 && sep(path[n - 1])) n--;      // pass over trailing separators
  while (n > 0 && !sep(path[n - 1])) n--;     // cut the last component, keep its separator
  // "/usr/csv/" goes from 9 characters to 8, then to 5: "/usr/". A lone name or "/" ends up empty.
  path[n] = '\0';
  return 0;
}

namespace {

// Reads the globals file at folder + "csv/tavuglobals.csv" when it can be opened; true when read.
bool npTryGlobals(const char* folder, NPdata* d) {
  char path[kNPmaxPath + 1];
  if (!npPathJoin(path, sizeof path, folder, "csv/", "tavuglobals.csv", 4298)) return false;
  struct stat st{};
  if (stat(path, &st) != 0) return false;  // not there; anything but a file is refused by the read
  npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Load: ", path);
  // Any result but 1 counts as not read, which sends the caller on to its next choice.
  return npMapLoadCSV(path, d) == 1;
}

void npPasswordFromEnv(NPdata* d) {
  const char* pw = getenv("TAVU_DB_PASSWORD");
  if (pw && pw[0]) snprintf(d->map.db_host.password, sizeof d->map.db_host.password, "%s", pw);
}

}  // namespace

// app_path comes first because the usr/ folders are built on it, and user_path before global for
// the same reason.
void npInitPathsAt(const char* app_dir, const char* cwd, NPdata* data) {
  NPdata* d = npData(data);
  NPfileData& f = d->file;
  npPathJoin(f.app_path, sizeof f.app_path, app_dir, nullptr, nullptr, 4290);
  npPathJoin(f.cwd, sizeof f.cwd, cwd, nullptr, nullptr, 4291);
  npPrintF("CWD: %s\n\n", f.cwd);
  npPathJoin(f.user_path, sizeof f.user_path, f.app_path, "usr/", nullptr, 4292);
  npPathJoin(f.csv_path, sizeof f.csv_path, f.app_path, "usr/csv/", nullptr, 4293);
  npPathJoin(f.image_path, sizeof f.image_path, f.app_path, "usr/images/", nullptr, 4294);
  npPathJoin(f.model_path, sizeof f.model_path, f.app_path, "usr/global/models/", nullptr, 4295);
  char global[kNPmaxPath + 1];
  if (npPathJoin(global, sizeof global, f.user_path, "global/", nullptr, 4296)) npSetDatasetDir(global, d);

  if (!npTryGlobals(f.user_path, d) && !npTryGlobals(global, d)) {
    // No globals file anywhere: write the defaults where the next start finds them.
    char csv[kNPmaxPath + 1];
    if (npPathJoin(csv, sizeof csv, global, "csv/", nullptr, 4297)) {
      // Outermost first, as npMakeDir does not create missing parents.
      npMakeDir(f.user_path);
      npMakeDir(global);
      npMakeDir(csv);
    }
    npSaveGlobalsMain(d);
  }
  // Runs last, so a set variable wins over a password loaded from the globals, and the defaults
  // are saved before it is applied.
  npPasswordFromEnv(d);
}

void npInitPaths(NPdata* data) {
  NPdata* d = npData(data);
  npMapSetMainThread(d);
  npMapInit(d);
  char app[kNPmaxPath + 2] = "";
  char cwd[kNPmaxPath + 2] = "";
  int n = 0;
  // Each hook is optional by itself; a missing one falls back to the built-in getter.
  if (d->os.funcs && d->os.funcs->getAppPath) d->os.funcs->getAppPath(app, &n);
  else npGetAppPath(app, &n);
  if (d->os.funcs && d->os.funcs->getCWD) d->os.funcs->getCWD(cwd, &n);
  else npGetCWD(cwd, &n);
  npInitPathsAt(app, cwd, d);
}

bool npPathNameSafe(const char* name, size_t max_length) {
  if (!name || !name[0] || name[0] == '.') return false;
  size_t n = strnlen(name, max_length + 1);
  if (n > max_length) return false;
  for (size_t i = 0; i < n; i++) {
    // Unsigned, so UTF-8 bytes from 128 up are not taken for control characters where char is
    // signed.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    // At the last character, name[i + 1] is the terminator, so the look ahead stays inside the
    // string. "a.b" passes, "a..b" does not.
    if (c == '.' && name[i + 1] == '.') return false;
  }
  return true;
}
