// Platform services on Linux: /proc/self/exe and getcwd for the paths, stdio files with error
// reports, zenity dialogs and xdg-open started without a shell, the monotonic clock, nanosleep,
// localtime_r, counted pthreads, opendir/fnmatch listings and dlopen.
#include "platform/npos.h"
#include <GL/freeglut.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include "core/npdata.h"

// POSIX leaves declaring this to the program. Both posix_spawnp calls below pass it on, so zenity
// and xdg-open inherit the caller's environment, the display settings included.
extern char** environ;

NPosFuncSet* npOsFuncSetNew() {
  auto* set = static_cast<NPosFuncSet*>(calloc(1, sizeof(NPosFuncSet)));
  if (!set) {
    npPrintF("err 5525 - malloc failed to allocate NPosFuncSet\n");
    return nullptr;
  }
  npOsFuncSetFill(set);
  return set;
}

static void npNoOp() {}
static int npTrue() { return 1; }

// The whole struct is assigned at once, so a slot not named in the initializer becomes null
// instead of keeping its old value. Designated initializers must follow the member order in
// npos.h.
void npOsFuncSetFill(NPosFuncSet* set) {
  *set = NPosFuncSet{
      .getAppPath = npGetAppPath,
      .getCWD = npGetCWD,
      .setCWD = npSetCWD,
      .noOp = npNoOp,
      .fileDialog = npFileDialog,
      .showCursor = npShowCursor,
      .setCursorPos = npSetCursorPos,
      .getTime = npGetTime,
      .updateTime = npUpdateTime,
      .sleep = npSleep,
      .empty = nullptr,
      .timeStampName = npTimeStampName,
      .beginThread = npBeginThread,
      .endThread = npEndThread,
      .isTrue = npTrue,
      .loadLibrary = npLoadLibrary,
      .getProcAddress = npGetProcAddress,
  };
}

// Walks back to the last "/" and cuts after it: "/opt/np/bin/np" with n = 14 becomes
// "/opt/np/bin/" and 12 is returned. A name without any "/" ends up empty with length 0.
int npAppPathFromExe(char* path, int n) {
  if (n <= 1) {
    path[n < 0 ? 0 : n] = '\0';
    return n < 0 ? 0 : n;
  }
  while (n > 0 && path[n - 1] != '/') n--;
  path[n] = '\0';
  return n;
}

int npReadAppPath(const char* link, char* buffer, int* length_out) {
  // One byte more than a path may have, so that a cut-off name is seen instead of used.
  char full[kNPmaxPath + 1];
  // readlink adds no terminator and cuts a long name without an error, so the length is checked
  // before the bytes are copied and terminated.
  ssize_t n = readlink(link, full, sizeof full);
  int len = 0;
  buffer[0] = '\0';
  if (n < 0) {
    npPostErrText(5412, "cannot read the program path:", strerror(errno));
  } else if (n > kNPmaxPath - 2) {
    npPostErrValue(5413, "program path longer than kNPmaxPath", (int)n);
  } else {
    memcpy(buffer, full, (size_t)n);
    buffer[n] = '\0';
    len = npAppPathFromExe(buffer, (int)n);
  }
  if (length_out) *length_out = len;
  return len;
}

int npGetAppPath(char* buffer, int* length_out) { return npReadAppPath("/proc/self/exe", buffer, length_out); }

int npGetCWD(char* buffer, int* length_out) {
  // One byte less than the buffer is offered, which leaves room for the "/" appended below.
  if (!getcwd(buffer, kNPmaxPath - 1)) {
    // Without it, paths stay relative to the working directory the system keeps.
    if (errno == ERANGE) npPostErr(5414, "working directory path longer than kNPmaxPath");
    else npPostErrText(5414, "cannot read the working directory:", strerror(errno));
    buffer[0] = '\0';
    if (length_out) *length_out = 0;
    return 0;
  }
  int n = (int)strlen(buffer);
  buffer[n] = '/';
  buffer[n + 1] = '\0';
  // The length leaves out the added "/": for "/home/u" the buffer holds "/home/u/" and 7 is
  // returned. npReadAppPath, in contrast, counts its final separator.
  if (length_out) *length_out = n;
  return n;
}

