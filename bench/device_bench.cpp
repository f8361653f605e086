// Stereo display and 3D mouse costs. A 3D-mouse motion event with N selected glyphs (Move tool) is
// set beside a bare loop that writes the same three rates into the same nodes through a flat
// pointer array (ratio dof / bare; 100k against 1M shows the growth). Under the X server with the
// test runtime, a stereo frame of N glyphs (both eyes) is set beside a mono frame of the same scene
// (ratio stereo / mono; two eye draws make 2 the natural figure).
#include <benchmark/benchmark.h>
#include <GL/freeglut.h>
#include <chrono>
#include <cstdlib>
#include <vector>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "device/npdof.h"
#include "device/npzspace.h"
#include "device/zs_fixture.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "render/npframe.h"
#include "render/npgeometry.h"
#include "types/npmat.h"
#include "npbenchwindow.h"

namespace {

constexpr int kW = 800, kH = 600;

// A context with `count` selected glyphs on the main grid, the first one current.
NPdata* Selected(int count, std::vector<NPnode*>* all) {
  NPquietStdout quiet;
  NPdata* d = npQuietContext();
  for (int i = 0; i < count; i++) {
    NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    n->selected = 1;
    n->branch_level = 1 + i % 3;
    all->push_back(n);
  }
  npSelectNode(all->front(), d);
  npFrameSelectionList(d);
  d->devices.dof = {3, 0, 2};  // edit mode, Move
  return d;
}

void BM_DofMotion(benchmark::State& state) {
  std::vector<NPnode*> all;
  NPdata* d = Selected((int)state.range(0), &all);
  auto t0 = std::chrono::steady_clock::now();
  const int reps = 20;
  for (int k = 0; k < reps; k++)
    for (NPnode* n : all) {
      n->translate_rate.x = 1e-5f * k;
      n->translate_rate.y = 2e-5f;
      n->translate_rate.z = 3e-5f;
    }
  benchmark::ClobberMemory();
  double bare = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
  double dof = 0;
  long events = 0;
  for (auto _ : state) {
    auto a = std::chrono::steady_clock::now();
    npDofMotion(40 + (int)(events % 7), 30, -20);
    dof += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    events++;
  }
  state.counters["dof_us"] = dof / events * 1e6;
  state.counters["bare_us"] = bare * 1e6;
  state.counters["ratio"] = dof / events / bare;
  NPquietStdout quiet;
  npContextFree(d);
}

#ifdef TAVU_ZSRUNTIME_DIR
// Stereo against mono over the same scene of `count` glyphs in the bench's window.
void BM_StereoFrame(benchmark::State& state) {
  NPzsScript zs;
  if (!zs.Open()) {
    state.SkipWithError("test runtime not found");
    return;
  }
  NPdata* d;
  {
    NPquietStdout quiet;
    d = npQuietContext();
  }
  npGeometryListsBuild(d);
  npFrameReshape(kW, kH);
  NPnode* cam = d->node.current_cam;
  cam->translate = {0, 0, 420};
  cam->rotate = {0, 0, 0};
  cam->proximity = {0, 0, 0};
  cam->rotate_vec = npCameraViewDir(cam->rotate);
  int count = (int)state.range(0);
  for (int i = 0; i < count; i++) {
    NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    n->translate = {-170.0f + 340.0f * (i % 40) / 40, -85.0f + 170.0f * (i / 40 % 25) / 25, 0};
    n->np_topo_id = 1;
    n->np_geometry_id = 1 + 2 * (i % 8);
    n->scale = {1.5f, 1.5f, 1.5f};
  }
  // Each eye a little beside the camera, through the camera's own perspective.
  NPmat4 p;
  npMatPerspective(&p, 35.0f, (float)kW / kH, 0.2f, 2000.0f);
  zs.matrix(kNPzsTestProjLeft, p.m);
  zs.matrix(kNPzsTestProjRight, p.m);
  zs.matrix(kNPzsTestViewLeft, NPzsMat::Translate(3, 0, 0).m);
  zs.matrix(kNPzsTestViewRight, NPzsMat::Translate(-3, 0, 0).m);
  int r;
  {
    NPquietStdout quiet;
    r = npZsInit(d);
  }
  if (r != 0) {
    state.SkipWithError("stereo start-up failed");
    return;
  }
  double stereo = 0, mono = 0;
  long frames = 0;
  for (auto _ : state) {
    double t0 = npGetTime();
    {
      NPsceneGuard guard(d);
      npCameraView(d);
    }
    glFinish();
    double t1 = npGetTime();
    d->stereo.active = false;
    {
      NPsceneGuard guard(d);
      npCameraView(d);
    }
    glFinish();
    d->stereo.active = true;
    double t2 = npGetTime();
    stereo += t1 - t0;
    mono += t2 - t1;
    frames++;
  }
  state.counters["stereo_ms"] = stereo / frames * 1e3;
  state.counters["mono_ms"] = mono / frames * 1e3;
  state.counters["ratio"] = stereo / mono;
  NPquietStdout quiet;
  npZsShutdown(d);
  npFreeWindow(d);
  npContextFree(d);
  zs.Close();
}
BENCHMARK(BM_StereoFrame)->Arg(1000)->Iterations(10)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_DofMotion)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DofMotion)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  npBenchWindow("bench_device", kW, kH);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
