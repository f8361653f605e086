// Working paths: the program's folder tree (usr/, usr/csv/, usr/images/, usr/global/models/), the
// dataset directory, reading the globals file at start-up (or writing the defaults), and small
// path utilities. Paths are joined with bounded formatting: an over-long result is an error.
#pragma once
#include <cstddef>

struct NPdata;

// Start-up step: builds the map tables, fixes the paths from the program and working directories,
// then reads usr/csv/tavuglobals.csv, else usr/global/csv/tavuglobals.csv, else writes the
// defaults to usr/global/csv/tavuglobals.csv. TAVU_DB_PASSWORD, when set, supplies the password.
void npInitPaths(NPdata* data);
// The same with the two directories given (each ending in "/"): the body of npInitPaths.
void npInitPathsAt(const char* app_dir, const char* cwd, NPdata* data);

// Sets the dataset directory, appending "/" unless it ends in "/" or "\\". An empty path or one of
// 260 characters or more posts 8888 ("datasetDir") and leaves it unchanged. Returns 0 or 8888.
int npSetDatasetDir(const char* path, NPdata* data);
// The part of path after its last "/" or "\\" (all of it when there is none).
const char* npFileNameFromPath(const char* path);
// Trims path in place to its parent folder, keeping the separator before the cut component.
// An empty path or one over 260 characters posts 4299 ("invalid path"); returns 4299, else 0.
int npPathParent(char* path);

// Joins up to three parts into out (size bytes). A result over kNPmaxPath characters posts code
// with "kNPmaxPath" and the start of the path, leaves out empty and returns false.
bool npPathJoin(char* out, size_t size, const char* a, const char* b, const char* c, int code);
// Makes a folder; an existing one counts as made. Returns true when the folder exists afterwards.
bool npMakeDir(const char* path);

// True when a name that came from outside (a file, the database, the network) may become one
// component of a path: not empty, at most max_length characters, no "/", "\\" or "..", no leading
// dot and no control characters.
bool npPathNameSafe(const char* name, size_t max_length);
