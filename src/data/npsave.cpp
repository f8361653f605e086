// Saving tables and datasets.
#include "data/npsave.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <array>
#include <vector>
#include "channel/npchannel.h"
#include "channel/npchfile.h"
#include "core/npdata.h"
#include "data/npnodecsv.h"
#include "data/nppaths.h"
#include "data/nptagtable.h"
#include "node/npcamera.h"
#include "table/nptable.h"
#include "table/nptablefile.h"
#include "types/nptextbuffer.h"
#include "types/npmap.h"
#include "types/nptypes.h"

size_t npWriteAll(FILE* file, const char* text, size_t n) {
  size_t written = n ? fwrite(text, 1, n, file) : 0;
  if (written != n) npPostErrValue(5415, "ferror", ferror(file));
  return written;
}

size_t npMapToCSV(NPtextBuffer* out, int table, bool withSecret, NPdata* data) {
  NPdata* d = npData(data);
  if (!out) return 0;
  if (table == kNPmapGlobals) return npMapGlobalsCSV(out, withSecret, d);
  if (table == kNPmapTag) return npTagTableCSV(out, d);
  npPostErr(4545, "unknown mapType");
  return 0;
}

bool npSaveOpen(NPsaveFile* s, const char* path, bool priv, bool report) {
  s->path = path;
  // Every save goes through a temporary: a target written directly would be lost by a failed save.
  int n = snprintf(s->tmp, sizeof s->tmp, "%s.tmp", path);
  bool named = n > 0 && n < (int)sizeof s->tmp;  // the open refuses targets over kNPmaxPath
  if (!named) s->tmp[0] = '\0';
  s->f = named ? npFileOpenTemporary(s->tmp, "w+") : nullptr;
  if (!s->f) {
    if (report) npPostErr(4215, "file write failed");
    return false;
  }
  if (priv) fchmod(fileno(s->f), 0600);
  return true;
}

namespace {

// Flushes and closes the temporary; false when anything failed (ok false, a flush or close error).
// The temporary stays for npSaveCommit.
bool npSaveFinish(NPsaveFile* s, bool ok) {
  if (fflush(s->f) != 0) ok = false;
  int closed = npFileClose(s->f);
  s->f = nullptr;
  return ok && closed == 0;
}

// Puts a finished temporary in place when ok, else removes it. Returns 1 when the file is in place.
int npSaveCommit(NPsaveFile* s, bool ok) {
  if (ok && rename(s->tmp, s->path) != 0) {
    npPostErrText(4221, "cannot replace", s->path);
    ok = false;
  }
  if (!ok) remove(s->tmp);
  return ok ? 1 : 0;
}

}  // namespace

int npSaveClose(NPsaveFile* s, bool ok) { return npSaveCommit(s, npSaveFinish(s, ok)); }

namespace {

// Globals and tag tables: the whole text at once. True when every byte was made and written.
bool npSaveWriteMap(FILE* f, int mapType, bool mainGlobals, NPdata* d) {
  npPrintF("Writing...");
  NPtextBuffer text{};
  size_t n = npMapToCSV(&text, mapType, mainGlobals, d);
  bool made = n > 0 && !text.failed;
  size_t written = 0;
  if (made) {
    npPrintF(".");
    written = npWriteAll(f, text.text, n);
  }
  npTextBufferFree(&text);
  npPrintF("\n");
  if (written == 0)
    npPostErr(4326, "zero bytes written");
  else
    npPrintF("Bytes Written: %zu\n\n", written);
  return made && written == n;
}

// The node table in chunks. True when every chunk was made in full and written.
bool npSaveWriteNodes(FILE* f, NPdata* d) {
  npPrintF("Writing...");
  NPtextBuffer chunk{};
  int position = 0;
  size_t total = 0;
  bool ok = true;
  for (;;) {
    size_t n = npNodeCSVWrite(&chunk, &position, d);
    if (chunk.failed) {
      // A branch that could not be written in full: the table would lose it.
      npPostErr(4496, "node table not written in full");
      ok = false;
      break;
    }
    if (n == 0) break;
    size_t w = npWriteAll(f, chunk.text, n);
    total += w;
    if (w != n) {
      ok = false;
      break;
    }
    if (n <= kNPcsvChunk) break;
    npPrintF("-.");
  }
  npTextBufferFree(&chunk);
  npPrintF("\nBytes written: %zu\n\n", total);
  return ok;
}

// Writes the context's kept table `index` (its columns and mapping) into f. True when all of it was
// made and written.
bool npSaveWriteTable(FILE* f, int index, NPdata* d) {
  NPtextBuffer text{};
  bool ok = false;
  {
    NPsceneGuard hold(d, false);
    const NPtable* t = d->table.tables && index < d->table.count ? d->table.tables[index] : nullptr;
    ok = t && npTableFileWrite(t, &text);
  }
  ok = ok && npWriteAll(f, text.text, text.length) == text.length;
  npTextBufferFree(&text);
  return ok;
}

// Writes one table into the open save.
bool npSaveWrite(NPsaveFile* s, int mapType, bool mainGlobals, NPdata* d) {
  if (mapType == kNPmapNode) return npSaveWriteNodes(s->f, d);
  if (mapType == kNPmapChannel) return npChMapWriteTo(s->f, d);
  if (mapType == kNPmapTrack) return npChTrackCopyTo(s->f, d);
  return npSaveWriteMap(s->f, mapType, mainGlobals, d);
}

int npSaveTablePath(const char* path, int mapType, bool mainGlobals, NPdata* d) {
  npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Save: ", path);
  NPsaveFile save{};
  // The node table reports its own open failure through the writer's result.
  if (!npSaveOpen(&save, path, mainGlobals, mapType != kNPmapNode)) return 0;
  return npSaveClose(&save, npSaveWrite(&save, mapType, mainGlobals, d));
}

// Writes a launcher file in full; executable when exec is set. Returns 1 when written and closed.
int npWriteLauncher(const char* path, const char* text, bool exec, NPdata* d) {
  NPsaveFile save{};
  if (!npSaveOpen(&save, path, false, false)) return 0;
  size_t n = strlen(text);
  size_t w = npWriteAll(save.f, text, n);
  if (exec) fchmod(fileno(save.f), 0755);
  if (w > 0) npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Save: ", path);
  return npSaveClose(&save, w == n);
}

}  // namespace

