// The real program as a child process for end-to-end tests.
#include "common/npprogram.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"

// Drives the real program from outside: a spawned child whose output a reader thread gathers, a
// window found and focused through xdotool, and scene files to feed it. The reader appends under
// the mutex and the waiting methods poll the same string, which only grows, so a position they
// return stays valid. A running child must be stopped before another start, because assigning to a
// thread that is still joinable ends the process.
bool NPtestProgram::Start(const std::vector<std::string>& args, const std::string& dir, const std::string& exe) {
  pid_ = npTestSpawn(exe, args, dir, &fd_);
  if (pid_ < 0) {
    pid_ = 0;
    fd_ = -1;
    return false;
  }
  reader_ = std::thread([this] {
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard<std::mutex> hold(mu_);
      out_.append(buf, static_cast<size_t>(n));
    }
  });
  return true;
}

std::string NPtestProgram::StartWindow(const std::vector<std::string>& args, const std::string& dir,
                                       const std::string& exe) {
  if (!Start(args, dir, exe) || WaitFor("Help at:") == std::string::npos) return "";
  std::string win = npTestXdo("search --sync --onlyvisible --name TAVu");
  // The search prints one id per line when several windows match; the first is kept.
  if (win.find('\n') != std::string::npos) win = win.substr(0, win.find('\n'));
  while (!win.empty() && win.back() == ' ') win.pop_back();
  if (!win.empty()) npTestXdo("windowfocus --sync " + win);
  return win;
}

std::string NPtestProgram::Out() {
  std::lock_guard<std::mutex> hold(mu_);
  return out_;
}

size_t NPtestProgram::Size() {
  std::lock_guard<std::mutex> hold(mu_);
  return out_.size();
}

size_t NPtestProgram::WaitFor(const std::string& text, size_t from, double timeout_s) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < end) {
    {
      // The lock lives in this inner block, so it is released during the sleep and the reader can
      // append.
      std::lock_guard<std::mutex> hold(mu_);
      size_t p = out_.find(text, from);
      if (p != std::string::npos) return p;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::string::npos;
}

std::string NPtestProgram::LineAfter(const std::string& text, size_t from, double timeout_s) {
  size_t p = WaitFor(text, from, timeout_s);
  if (p == std::string::npos) return "";
  p += text.size();
  // Waiting for the newline keeps a half-arrived line from being returned. For text "port " in
  // "port 80\n" found at 0, p becomes 5, the newline is at 7 and the result is "80". This wait has
  // its own timeout, so the call can take twice timeout_s.
  if (WaitFor("\n", p, timeout_s) == std::string::npos) return "";
  std::string out = Out();
  return out.substr(p, out.find('\n', p) - p);
}

int NPtestProgram::Stop() {
  int code = -1;
  if (pid_ > 0) {
    npTestCloseWindow("TAVu");
    int status = 0;
    for (int i = 0; i < 200; i++) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        // A child ended by a signal leaves the code at -1, as a killed one does.
        if (WIFEXITED(status)) code = WEXITSTATUS(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = 0;
    }
  }
  // The child's end closes the pipe's write end, which lets the reader's read return and the join
  // finish. The descriptor is closed after the join, since the thread uses it until then.
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return code;
}

std::string npTestXdo(const std::string& args) {
  std::string cmd = "xdotool " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

std::string npTestBallScene(const std::string& name, const std::vector<NPtestBall>& balls) {
  // The context serves just to build and write the table, and is freed before the file is written.
  NPdata* d = npTestContext();
  for (const NPtestBall& b : balls) {
    NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    g->translate = {b.x, b.y, 0.0f};
    g->rotate = {0, 0, 0};
    g->scale = {10, 10, 10};
    g->np_geometry_id = 3;  // solid sphere
    g->tag_mode = 0;
  }
  std::string text = npTestSceneText(d);
  npTestContextFree(d);
  return npWriteFile(npTestTempDir(name.c_str()) + "/scene.csv", text);
}
