// Helpers shared by the test binaries.
#include "common/nptest.h"
#include <GL/freeglut.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "common/npglwindow.h"
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/npnodecsv.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "platform/npos.h"
#include "render/npframe.h"
#include "render/npgeometry.h"

// Gives the test binaries their ways to reach the program: contexts in the test process, GL code
// run in a forked child, and the real executable run as a child with its output read from a pipe
// or its window read through X. The window helpers open an X connection for the length of the
// call, and those that search by title take the first window whose name begins with it. Results
// come back as strings, flags or pixels, so it is the calling test that decides what counts as a
// failure.
extern char** environ;

NPdata* npTestContext() { return npQuietContext(); }

void npTestContextFree(NPdata* data) { npContextFree(data); }

std::vector<std::string> npTestPosted(NPdata* data) {
  std::vector<std::string> out;
  // Slots are read from 1, and count is the index of the last one: a count of 2 yields slots 1 and
  // 2.
  for (int i = 1; i <= data->msg.count; i++) out.emplace_back(data->msg.slots[i]);
  data->msg.count = 0;
  return out;
}

void npTestLookDown(NPdata* data, float height) {
  NPnode* cam = data->node.current_cam;
  cam->translate = {0, 0, height};
  cam->rotate = {0, 0, 0};
  cam->rotate_rate = {0, 0, 0};
  cam->proximity = {0, 0, 0};
  // The view direction is derived from the rotation, so it is computed after the rotation has been
  // zeroed; otherwise it would still describe the old one.
  cam->rotate_vec = npCameraViewDir(cam->rotate);
}

NPtestRun npTestRunProgram(const std::vector<std::string>& args, const std::string& dir,
                           const std::string& stop_after_text, int stop_signal, double timeout_s) {
  return npTestRunProgramAt(TAVU_EXE, args, dir, stop_after_text, stop_signal, timeout_s, {});
}

std::string npTestProgramCopy(const char* name) {
  std::string dir = npTestTempDir(name);
  std::string exe = dir + "/tavu";
  // copy_file fails when the target exists; the folder has just been emptied, so it cannot.
  std::filesystem::copy_file(TAVU_EXE, exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  return exe;
}

int npTestSpawn(const std::string& exe, const std::vector<std::string>& args, const std::string& dir, int* out) {
  // The argument array needs writable char pointers, so the strings are copied. The copies must
  // stay unchanged until the spawn call returns.
  std::vector<std::string> copy = args;
  std::string path = exe;
  std::vector<char*> argv{path.data()};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  // The folder changes in the child alone, before the program is executed, so a relative exe is
  // looked up from dir.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = 0;
  int err = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The child holds its own write end. Keeping this one open would stop the reader from ever
  // seeing the end of the output.
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return -1;
  }
  *out = fds[0];
  return pid;
}

NPtestRun npTestRunProgramAt(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                             const std::string& stop_after_text, int stop_signal, double timeout_s,
                             const std::function<void()>& at_stop) {
  NPtestRun run;
  int fd = -1;
  pid_t pid = npTestSpawn(program, args, dir, &fd);
  if (pid < 0) return run;
  // Non-blocking reads let the loop below drain what is there and go on. An empty pipe then gives
  // -1, while 0 still means that no writer is left.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  double start = npGetTime();
  bool stopped = false, open_pipe = true;
  int status = 0;
  bool exited = false;
  while (npGetTime() - start < timeout_s) {
    if (open_pipe) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 50);
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) run.out.append(buf, (size_t)n);
      // A closed pipe does not prove that the child has ended, so the loop goes on with waitpid
      // and sleeps instead of polling a descriptor that is always ready.
      if (n == 0) open_pipe = false;
    } else {
      usleep(20000);
    }
    // The whole output is searched, so a text split over two reads is still found. The flag makes
    // the stop happen once, although the text stays in the output.
    if (!stopped && !stop_after_text.empty() && run.out.find(stop_after_text) != std::string::npos) {
      stopped = true;
      usleep(300000);  // let the first frames run
      if (at_stop) at_stop();
      if (stop_signal) kill(pid, stop_signal);
      else npTestCloseWindow("TAVu+Xr");
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      // The child may have written between the last read and its end, so the rest of the pipe is
      // drained before the loop is left.
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) run.out.append(buf, (size_t)n);
      break;
    }
  }
  // On a timeout the run keeps exit code -1 and signal 0: the SIGKILL sent here is not reported as
  // the signal that ended it.
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(fd);
    return run;
  }
  close(fd);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// The window below w (w included) whose name starts with title, or 0.
static Window npTestFindWindow(Display* dpy, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool match = strncmp(name, title, strlen(title)) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
    // The search goes depth first and ends at the first match, so a window inside a window
    // manager's frame is found too.
    for (unsigned int i = 0; i < n && !found; i++) found = npTestFindWindow(dpy, kids[i], title);
    if (kids) XFree(kids);
  }
  return found;
}

bool npTestWindowGeometry(const char* title, int* x, int* y, int* width, int* height) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Window w = npTestFindWindow(dpy, DefaultRootWindow(dpy), title);
  XWindowAttributes a{};
  Window child;
  // The attributes give a position relative to the parent, which may be a window manager's frame.
  // Translating the window's own (0, 0) to the root gives the position on the screen.
  bool found = w && XGetWindowAttributes(dpy, w, &a) &&
               XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, x, y, &child);
  if (found) {
    *width = a.width;
    *height = a.height;
  }
  XCloseDisplay(dpy);
  return found;
}

