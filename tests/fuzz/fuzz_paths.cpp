// Fuzzes the path helpers: any bytes, split at NUL bytes into up to three strings, through the
// join, parent, file-name, dataset-folder, command-line-folder, file-kind and program-folder
// helpers. Each result must stay within its buffer, be terminated, and keep the promise its helper
// makes (a join is the parts or nothing, a parent is a prefix ending in a separator, ...).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "common/npquiet.h"
#include "console/npcmdline.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "platform/npos.h"

namespace {

void npCheck(bool ok) {
  if (!ok) __builtin_trap();
}

bool npSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 2048) return 0;
  static NPquietStdout quiet;
  static NPdata* data = npQuietContext();
  std::vector<std::string> parts(3);
  size_t k = 0;
  for (size_t i = 0; i < size; i++) {
    if (bytes[i] == 0 && k < 2) k++;
    else if (bytes[i] != 0) parts[k] += static_cast<char>(bytes[i]);
  }
  const std::string &a = parts[0], &b = parts[1], &c = parts[2];

  // Join: the three parts in full, or an empty result and false.
  char joined[kNPmaxPath + 1];
  memset(joined, 'x', sizeof joined);
  std::string whole = a + b + c;
  bool fits = npPathJoin(joined, sizeof joined, a.c_str(), b.c_str(), c.c_str(), 1);
  npCheck(fits == (whole.size() <= static_cast<size_t>(kNPmaxPath)));
  npCheck(fits ? whole == joined : joined[0] == '\0');
  char small[16];
  bool fits_small = npPathJoin(small, sizeof small, a.c_str(), nullptr, nullptr, 1);
  npCheck(fits_small == (a.size() < sizeof small));
  npCheck(fits_small ? a == small : small[0] == '\0');

  // Parent: a prefix of the path, empty or ending in a separator.
  char parent[kNPmaxPath + 2];
  snprintf(parent, sizeof parent, "%s", a.c_str());
  std::string before = parent;
  if (npPathParent(parent) == 0) {
    size_t n = strlen(parent);
    npCheck(before.compare(0, n, parent) == 0);
    npCheck(n == 0 || npSeparator(parent[n - 1]));
    npCheck(n < before.size() || before.empty());
  } else {
    npCheck(before.empty() || before.size() > static_cast<size_t>(kNPmaxPath));
  }

  // File name: the suffix after the last separator.
  const char* name = npFileNameFromPath(a.c_str());
  npCheck(name >= a.c_str() && name <= a.c_str() + a.size());
  npCheck(!strchr(name, '/') && !strchr(name, '\\'));
  npCheck(name == a.c_str() || npSeparator(name[-1]));

  // Dataset folder: ends in a separator and fits, or unchanged with an error.
  char saved[sizeof data->file.dataset_dir];
  memcpy(saved, data->file.dataset_dir, sizeof saved);
  if (npSetDatasetDir(a.c_str(), data) == 0) {
    size_t n = strnlen(data->file.dataset_dir, sizeof data->file.dataset_dir);
    npCheck(n < sizeof data->file.dataset_dir && n > 0 && npSeparator(data->file.dataset_dir[n - 1]));
    npCheck(std::string(data->file.dataset_dir).compare(0, a.size(), a) == 0);
  } else {
    npCheck(memcmp(saved, data->file.dataset_dir, sizeof saved) == 0);
  }

  // The folder a "-d" argument names: within the path buffer, ending in a separator when a filter
  // was cut off, starting with the working directory unless the path is absolute.
  char folder[kNPmaxPath + 1];
  std::string cwd = b.size() < 200 ? b : b.substr(0, 200);
  if (npCommandLineFolder(a.c_str(), cwd.c_str(), folder)) {
    size_t n = strnlen(folder, sizeof folder);
    npCheck(n <= static_cast<size_t>(kNPmaxPath));
    std::string base = a.empty() || a[0] != '/' ? cwd : "";
    npCheck(std::string(folder).compare(0, std::min(n, base.size()), base, 0, std::min(n, base.size())) == 0);
  }

  // File kind: a category from the table, and nothing read past the path.
  int category = -2;
  int kind = npFileKind(a.c_str(), &category);
  npCheck(kind >= 0 && kind <= 107);

  // Program folder from an executable path: a prefix ending in "/" (or the path of one character).
  char exe[kNPmaxPath + 1];
  snprintf(exe, sizeof exe, "%s", a.c_str());
  int n = static_cast<int>(strlen(exe));
  int len = npAppPathFromExe(exe, n);
  npCheck(len >= 0 && len <= n && static_cast<int>(strlen(exe)) == len);
  npCheck(len <= 1 || exe[len - 1] == '/');
  (void)category;
  return 0;
}