int npMapSaveCSV(const char* prefix, int mapType, NPdata* data) {
  NPdata* d = npData(data);
  const char* type = npMapTypeName(mapType, d);
  if (!type) return 0;
  char name[kNPmaxPath + 1];
  char path[kNPmaxPath + 1];
  if (!npPathJoin(name, sizeof name, prefix, type, ".csv", 4216)) return 0;
  if (!npPathJoin(path, sizeof path, d->file.dataset_dir, "csv/", name, 4216)) return 0;
  if (mapType != kNPmapGlobals && mapType != kNPmapNode && mapType != kNPmapTag) {
    npPostErr(4545, "unknown mapType");
    return 0;
  }
  return npSaveTablePath(path, mapType, false, d);
}

int npSaveGlobalsMain(NPdata* data) {
  NPdata* d = npData(data);
  char path[kNPmaxPath + 1];
  if (!npPathJoin(path, sizeof path, d->file.user_path, "global/csv/", "tavuglobals.csv", 4216)) return 0;
  return npSaveTablePath(path, kNPmapGlobals, true, d);
}

int npSaveDataset(const char* name, NPdata* data) {
  NPdata* d = npData(data);
  return npSaveDatasetIn(d->file.user_path, name, d);
}

int npSaveDatasetPath(const char* path, NPdata* data) {
  NPdata* d = npData(data);
  char parent[kNPmaxPath + 1];
  if (!path || !npPathJoin(parent, sizeof parent, path, nullptr, nullptr, 4217)) return 0;
  size_t n = strlen(parent);
  while (n > 1 && (parent[n - 1] == '/' || parent[n - 1] == '\\')) parent[--n] = '\0';
  char name[kNPmaxPath + 1];
  snprintf(name, sizeof name, "%s", npFileNameFromPath(parent));
  // A name ending in ".csv" names the dataset without it.
  size_t m = strlen(name);
  if (m > 4 && !strcmp(name + m - 4, ".csv")) name[m - 4] = '\0';
  if (!name[0] || npPathParent(parent) != 0) {
    npPostErrText(4217, "no dataset name in", path);
    return 0;
  }
  return npSaveDatasetIn(parent, name, d);
}