// Changes the directory of the whole process, so relative paths in every thread are affected. A
// null path or a failed chdir gives 0 and posts nothing.
int npSetCWD(const char* path) { return path && chdir(path) == 0 ? 1 : 0; }

bool npFileIsRegular(const char* path) {
  struct stat st{};
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Common path of npFileOpen and npFileOpenTemporary, which differ only in the longest name they
// accept. The file is opened as a descriptor first, checked, and only then wrapped in a stdio
// stream; a failure at any stage posts an error and returns null.
FILE* npFileOpenUpTo(const char* path, const char* mode, size_t longest) {
  if (!path || !path[0] || strlen(path) > longest) {
    npPostErrText(5408, "kNPmaxPath", path ? path : "");
    return nullptr;
  }
  if (!mode || !strchr("rwa", mode[0])) {
    npPostErrText(5409, "cannot open", path);
    return nullptr;
  }
  bool update = strchr(mode, '+') != nullptr;
  int flags = O_CLOEXEC | O_NONBLOCK;  // a FIFO or device never blocks the open
  // Translates the fopen mode into open flags: "rb" gives O_RDONLY, "w+b" gives O_RDWR, O_CREAT
  // and O_TRUNC, "a" gives O_WRONLY, O_CREAT and O_APPEND.
  if (mode[0] == 'r') flags |= update ? O_RDWR : O_RDONLY;
  else flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_APPEND);
  int fd = open(path, flags, 0666);
  if (fd < 0) {
    npPostErrText(5409, "cannot open", path);
    return nullptr;
  }
  struct stat st{};
  // Asks the descriptor, not the path, so the file checked is the one that will be used even if
  // the name is replaced meanwhile. A folder can be opened read-only, so open alone would not
  // refuse it.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    npPostErrText(5416, "not a regular file:", path);
    return nullptr;
  }
  // Non-blocking mode was wanted for the open only; the stream then works on an ordinary
  // descriptor, as one from fopen would.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // From here fclose on the stream closes the descriptor too. Only when fdopen fails does it still
  // have to be closed by hand.
  FILE* f = fdopen(fd, mode);
  if (!f) {
    close(fd);
    npPostErrText(5409, "cannot open", path);
  }
  return f;
}

}  // namespace

FILE* npFileOpen(const char* path, const char* mode) { return npFileOpenUpTo(path, mode, kNPmaxPath); }

FILE* npFileOpenTemporary(const char* path, const char* mode) {
  return npFileOpenUpTo(path, mode, kNPmaxPath + 4);
}

int npFileClose(FILE* file) {
  if (!file) return 0;
  // Buffered data is written out here, so a full disk may show up only in this result; a save has
  // to look at it before it counts as done.
  int r = fclose(file);
  if (r != 0) npPostErrValue(4286, "fclose", r);
  return r;
}

// Blocks until the program closes its output and exits. A null out discards the output, and a
// program ended by a signal gives -1 as well.
int npRunCapture(const char* const* argv, char* out, int out_size) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the read loop below would never see the end of
  // the output.
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return -1;
  }
  int used = 0;
  char scratch[256];
  for (;;) {
    // Once out is full, the rest is read into scratch and thrown away, so the program cannot stall
    // on a full pipe. The last byte of out is kept for the terminator.
    char* dst = (out && used < out_size - 1) ? out + used : scratch;
    size_t room = (out && used < out_size - 1) ? (size_t)(out_size - 1 - used) : sizeof scratch;
    ssize_t got = read(fds[0], dst, room);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (dst != scratch) used += (int)got;
  }
  close(fds[0]);
  if (out && out_size > 0) out[used] = '\0';
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Shows one zenity dialog; copies the chosen path (without its line end) into out. Returns 1 when
// a path was chosen, 0 on cancel, -1 when zenity cannot be started, -2 when the chosen path does
// not fit in out (it is refused, never cut).
static int npZenity(const char* const* argv, char* out, int out_size) {
  char buf[1041];
  int status = npRunCapture(argv, buf, sizeof buf);
  if (status < 0) return -1;
  size_t n = strlen(buf);
  while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
  // Zenity exits with a non-zero status on cancel; success without any text counts as a cancel
  // too.
  if (status != 0 || n == 0) return 0;
  if (n >= (size_t)out_size) return -2;
  memcpy(out, buf, n + 1);
  return 1;
}

