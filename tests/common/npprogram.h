// The real program as a child process for end-to-end tests: its output collected while it runs,
// waited on for given text, and closed the way a window manager does; and real X input through
// xdotool.
#pragma once
#include <sys/types.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NPtestProgram {
 public:
  // Starts exe (default: the built program) with args in dir (default: its own folder), standard
  // output and standard error collected.
  bool Start(const std::vector<std::string>& args, const std::string& exe = TAVU_EXE,
             const std::string& dir = TAVU_APP_DIR);
  std::string Out();
  // Waits until the output after position `from` holds text; returns its position or npos.
  size_t WaitFor(const std::string& text, size_t from = 0, double timeout_s = 30);
  size_t Size();
  // Closes the window and waits for the program to end (killed after ten seconds).
  void Stop();
  ~NPtestProgram() { Stop(); }

 private:
  pid_t pid_ = 0;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::string out_;
};

// Runs xdotool with the arguments; returns its standard output.
std::string npTestXdo(const std::string& args);
// The visible window named TAVu (xdotool's id), after it has the keyboard focus; "" when none.
std::string npTestFocusWindow();
