// Saving: one table as a CSV file in the dataset directory's csv/ folder, the main globals file,
// and a whole scene as a dataset folder (globals, node and tag tables, thumbnail request, launchers).
// A save counts as done only when every byte was written and the file closed without error.
#pragma once
#include <cstddef>
#include <cstdio>
#include "core/npconst.h"

struct NPdata;
struct NPtextBuffer;

// Writes table mapType (35 globals, 36 node, 38 tag) to datasetDir + "csv/" + prefix + type name +
// ".csv". The globals copy leaves the database password empty. Returns 1 when the whole text was
// written and the file closed, else 0 (each failure posted).
int npMapSaveCSV(const char* prefix, int mapType, NPdata* data);
// Writes the main globals file usr/global/csv/tavuglobals.csv (password included, mode 0600).
int npSaveGlobalsMain(NPdata* data);
// Saves the scene as the dataset usr/name/: csv/nameglobals.csv, csv/namenode.csv, csv/nametag.csv,
// with channels also csv/namechannel.csv (the channel map, when it has rows) and csv/nametrack.csv
// (a copy of the track file that feeds playback), the thumbnail request for name.tiff, the launchers
// name.bat and name.sh. The tables are written to temporaries and replace the earlier ones only
// when all were written in full.
// With Alt held only the selected branches are saved, and nothing selected is refused (4223).
// Returns 0 when nothing was saved (a folder cannot be made, a table failed: 4224 with the earlier
// tables kept, no thumbnail), else the parts written in full (5 when everything of a scene without
// channels was saved, one more for each channel table).
int npSaveDataset(const char* name, NPdata* data);
// Saves the scene as a dataset folder at path (a save dialog's choice): the folder is path + "/",
// named after its last component. Returns as npSaveDataset.
int npSaveDatasetPath(const char* path, NPdata* data);
// Saves the dataset name into the folder parent + name + "/" (parent ends in "/").
int npSaveDatasetIn(const char* parent, const char* name, NPdata* data);

// A table is written to a temporary file beside its target and renamed over it only once every
// byte was written and the file closed, so a failed save (a full disk) leaves the earlier copy whole.
struct NPsaveFile {
  FILE* f;
  const char* path;
  char tmp[kNPmaxPath + 8];   // the temporary beside the target: path + ".tmp"
};
// Opens the save; with priv the file gets mode 0600. Posts 4215 (when report is set) on failure.
bool npSaveOpen(NPsaveFile* save, const char* path, bool priv, bool report);
// Closes the save and puts it in place when ok; otherwise the temporary is removed. Returns 1 when
// the file is written in full and in place.
int npSaveClose(NPsaveFile* save, bool ok);
// Appends the text of the globals map (35) or the tag table (38) to out. The globals password is
// written only when withSecret is set (the main globals file); dataset and preset copies leave it
// empty. Returns the bytes appended; 0 after posting 4545 for any other table.
size_t npMapToCSV(NPtextBuffer* out, int table, bool withSecret, NPdata* data);

// Writes n bytes to file; a short write posts 5415 ("ferror"). Returns the bytes written.
size_t npWriteAll(FILE* file, const char* text, size_t n);

// The launcher a dataset folder carries: run from that folder it starts the program two folders
// up on the dataset ("-d *.* 0"). Exactly 41 bytes, no final line end.
constexpr const char kNPlauncherBat[] = "REM open tavu dataset\n..\\..\\tavu -d *.* 0";
