// Keeping standard output quiet: the banner, progress and row lines the program prints. Header-only,
// so the tests, the benchmarks and the fuzz targets (which do not link the test helpers) share it.
#pragma once
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include "core/npdata.h"

// While it lives, standard output goes to /dev/null; the old output comes back when it ends.
struct NPquietStdout {
  int saved;
  NPquietStdout() {
    fflush(stdout);
    saved = dup(STDOUT_FILENO);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
  ~NPquietStdout() {
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  NPquietStdout(const NPquietStdout&) = delete;
  NPquietStdout& operator=(const NPquietStdout&) = delete;
};

// Runs fn with standard output sent to /dev/null.
template <class F>
void npQuiet(F fn) {
  NPquietStdout quiet;
  fn();
}

// A full context (default scene included, no window) made with its banner kept off standard output.
inline NPdata* npQuietContext() {
  NPquietStdout quiet;
  static char arg0[] = "tavu";
  static char* argv[] = {arg0, nullptr};
  return npContextNewChecked(1, argv);
}
