// Platform services: program and working directories, files, dialogs, clock and sleep, time-stamped
// names, counted worker threads, directory listings, run-time libraries, cursor, opening addresses.
// Linux implementations of the operations the rest of the program calls.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <dirent.h>

struct NPdata;

// The platform function set: 17 operation slots filled by npOsFuncSetFill.
struct NPosFuncSet {
  int (*getAppPath)(char* buffer, int* length_out);
  int (*getCWD)(char* buffer, int* length_out);
  int (*setCWD)(const char* path);
  void (*noOp)();
  int (*fileDialog)(char* path_out, const char* start_dir, int kind, NPdata* data);
  int (*showCursor)(int show);
  void (*setCursorPos)(int x, int y);
  double (*getTime)();
  void (*updateTime)(NPdata* data);
  void (*sleep)(double seconds);
  void* empty;                                         // slot 11: unused
  void (*timeStampName)(char* out);
  int (*beginThread)(void (*function)(void*), void* argument, NPdata* data);
  void (*endThread)(NPdata* data);
  int (*isTrue)();
  void* (*loadLibrary)(const char* name);
  void* (*getProcAddress)(void* handle, const char* name);
};

struct NPplatformData {
  NPosFuncSet* funcs;
  std::atomic<int32_t> thread_count;   // running threads, the main thread included
  int cursor_count;                    // show/hide display counter
};

// One directory listing, from npDirFirst to npDirClose.
struct NPdirListing {
  DIR* handle;                 // null when the directory could not be listed
  char dir[4096];              // the listed directory
  char filter[256];            // glob pattern, "*" for all
  char entry[256];             // current entry's name
  const char* name;            // points into entry
  bool is_dir;
  bool is_system;              // hidden entries (leading dot) stand for the system attribute
  bool is_link;                // a symbolic link (is_dir stays false for links to folders)
  int64_t size;
};

constexpr int kNPdirInvalid = -1;

// Fills and allocates the function set (error 5525 printed when it cannot be allocated).
NPosFuncSet* npOsFuncSetNew();
void npOsFuncSetFill(NPosFuncSet* set);

// The program's folder (from /proc/self/exe), ending in "/". A path that cannot be read or is longer
// than kNPmaxPath posts 5412 / 5413 and leaves buffer empty (paths then stay relative).
int npGetAppPath(char* buffer, int* length_out);
// The same from the symbolic link at link (npGetAppPath reads /proc/self/exe).
int npReadAppPath(const char* link, char* buffer, int* length_out);
// The working directory, ending in "/". When it cannot be read (longer than kNPmaxPath, removed)
// 5414 is posted and buffer is left empty, so paths stay relative to the directory the system keeps.
int npGetCWD(char* buffer, int* length_out);
int npSetCWD(const char* path);
// Opens a regular file with an fopen mode ("rb", "w+", ...). Paths longer than kNPmaxPath post 5408,
// files that cannot be opened 5409, anything but a regular file (a FIFO, a device, a folder) 5416;
// the open itself never waits on a FIFO or device.
FILE* npFileOpen(const char* path, const char* mode);
// The same for a save's temporary, path + ".tmp" beside a target of up to kNPmaxPath (so longer by
// up to 4 bytes).
FILE* npFileOpenTemporary(const char* path, const char* mode);
// True when path names a regular file (symbolic links followed); never opens it.
bool npFileIsRegular(const char* path);
int npFileClose(FILE* file);
// Shows a zenity file dialog of kind (1, 2, 7 open; 3 folder; 5, 6, 8, 9 save) and writes the chosen
// path into path_out (kNPmaxPath + 1 bytes). Returns 1 when a path was chosen, 0 on cancel or
// without zenity (5410), -1 when the chosen path does not fit (5411).
int npFileDialog(char* path_out, const char* start_dir, int kind, NPdata* data);
int npShowCursor(int show);
void npSetCursorPos(int x, int y);
double npGetTime();
void npUpdateTime(NPdata* data);
void npSleep(double seconds);
int npSleepMillis(double seconds);   // the whole milliseconds npSleep waits
void npTimeStampName(char* out);
void npTimeStampNameAt(char* out, const struct tm* local);
int npBeginThread(void (*function)(void*), void* argument, NPdata* data);
void npEndThread(NPdata* data);
void* npLoadLibrary(const char* name);
void* npGetProcAddress(void* handle, const char* name);
int npDirFirst(NPdirListing* listing, const char* dir, const char* filter);
int npDirNext(NPdirListing* listing);
void npDirClose(NPdirListing* listing);
// Opens an http or https address ("www." gains "http://") in the desktop's default handler, from a
// counted thread, the address passed as one argument. Local files are opened only when allow_local
// is set (the directory-tree scene). Returns 0 when started, else an error code (posted).
int npOpenURL(const char* url, bool allow_local, NPdata* data);
// Builds the address npOpenURL would open into out; returns 0, or an error code when refused.
int npURLCheck(const char* url, bool allow_local, char* out, int out_size);
// Runs a program (argv[0] looked up in PATH) without a shell and collects its standard output.
// Returns the exit status, or -1 when it could not be started.
int npRunCapture(const char* const* argv, char* out, int out_size);

// Strips the program file name from a full path, keeping the separator; returns the new length.
int npAppPathFromExe(char* path, int n);