// Returns only after the dialog is closed, so the calling thread stands still meanwhile. With a
// null path_out the choice lands in scratch and only the result code is left; an unknown kind
// returns 0 without a dialog.
int npFileDialog(char* path_out, const char* start_dir, int kind, NPdata* data) {
  char scratch[1041] = {0};
  char* out = path_out ? path_out : scratch;
  int out_size = path_out ? kNPmaxPath + 1 : (int)sizeof scratch;
  int r = 0;
  char start[kNPmaxPath + 2];
  switch (kind) {
    case 1: case 2: case 7: {
      // The trailing "/" makes zenity start inside the folder instead of selecting it in its
      // parent. Without a start folder this gives "./".
      snprintf(start, sizeof start, "%s/", start_dir && start_dir[0] ? start_dir : ".");
      std::string arg = std::string("--filename=") + start;
      const char* argv[] = {"zenity", "--file-selection", arg.c_str(), nullptr};
      r = npZenity(argv, out, out_size);
      break;
    }
    case 3: {
      const char* argv[] = {"zenity", "--file-selection", "--directory", "--title=Select base folder for FileViz!",
                            nullptr};
      r = npZenity(argv, out, out_size);
      break;
    }
    case 5: case 6: case 8: case 9: {
      npPrintF("\nSave File Dialog Function Called\n");
      const char* argv[] = {"zenity", "--file-selection", "--save", nullptr};
      // The chosen path is handed back so that the save commands can save there.
      r = npZenity(argv, out, path_out ? out_size : (int)sizeof scratch);
      if (r == 0) npPrintF("\nSave Returned False\n");
      break;
    }
    default:
      return 0;
  }
  // Has to come before the test for negative values, which would otherwise report a path that is
  // too long as a missing zenity.
  if (r == -2) {
    npPostErrValue(5411, "chosen path longer than the path buffer", out_size - 1);
    return -1;
  }
  if (r < 0) {
    npPostMsg("err 5410 - file dialog needs zenity, which is not installed", kNPmsgErr, data);
    return 0;
  }
  return r;
}

int npShowCursor(int show) {
  NPdata* data = gData;
  int count = 0;
  // The counter is only kept and returned; the cursor's look follows the latest call, whatever the
  // count.
  if (data) count = (data->os.cursor_count += show ? 1 : -1);
  if (glutGetWindow()) glutSetCursor(show ? GLUT_CURSOR_INHERIT : GLUT_CURSOR_NONE);
  return count;
}

void npSetCursorPos(int x, int y) {
  if (!glutGetWindow()) return;
  // glutWarpPointer takes window coordinates, so the window's origin is subtracted: screen (300,
  // 200) with the window at (100, 50) becomes (200, 150).
  glutWarpPointer(x - glutGet(GLUT_WINDOW_X), y - glutGet(GLUT_WINDOW_Y));
}