bool npTestCloseWindow(const char* title) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Window w = npTestFindWindow(dpy, DefaultRootWindow(dpy), title);
  if (w) {
    XEvent ev{};
    // This is the message a window manager sends for its close button, so the program can end by
    // its own path. The result tells that a window was found, not that it has closed.
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
  }
  XCloseDisplay(dpy);
  return w != 0;
}

std::string npTestTempDir(const char* name) {
  // The pid keeps test binaries that run at the same time apart. A second call with the same name
  // in one process empties the folder the first call made.
  std::string dir = std::string(TAVU_BINARY_DIR) + "/test-scratch/" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string npTestRunInWindow(int width, int height, const char* title,
                              const std::function<std::string(NPdata*)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  // Text still buffered here would be copied into the child and printed a second time when the
  // child flushes.
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    NPdata* data = npTestContext();
    data->win.id = npGLWindowOpen(title, width, height);
    std::string r;
    if (npGeometryListsBuild(data) != 0) r = "no display lists";
    if (r.empty()) {
      npFrameReshape(width, height);
      r = body(data);
    }
    (void)!write(fds[1], r.data(), r.size());
    close(fds[1]);
    // _exit skips the exit handlers and static destructors the child inherited from the test
    // process.
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child died: " + std::to_string(WTERMSIG(status)) + " " + out;
  return out;
}

// Starts the program in its own folder with args, its output discarded; returns its pid.
static pid_t npTestStartProgram(const std::vector<std::string>& args) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    // The forked child must not return into the test code, so a failed chdir or exec ends it here
    // with 127.
    if (chdir(TAVU_APP_DIR) != 0) _exit(127);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    std::string exe = TAVU_EXE;
    argv.push_back(exe.data());
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Asks the program to stop (SIGTERM); kills it when it has not ended within five seconds.
static void npTestStopProgram(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; i++) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(25000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The window's pixels as RGB rows from the top (empty when it cannot be read).
static std::vector<unsigned char> npTestGrab(Display* dpy, Window w, int width, int height) {
  std::vector<unsigned char> out;
  XImage* img = XGetImage(dpy, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!img) return out;
  out.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      unsigned long p = XGetPixel(img, x, y);
      unsigned char* o = &out[(static_cast<size_t>(y) * width + x) * 3];
      // The shifts fit a visual with red, green and blue masks 0xff0000, 0xff00 and 0xff: pixel
      // 0x336699 becomes 51, 102, 153. With width 100, the pixel at x 3, y 2 starts at byte (2 *
      // 100 + 3) * 3 = 609.
      o[0] = static_cast<unsigned char>((p & img->red_mask) >> 16);
      o[1] = static_cast<unsigned char>((p & img->green_mask) >> 8);
      o[2] = static_cast<unsigned char>(p & img->blue_mask);
    }
  XDestroyImage(img);
  return out;
}

std::vector<unsigned char> npTestGrabWindow(const std::string& window, int width, int height) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  // A window that is not wholly on the screen cannot be read; that must fail the test, not end it.
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // An empty or non-numeric id becomes 0, which names no window, so the attribute call fails and
  // the result is empty.
  Window w = static_cast<Window>(strtoul(window.c_str(), nullptr, 10));
  XWindowAttributes a{};
  std::vector<unsigned char> out;
  if (XGetWindowAttributes(dpy, w, &a) && a.width >= width && a.height >= height && a.map_state == IsViewable)
    out = npTestGrab(dpy, w, width, height);
  // Errors arrive asynchronously. The sync brings in those still under way while the quiet handler
  // is set; after the restore they would reach the old one, and Xlib's default handler ends the
  // process.
  XSync(dpy, False);
  XSetErrorHandler(old);
  XCloseDisplay(dpy);
  return out;
}

void npTestWatchProgram(const std::vector<std::string>& args, int width, int height,
                        const std::function<bool(const std::vector<unsigned char>&)>& frame) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  pid_t pid = npTestStartProgram(args);
  Window w = 0;
  // 400 tries 25 ms apart give the window about ten seconds to appear. If it does not, frame is
  // never called, so a caller has to record for itself that it saw one.
  for (int i = 0; i < 400 && !w; i++, usleep(25000)) w = npTestFindWindow(dpy, DefaultRootWindow(dpy), "TAVu+Xr");
  if (w) {
    XMoveResizeWindow(dpy, w, 0, 0, width, height);
    XSync(dpy, False);
    for (int i = 0; i < 400; i++, usleep(25000)) {
      XWindowAttributes a;
      // The resize is a request that may take effect later, so the size is checked before each
      // grab. The continue still runs the loop's sleep.
      if (!XGetWindowAttributes(dpy, w, &a) || a.width != width || a.height != height || a.map_state != IsViewable)
        continue;
      std::vector<unsigned char> f = npTestGrab(dpy, w, width, height);
      if (f.empty()) continue;
      if (frame(f)) break;
    }
  }
  npTestStopProgram(pid);
  XCloseDisplay(dpy);
}

std::vector<unsigned char> npTestWindowFrame(const char* title, int width, int height) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  std::vector<unsigned char> out;
  Window w = npTestFindWindow(dpy, DefaultRootWindow(dpy), title);
  XWindowAttributes a;
  if (w && XGetWindowAttributes(dpy, w, &a)) {
    // One call does one step: it either asks for the place and size and returns empty, or reads
    // the pixels. Callers repeat it until pixels come back.
    if (a.width != width || a.height != height || a.x != 0 || a.y != 0) {
      XMoveResizeWindow(dpy, w, 0, 0, width, height);
      XSync(dpy, False);
    } else if (a.map_state == IsViewable) {
      out = npTestGrab(dpy, w, width, height);
    }
  }
  XCloseDisplay(dpy);
  return out;
}

std::string npReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string npWriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return path;
}
