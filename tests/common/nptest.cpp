// Helpers shared by the test binaries.
#include "common/nptest.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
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
#include "common/npquiet.h"
#include "core/npdata.h"
#include "platform/npos.h"

extern char** environ;

NPdata* npTestContext() { return npQuietContext(); }

void npTestContextFree(NPdata* data) { npContextFree(data); }

NPtestRun npTestRunProgram(const std::vector<std::string>& args, const std::string& dir,
                           const std::string& stop_after_text, int stop_signal, double timeout_s) {
  NPtestRun run;
  std::vector<char*> argv;
  std::string exe = TAVU_EXE;
  argv.push_back(exe.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = 0;
  int err = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return run;
  }
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  double start = npGetTime();
  bool stopped = false, open_pipe = true;
  int status = 0;
  bool exited = false;
  while (npGetTime() - start < timeout_s) {
    if (open_pipe) {
      pollfd p{fds[0], POLLIN, 0};
      poll(&p, 1, 50);
      char buf[4096];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) > 0) run.out.append(buf, (size_t)n);
      if (n == 0) open_pipe = false;
    } else {
      usleep(20000);
    }
    if (!stopped && !stop_after_text.empty() && run.out.find(stop_after_text) != std::string::npos) {
      stopped = true;
      usleep(300000);  // let the first frames run
      if (stop_signal) kill(pid, stop_signal);
      else npTestCloseWindow("TAVu+Xr");
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      char buf[4096];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) > 0) run.out.append(buf, (size_t)n);
      break;
    }
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(fds[0]);
    return run;
  }
  close(fds[0]);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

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
    for (unsigned int i = 0; i < n && !found; i++) found = npTestFindWindow(dpy, kids[i], title);
    if (kids) XFree(kids);
  }
  return found;
}

bool npTestCloseWindow(const char* title) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Window w = npTestFindWindow(dpy, DefaultRootWindow(dpy), title);
  if (w) {
    XEvent ev{};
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
  std::string dir = std::string(TAVU_BINARY_DIR) + "/test-scratch/" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}