double npGetTime() {
  timespec ts{};
  // The monotonic clock is not moved by changes of the system time, but its origin is arbitrary,
  // so only differences between two readings mean anything.
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0.0;
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void npUpdateTime(NPdata* data) {
  data = npData(data);
  double now = npGetTime();
  // A start time of 0.0 marks the first call, which sets the reference times and leaves time_delta
  // alone; later calls store the seconds since the previous one.
  if (data->run.time_start == 0.0) {
    data->run.time_start = now;
    data->run.time_last = now;
  } else {
    data->run.time_delta = now - data->run.time_last;
    data->run.time_last = now;
  }
}

int npSleepMillis(double seconds) {
  double ms = seconds * 1000.0;
  // Written as a negation so that NaN also ends here, as zero and negative times do. Fractions are
  // dropped below: 0.0025 s waits 2 ms.
  if (!(ms > 0.0)) return 0;
  if (ms > 2147483647.0) return 2147483647;
  return (int)ms;
}

void npSleep(double seconds) {
  int ms = npSleepMillis(seconds);
  timespec ts{ms / 1000, (long)(ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, so the next
  // round waits only for the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Needs 32 bytes in out. A tm_year of 124, tm_mon 2, tm_mday 7 at 09:05:02 gives
// "tavu240307090502"; two calls within one second give the same name.
void npTimeStampNameAt(char* out, const struct tm* t) {
  snprintf(out, 32, "tavu%02d%02d%02d%02d%02d%02d", (t->tm_year + 1900 - 2000) % 100, t->tm_mon + 1, t->tm_mday,
           t->tm_hour, t->tm_min, t->tm_sec);
}

void npTimeStampName(char* out) {
  time_t now = time(nullptr);
  struct tm t{};
  localtime_r(&now, &t);
  npTimeStampNameAt(out, &t);
}

namespace {
struct NPthreadStart {
  void (*function)(void*);
  void* argument;
  NPdata* data;
};

void* npThreadMain(void* p) {
  // The start record is on the heap because npBeginThread may return before this thread runs; the
  // thread takes a copy and frees it.
  NPthreadStart start = *static_cast<NPthreadStart*>(p);
  free(p);
  start.function(start.argument);
  // Reached only when the function returns. One that leaves through npEndThread is counted down
  // there, so each thread is subtracted once.
  start.data->os.thread_count--;
  return nullptr;
}
}  // namespace

int npBeginThread(void (*function)(void*), void* argument, NPdata* data) {
  data = npData(data);
  auto* start = static_cast<NPthreadStart*>(malloc(sizeof(NPthreadStart)));
  if (!start) return -1;
  *start = {function, argument, data};
  // Counted before the thread exists, so a thread that finishes at once cannot lower the count
  // before it was raised.
  data->os.thread_count++;
  pthread_t tid;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins these threads; detached, they release their resources on their own, and
  // thread_count is the record of them kept here.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int err = pthread_create(&tid, &attr, npThreadMain, start);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    data->os.thread_count--;  // the thread never ran, so it is not counted
    // The argument is not freed here and stays with the caller after a failure, as npOpenURL
    // relies on.
    free(start);
    return -1;
  }
  return 0;
}

void npEndThread(NPdata* data) {
  data = npData(data);
  data->os.thread_count--;
  pthread_exit(nullptr);
}

void* npLoadLibrary(const char* name) {
  // RTLD_NOW resolves the library's symbols at once, so a missing function fails here and not at
  // its first call.
  void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!h) npPrintF("err 9933 - failed to load library: %s\n", name ? name : "");
  return h;
}

void* npGetProcAddress(void* handle, const char* name) {
  // In glibc a null handle means the default search order, so without this test a library that
  // failed to load could still yield a symbol from elsewhere in the program.
  if (!handle || !name) return nullptr;
  return dlsym(handle, name);
}

// Fills the listing's entry fields from the directory; skips "." and "..", and entries the filter
// does not match. Returns 1 when an entry is available, else 0.
static int npDirRead(NPdirListing* l) {
  for (;;) {
    dirent* e = readdir(l->handle);
    if (!e) return 0;
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    // Without flags, "*" also matches names with a leading dot, so hidden entries are listed and
    // then marked by is_system.
    if (fnmatch(l->filter, e->d_name, 0) != 0) continue;
    snprintf(l->entry, sizeof l->entry, "%s", e->d_name);
    // Points into the listing itself, so a copied listing would still refer to the original's
    // entry, and the next read overwrites the name.
    l->name = l->entry;
    l->is_system = e->d_name[0] == '.';
    char full[sizeof l->dir + sizeof l->entry + 2];
    snprintf(full, sizeof full, "%s/%s", l->dir, e->d_name);
    struct stat st{};
    l->is_dir = false;
    l->is_link = false;
    l->size = 0;
    if (lstat(full, &st) == 0) {
      l->is_link = S_ISLNK(st.st_mode);
      l->is_dir = S_ISDIR(st.st_mode);
      // For a link, st is filled again from its target to get the target's size; a dangling link
      // gets 0. is_dir was set before and keeps describing the link itself.
      if (l->is_link && stat(full, &st) != 0) st.st_size = 0;
      if (!l->is_dir) l->size = (int64_t)st.st_size;
    }
    return 1;
  }
}

int npDirFirst(NPdirListing* listing, const char* dir, const char* filter) {
  // "*.*" names every entry, as it does on the platform the datasets come from.
  if (!filter || !strcmp(filter, "*.*")) filter = "*";
  snprintf(listing->filter, sizeof listing->filter, "%s", filter);
  if (!dir || strlen(dir) >= sizeof listing->dir) return kNPdirInvalid;
  snprintf(listing->dir, sizeof listing->dir, "%s", dir);
  listing->handle = opendir(dir);
  if (!listing->handle) return kNPdirInvalid;
  // A folder with no matching entry gives 0, not kNPdirInvalid, and its handle stays open until
  // npDirClose.
  return npDirRead(listing);
}

int npDirNext(NPdirListing* listing) {
  if (!listing->handle) return 0;
  return npDirRead(listing);
}

void npDirClose(NPdirListing* listing) {
  if (listing->handle) closedir(listing->handle);
  // Cleared so that a second close does nothing and npDirNext reports the end.
  listing->handle = nullptr;
}

int npURLCheck(const char* url, bool allow_local, char* out, int out_size) {
  if (!url || !url[0]) return 5420;
  for (const char* p = url; *p; p++)
    if ((unsigned char)*p < 32 || *p == 127) return 5421;
  int n;
  // Prefixes are compared without regard to case. A local name starting with "-" is turned away
  // because xdg-open would read it as an option.
  if (!strncasecmp(url, "http://", 7) || !strncasecmp(url, "https://", 8))
    n = snprintf(out, out_size, "%s", url);
  else if (!strncasecmp(url, "www.", 4))
    n = snprintf(out, out_size, "http://%s", url);
  else if (allow_local && url[0] != '-' && access(url, F_OK) == 0)
    n = snprintf(out, out_size, "%s", url);
  else
    return 5422;
  // snprintf returns the length it needed, so a value of out_size or more means the address was
  // cut, and it is refused.
  return (n < 0 || n >= out_size) ? 5423 : 0;
}

// Owns the string p and frees it. Waiting for xdg-open keeps it from staying behind as a zombie
// process, and doing so on this thread keeps the caller free; its exit status is not looked at.
static void npOpenURLThread(void* p) {
  char* url = static_cast<char*>(p);
  const char* argv[] = {"xdg-open", url, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    npPostErrText(5424, "cannot start xdg-open for", url);
  }
  free(url);
}

int npOpenURL(const char* url, bool allow_local, NPdata* data) {
  char checked[4096 + 16];
  int err = npURLCheck(url, allow_local, checked, sizeof checked);
  if (err) {
    npPostMsgF(kNPmsgWarn, data, "err %d - refused to open address: %.200s", err, url ? url : "");
    return err;
  }
  // The thread may outlive this call and its stack buffer, so it gets a heap copy, which is freed
  // here only if the thread could not be started.
  char* copy = strdup(checked);
  if (!copy) return npPostErr(5425, "npOpenURL");
  if (npBeginThread(npOpenURLThread, copy, data) != 0) {
    free(copy);
    return npPostErr(5426, "npOpenURL thread");
  }
  return 0;
}