int npSaveDatasetIn(const char* parent, const char* name, NPdata* data) {
  NPdata* d = npData(data);
  if (!name || !name[0] || strchr(name, '/') || strchr(name, '\\')) return 0;
  // Alt held: only the selected branches are written; with nothing selected there is nothing to
  // save, and an empty node table must not replace the one saved before.
  if (d->key.alt && !npNodeCSVHasSelection(d)) {
    npPostErr(4223, "nothing selected to save");
    return 0;
  }
  d->file.save_selected = d->key.alt;
  char folder[kNPmaxPath + 1];
  char csv[kNPmaxPath + 1];
  if (!npPathJoin(folder, sizeof folder, parent, name, "/", 4217) ||
      !npPathJoin(csv, sizeof csv, folder, "csv/", nullptr, 4217)) {
    d->file.save_selected = false;
    return 0;
  }
  // Which folders this save makes: a failed save removes those again, and leaves one that was
  // there before with what it held.
  struct stat st{};
  bool made_folder = stat(folder, &st) != 0, made_csv = stat(csv, &st) != 0;
  char dataset_before[sizeof d->file.dataset_dir];
  memcpy(dataset_before, d->file.dataset_dir, sizeof dataset_before);
  auto undo_folders = [&] {
    if (made_csv) rmdir(csv);
    if (made_folder) rmdir(folder);
    if (made_folder || made_csv) memcpy(d->file.dataset_dir, dataset_before, sizeof dataset_before);
  };
  for (const char* dir : {folder, csv}) {
    if (npMakeDir(dir)) continue;
    npPostErrText(4218, "cannot make folder", dir);
    d->file.save_selected = false;
    undo_folders();
    return 0;
  }
  npSetDatasetDir(folder, d);

  // Every table goes to a temporary first; they replace the earlier tables only once all of them
  // are written, so a save that fails part-way (a full disk) leaves the earlier dataset as it was.
  // The channel map and the track table go with the scene when there are any, so that the dataset
  // plays its channels again when it is opened; after them come the kept tables of plain tables
  // (their columns and mapping).
  int tables[5] = {kNPmapGlobals, kNPmapNode, kNPmapTag};
  int fixed = 3;
  if (npChMapCount(d) > 0) tables[fixed++] = kNPmapChannel;
  if (npChTrackSource(d)) tables[fixed++] = kNPmapTrack;
  int kept = 0;
  {
    NPsceneGuard hold(d, false);
    kept = d->table.tables ? d->table.count : 0;
  }
  // A view still gliding to its framing (Home, or the framing a table of points asked for at its
  // load, which a start-up save follows at once) is saved where it is going, so that the dataset
  // opens on the picture the window settles on.
  {
    NPsceneGuard hold(d);
    npCameraSettle(d);
  }
  const int count = fixed + kept;
  static_assert(kNPtableMax < 100, "kept table files are numbered with four digits");
  std::vector<std::array<char, kNPmaxPath + 1>> paths(static_cast<size_t>(count));
  std::vector<NPsaveFile> saves(static_cast<size_t>(count));
  std::vector<char> written(static_cast<size_t>(count), 0);
  bool all = true;
  for (int i = 0; i < count; i++) {
    char* path = paths[static_cast<size_t>(i)].data();
    NPsaveFile& save = saves[static_cast<size_t>(i)];
    char file[kNPmaxPath + 1];
    const char* type = i < fixed ? npMapTypeName(tables[i], d) : nullptr;
    if (i >= fixed) snprintf(file, sizeof file, "tavutable%04d.csv", i - fixed + 1);
    if ((i < fixed && (!type || !npPathJoin(file, sizeof file, name, type, ".csv", 4216))) ||
        !npPathJoin(path, kNPmaxPath + 1, csv, file, nullptr, 4216)) {
      all = false;
      continue;
    }
    npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Save: ", path);
    if (!npSaveOpen(&save, path, false, true)) {
      all = false;
      continue;
    }
    bool ok = i < fixed ? npSaveWrite(&save, tables[i], false, d) : npSaveWriteTable(save.f, i - fixed, d);
    written[static_cast<size_t>(i)] = npSaveFinish(&save, ok);
    all = all && written[static_cast<size_t>(i)];
  }
  int result = 0;
  for (int i = 0; i < count; i++)
    if (saves[static_cast<size_t>(i)].path)
      result += npSaveCommit(&saves[static_cast<size_t>(i)], all && written[static_cast<size_t>(i)]);
  d->file.save_selected = false;
  if (!all || result != count) {
    // Tables put in place before a later one failed are taken out again where the folder is new.
    if (made_csv)
      for (int i = 0; i < count; i++)
        if (saves[static_cast<size_t>(i)].path) remove(paths[static_cast<size_t>(i)].data());
    undo_folders();
    npPostErrText(4224, "dataset not saved:", folder);
    return 0;
  }
  // The thumbnail is taken by the next frame.
  if (npPathJoin(d->file.snapshot_path, sizeof d->file.snapshot_path, folder, name, nullptr, 4220))
    d->win.screenshot = 2;

  char bat[kNPmaxPath + 1];
  char sh[kNPmaxPath + 1];
  if (npPathJoin(bat, sizeof bat, folder, name, ".bat", 4219)) result += npWriteLauncher(bat, kNPlauncherBat, false, d);
  // The same for a shell, runnable from anywhere: the program two folders up for a dataset in
  // usr/, the program by its full path for a folder elsewhere.
  char script[2 * kNPmaxPath + 128];
  // The program's path is quoted for the shell; a path holding a quote keeps the relative form.
  bool in_usr = !strcmp(parent, d->file.user_path) || strchr(d->file.app_path, '\'');
  snprintf(script, sizeof script,
           "#!/bin/sh\n# open tavu dataset\ncd \"$(dirname \"$0\")\" && exec '%stavu' -d '*.*' 0 \"$@\"\n",
           in_usr ? "../../" : d->file.app_path);
  if (npPathJoin(sh, sizeof sh, folder, name, ".sh", 4219)) result += npWriteLauncher(sh, script, true, d);
  return result;
}
