// Helpers shared by the test binaries: contexts for tests, GL windows in child processes, running the
// real program as a child process with its output collected or its window read, and closing its
// window the way a window manager does.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "common/npscene.h"

struct NPdata;

// A full context (default scene included, no window), with its banner kept off the test output.
NPdata* npTestContext();
void npTestContextFree(NPdata* data);
// Lines queued for the console since the last call (the queue is emptied).
std::vector<std::string> npTestPosted(NPdata* data);
// npTestSceneText (the scene's node table as text) is in common/npscene.h.
// The bytes of a file ("" when it cannot be read); writes text as the whole file and returns its path.
std::string npReadFile(const std::string& path);
std::string npWriteFile(const std::string& path, const std::string& text);

struct NPtestRun {
  int exit_code = -1;      // -1 when it did not exit by itself in time (it is then killed)
  int signal = 0;          // the signal that ended it, if any
  std::string out;         // standard output and standard error
};

// Starts the program with args (argv[0] excluded) in dir. When stop_after_text is not empty, once the
// output holds that text the program is sent stop_signal (0: the window is closed instead).
// Gives up after timeout_s seconds and kills it.
NPtestRun npTestRunProgram(const std::vector<std::string>& args, const std::string& dir,
                           const std::string& stop_after_text, int stop_signal, double timeout_s);
// The same with the program at exe (a copy, see npTestProgramCopy); at_stop, when set, runs once the
// stop text has appeared and the first frames ran, before the program is stopped.
NPtestRun npTestRunProgramAt(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                             const std::string& stop_after_text, int stop_signal, double timeout_s,
                             const std::function<void()>& at_stop);
// A fresh folder under the test scratch area holding a copy of the program, so that a test can give
// it its own usr/ tree (globals file, datasets). Returns the path of the copy.
std::string npTestProgramCopy(const char* name);
// Position (from the screen's top left) and size of the top-level window whose name starts with
// title; false when there is none on $DISPLAY.
bool npTestWindowGeometry(const char* title, int* x, int* y, int* width, int* height);

// Runs body in a child process that owns a width x height GLUT window named title, with a full
// context, the display lists built and the view reshaped to the window. Returns what body returned
// ("" = passed), or a description of how the child failed or died.
std::string npTestRunInWindow(int width, int height, const char* title,
                              const std::function<std::string(NPdata*)>& body);

// Points the current camera straight down at the origin from `height` above it, still (no rates, no
// orbit distance): screen x, y follow world x, y.
void npTestLookDown(NPdata* data, float height);

// Starts the program with args, brings its window to width x height at the screen's corner and passes
// each frame read from the window (RGB rows from the top) to frame until frame returns true or about
// ten seconds pass; then stops the program.
void npTestWatchProgram(const std::vector<std::string>& args, int width, int height,
                        const std::function<bool(const std::vector<unsigned char>&)>& frame);

// The pixels of X window `window` (an xdotool id), RGB rows from the top; empty when it is not
// shown whole on the screen.
std::vector<unsigned char> npTestGrabWindow(const std::string& window, int width, int height);

// Sends WM_DELETE_WINDOW to the top-level window whose name starts with title. Returns true when a
// window was found on $DISPLAY.
bool npTestCloseWindow(const char* title);

// A fresh empty folder under the build tree's test scratch area.
std::string npTestTempDir(const char* name);

// The window whose name starts with title, brought to width x height at the screen's corner: its
// pixels as RGB rows from the top, or empty while it is not there at that size.
std::vector<unsigned char> npTestWindowFrame(const char* title, int width, int height);

// Starts exe with args in dir (empty: this folder), its standard output and error on a pipe whose
// read end goes to *out. Returns the pid, or -1.
int npTestSpawn(const std::string& exe, const std::vector<std::string>& args, const std::string& dir, int* out);
