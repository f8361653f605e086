// The real program as a child process for end-to-end tests: started with its arguments in a folder,
// its standard output and error collected by a reader thread and waited on for texts; and xdotool for
// real X input events.
#pragma once
#include <sys/types.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NPtestProgram {
 public:
  // Starts exe with args in dir (by default the built program in its own folder).
  bool Start(const std::vector<std::string>& args, const std::string& dir = TAVU_APP_DIR,
             const std::string& exe = TAVU_EXE);
  // Start, then waits for the window to be shown and gives it the keyboard focus. Returns the
  // window's X id for xdotool, or "" when it did not appear.
  std::string StartWindow(const std::vector<std::string>& args, const std::string& dir = TAVU_APP_DIR,
                          const std::string& exe = TAVU_EXE);
  std::string Out();
  size_t Size();
  // Waits until the output after position `from` holds text; returns its position or npos.
  size_t WaitFor(const std::string& text, size_t from = 0, double timeout_s = 30);
  // The rest of the output line that begins with text after `from`, once it has arrived ("" if not).
  std::string LineAfter(const std::string& text, size_t from = 0, double timeout_s = 30);
  // Closes the window as a window manager does; kills the program when it has not ended in ten seconds.
  // Returns its exit code, or -1 when it was killed (or was not running).
  int Stop();
  // The process id while it runs (0 before the start and after the stop).
  pid_t pid() const { return pid_; }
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

// A node table, written by the program's own writer, of one sphere glyph of radius 10 per ball on the
// main grid, tags hidden; returns the path of the file (in a scratch folder named name).
struct NPtestBall {
  float x, y;
};
std::string npTestBallScene(const std::string& name, const std::vector<NPtestBall>& balls);
