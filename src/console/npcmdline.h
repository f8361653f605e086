// Command-line flags: -f loads a file, -d a dataset folder's csv tables (path with a filter, then an
// optional kind number), -c issues command constants, -n (native map item) is counted and skipped,
// --full-detail draws every glyph at full detail (no detail by screen size). Acted on once, by the
// frame loop on its sixth pass, on the main thread; --full-detail at start-up, before the first frame.
#pragma once
struct NPdata;

// The flags that take effect before the first frame: --full-detail.
void npCommandLineEarly(int argc, char** argv, NPdata* data);
// Processes argv[1] .. argv[argc - 1] from left to right; errors are posted and the argument
// skipped (5188 unknown flag, 5189 -n short, 5190 -c empty, 5191 -f without a file).
void npCommandLine(int argc, char** argv, NPdata* data);

// The dataset folder that "-d" loads for path P (the part before its filter), relative to cwd
// unless P is absolute; written into out (kNPmaxPath + 1 bytes). Returns false when too long.
bool npCommandLineFolder(const char* path, const char* cwd, char* out);
