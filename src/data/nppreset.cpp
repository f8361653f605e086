// Presets and the directory walk.
#include "data/nppreset.h"
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "channel/npchannel.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "data/npsave.h"
#include "node/npnode.h"


void npSavePreset(const char* name, NPdata* data) {
  NPdata* d = npData(data);
  npSaveDataset(name, d);
  char path[kNPmaxPath + 1];
  if (!npPathJoin(path, sizeof path, d->file.csv_path, name, "globals.csv", 4230)) return;
  if (remove(path) != 0) return;  // no legacy copy
  if (npPathJoin(path, sizeof path, d->file.csv_path, name, "node.csv", 4230)) remove(path);
  if (npPathJoin(path, sizeof path, d->file.csv_path, name, "tag.csv", 4230)) remove(path);
  npPostMsg("Legacy Preset Removed!!!\n", kNPmsgFile, d);
}

int npLoadPreset(const char* name, NPdata* data) {
  NPdata* d = npData(data);
  {
    // Loaded nodes attach to the current glyph with Alt held, else to the main grid.
    NPsceneGuard guard(d);
    NPnode* glyph = d->node.current_node;
    d->node.load_grid = d->key.alt && glyph && glyph->type == kNPnodeGlyph ? glyph : d->node.grid;
    d->node.load_grid_received = false;
  }
  char legacy[kNPmaxPath + 1];
  char dir[kNPmaxPath + 1];
  if (!npPathJoin(legacy, sizeof legacy, d->file.csv_path, name, "globals.csv", 4231)) return 0;
  if (npFileIsRegular(legacy)) {
    npPostMsg("Legacy Preset!!!\n", kNPmsgFile, d);
    snprintf(dir, sizeof dir, "%s", d->file.csv_path);
  } else {
    char folder[kNPmaxPath + 1];
    if (!npPathJoin(folder, sizeof folder, d->file.user_path, name, "/", 4231) ||
        !npPathJoin(dir, sizeof dir, folder, "csv/", nullptr, 4231))
      return 0;
    npSetDatasetDir(folder, d);
  }
  for (const char* table : {"globals.csv", "node.csv", "tag.csv"}) {
    char path[kNPmaxPath + 1];
    char file[kNPmaxPath + 1];
    if (npPathJoin(file, sizeof file, name, table, nullptr, 4232) &&
        npPathJoin(path, sizeof path, dir, file, nullptr, 4232))
      npLoadFile(path, d);
  }
  // Ends when the loads end, also when they failed or never started.
  int timed_out = npLoadWait(kNPpresetWait, d);
  if (timed_out) npPostErrText(4233, "preset load still running:", name);
  npLoadChMap(d);
  return timed_out;
}

namespace {

int npLoadDirLevel(int kind, NPdata* d, const char* dir, const char* filter, int depth) {
  if (depth > kNPmaxPath / 2) return 0;  // a folder chain deeper than any valid path
  auto* listing = static_cast<NPdirListing*>(npCalloc(1, sizeof(NPdirListing), 0));
  if (!listing) return 0;
  int handed = 0;
  // Names are collected first, so the listing is closed before loaders run or sub-folders open.
  std::vector<std::pair<std::string, bool>> entries;
  if (npDirFirst(listing, dir, filter) == 1) {
    do {
      if (listing->is_system || !listing->name || listing->name[0] == '.') continue;
      if (listing->is_link && !listing->is_dir) {
        // A symbolic link: followed only when it names a file.
        char full[kNPmaxPath + 1];
        if (!npPathJoin(full, sizeof full, dir, listing->name, nullptr, 4234)) continue;
        struct stat st{};
        if (stat(full, &st) != 0 || !S_ISREG(st.st_mode)) continue;
      }
      entries.emplace_back(listing->name, listing->is_dir);
    } while (npDirNext(listing) == 1);
  }
  npDirClose(listing);
  free(listing);
  // By name, so that what the walk loads (model geometry ids, texture names) follows the same order
  // on every machine.
  std::sort(entries.begin(), entries.end());
  for (auto& [name, is_dir] : entries) {
    char path[kNPmaxPath + 1];
    if (!npPathJoin(path, sizeof path, dir, name.c_str(), is_dir ? "/" : nullptr, 4234)) continue;
    if (is_dir) {
      handed += npLoadDirLevel(kind, d, path, filter, depth + 1);
      continue;
    }
    if (npLoadPassedOver(name.c_str())) continue;
    int category = 0;
    npFileKind(path, &category);
    if (category == kNPfileCatImage) {
      npLoadImageFile(path, d);
    } else if (category == kNPfileCatModel) {
      npLoadModelFile(path, d);
    } else {
      while (d->os.thread_count.load() > 3) npSleep(0.1);
      npLoadFile(path, d);
    }
    handed++;
  }
  return handed;
}

}  // namespace

int npLoadDirTree(int kind, NPdata* data, const char* dir, const char* filter) {
  NPdata* d = npData(data);
  if (!dir || !dir[0]) return 0;
  if (!filter || !filter[0]) filter = "*.*";
  char base[kNPmaxPath + 1];
  size_t n = strlen(dir);
  bool sep = dir[n - 1] == '/' || dir[n - 1] == '\\';
  if (!npPathJoin(base, sizeof base, dir, sep ? nullptr : "/", nullptr, 4234)) return 0;
  return npLoadDirLevel(kind, d, base, filter, 0);
}
