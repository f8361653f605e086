// Loading while the real frame loop draws, under the X server (Mesa), in a 1280 x 720 window: a node
// table of N solid spheres at seeded random points over the default view is read by the loader while
// the program's display callback (npFrameDisplay, through GLUT's event loop) draws frame after frame;
// beside it, in the same run, the same table read headless (no frame loop, the load benchmark's way).
// Counters: loop_s (seconds until the table is loaded in the running program), headless_s (on the
// calling thread, as the load benchmark does), ratio (loop_s / headless_s, the goal is 1.5 or less),
// thread_s and ratio_to_thread (headless on a fresh thread of its own, as loads run in the program:
// its allocator has to fault in fresh memory), frames drawn while it loaded, max_wait_ms (the
// longest any frame waited for the scene lock), first_image_s (from the start of the load to the end
// of the first frame that shows the table), detail_ms and full_ms (one frame of the loaded table with
// detail by screen size and at full detail).
#include <benchmark/benchmark.h>
#include <GL/freeglut.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include "common/npquiet.h"
#include "npbenchspheres.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "data/npnodecsv.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "platform/npos.h"
#include "render/npframe.h"
#include "render/nptag.h"

namespace {

constexpr int kW = 1280, kH = 720;

std::map<int, std::string> gPaths;

// The table of n spheres (written by the program's own writer from a scene built once), in a file.
std::string TablePath(int n) {
  auto it = gPaths.find(n);
  if (it != gPaths.end()) return it->second;
  std::string path = "/tmp/tavu_frameload_bench_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".csv";
  NPdata* d = npQuietContext();
  {
    NPsceneGuard hold(d);
    npBenchSpheres(d, n);
  }
  FILE* f = fopen(path.c_str(), "wb");
  NPtextBuffer b{};
  int position = 0;
  for (;;) {
    size_t len = npNodeCSVWrite(&b, &position, d);
    fwrite(b.text, 1, len, f);
    if (len <= kNPcsvChunk) break;
  }
  fclose(f);
  npTextBufferFree(&b);
  npQuiet([&] { npContextFree(d); });
  gPaths[n] = path;
  return path;
}

// A context as the program makes it for its window, with the default camera looking at the grid.
NPdata* LoopContext() {
  NPdata* d = npQuietContext();
  gData = d;
  npQuiet([&] { npFontsInit(d); });
  npFrameReshape(kW, kH);
  d->mouse.pick_mode = 1;
  NPnode* cam = d->node.current_cam;
  cam->rotate_vec = npCameraViewDir(cam->rotate);
  glutPostRedisplay();  // the display callback chains the frames from here on
  return d;
}

double Seconds(double since) { return npGetTime() - since; }

void BM_LoadWhileDrawing(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string path = TablePath(n);
  double loop = 0, headless = 0, threaded = 0, wait = 0, first = 0, detail = 0, full = 0;
  int drawn[6] = {};
  float cam_z = 0;
  long frames = 0;
  for (auto _ : state) {
    // Headless, on this thread, or on a thread of its own as every load runs in the program: its
    // allocator starts without the memory the calling thread has freed.
    auto headlessLoad = [&](bool ownThread) {
      NPdata* h = npQuietContext();
      NPloadState* s = npLoadStateNew(path.c_str(), h);
      s->file = fopen(path.c_str(), "rb");
      double t0 = npGetTime();
      if (ownThread) std::thread([&] { npQuiet([&] { npLoadCSVRun(s); }); }).join();
      else npQuiet([&] { npLoadCSVRun(s); });
      double seconds = Seconds(t0);
      npQuiet([&] {
        npLoadGroupsFree(h);
        npContextFree(h);
      });
      return seconds;
    };
    headless += headlessLoad(false);
    threaded += headlessLoad(true);
    // In the running program: the loader on its thread, the frame loop on this one.
    NPdata* d = LoopContext();
    NPquietStdout quiet;
    // The empty scene's first frames (the window must be showing for GLUT to draw it).
    for (double until = npGetTime() + 10.0; d->win.frame_count < 10 && npGetTime() < until;) glutMainLoopEvent();
    d->win.lock_wait_max = 0;
    NPloadState* s = npLoadStateNew(path.c_str(), d);
    s->file = fopen(path.c_str(), "rb");
    std::atomic<bool> done{false};
    double end = 0;
    int before = d->win.frame_count;
    double t0 = npGetTime();
    std::thread loader([&] {
      npLoadCSVRun(s);
      end = npGetTime();
      done = true;
    });
    while (!done.load()) glutMainLoopEvent();
    loader.join();
    frames += d->win.frame_count - before;
    loop += end - t0;
    wait = std::max(wait, d->win.lock_wait_max);
    // The first frame that starts after the load ended shows the whole table.
    int shown = d->win.frame_count;
    while (d->win.frame_count < shown + 1) glutMainLoopEvent();
    glFinish();
    first += Seconds(t0);
    for (int i = 0; i < 2; i++) glutMainLoopEvent();  // the GL driver settles on the new scene
    double f0 = npGetTime();
    glutMainLoopEvent();
    glFinish();
    detail += Seconds(f0);
    for (int level = 0; level < 6; level++) drawn[level] = d->win.detail.drawn[level];
    cam_z = d->node.current_cam ? d->node.current_cam->translate.z : 0.0f;
    d->win.detail.full_detail = true;
    f0 = npGetTime();
    glutMainLoopEvent();
    glFinish();
    full += Seconds(f0);
    npLoadGroupsFree(d);
    npContextFree(d);
  }
  double k = static_cast<double>(state.iterations());
  state.counters["loop_s"] = loop / k;
  state.counters["headless_s"] = headless / k;
  state.counters["ratio"] = loop / headless;
  state.counters["thread_s"] = threaded / k;
  state.counters["ratio_to_thread"] = loop / threaded;
  state.counters["frames"] = frames / k;
  state.counters["max_wait_ms"] = wait * 1e3;
  state.counters["first_image_s"] = first / k;
  state.counters["detail_ms"] = detail / k * 1e3;
  state.counters["full_ms"] = full / k * 1e3;
  const char* names[6] = {"n_full", "n_16", "n_10", "n_6", "n_point", "n_skip"};
  for (int level = 0; level < 6; level++) state.counters[names[level]] = drawn[level];
  state.counters["camera_z"] = cam_z;
}

BENCHMARK(BM_LoadWhileDrawing)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWhileDrawing)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWhileDrawing)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int gargc = 1;
  char arg0[] = "bench_frameload";
  char* gargv[] = {arg0, nullptr};
  glutInit(&gargc, gargv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(kW, kH);
  glutCreateWindow("bench_frameload");
  npRegisterCallbacks(nullptr);
  for (int i = 0; i < 5; i++) glutMainLoopEvent();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto& [n, path] : gPaths) remove(path.c_str());
  return 0;
}
