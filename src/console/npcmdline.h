// Command-line flags: -f loads a file, -d a dataset folder's csv tables (path with a filter, then an
// optional kind number), -c issues command constants, -n (native map item) is counted and skipped,
// --shot FILE writes one frame to FILE once everything before it has loaded and ends the program,
// --full-detail draws every glyph at full detail (no detail by screen size; screenshots and --shot
// follow it), --frame-budget MS sets how long a frame may take while the view changes before a
// reduced scene is drawn (render/npkeep.h; 0 never reduces). Acted on by the frame loop from its
// sixth pass on, on the main thread; commands given after a load run once that load and its tag
// match have ended or failed; --full-detail and --frame-budget at start-up, before the first frame.
#pragma once
#include <string>
struct NPdata;

// The flag lines of -h: every one-letter flag and every flag of the long-flag table, with its
// arguments and what it does, one line each.
std::string npCommandLineHelp();

// Longest a "-c" waits for the loads before it, seconds; then it runs anyway (5199).
constexpr double kNPcommandLineWait = 600.0;

constexpr double kNPframeBudgetMaxMs = 10000.0;  // largest --frame-budget

// The flags that take effect before the first frame: --full-detail, --frame-budget (7100 when its
// value is not a number of milliseconds from 0 to kNPframeBudgetMaxMs; the default stays).
void npCommandLineEarly(int argc, char** argv, NPdata* data);
// Processes argv[1] .. argv[argc - 1] from left to right, sleeping before a "-c" while loads run.
// An argument that begins with "-" is never a flag's parameter. Errors are posted and the argument
// skipped (5188 unknown flag, 5189 -n short, 5190 -c empty, 5191 -f without a file, 6100 -d without
// a path, 6101 a -c value that is not a whole number, 6102 a number that is no command, 5194 a
// missing file, 5195 a missing folder, 5196 a filter that matches nothing, 5197 --shot without a
// file); the missing and unmatched paths count as failed loads, the other errors as mistakes: a run
// with --shot and a mistake ends with exit code 1 and no picture (6103).
void npCommandLine(int argc, char** argv, NPdata* data);
// The frame loop's form over the context's saved arguments: acts on the flags until a "-c" must
// wait for loads, and returns false; the next call goes on from there. True once all are done.
bool npCommandLineStep(NPdata* data);

// The dataset folder that "-d" loads for path P (the part before its filter), relative to cwd
// unless P is absolute; written into out (kNPmaxPath + 1 bytes). Returns false when too long.
bool npCommandLineFolder(const char* path, const char* cwd, char* out);
