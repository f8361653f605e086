// Scene drawing speed under the X server (Mesa), in a 1280 x 720 window:
// - BM_Draw: N glyphs of mixed geometries (a tenth of them roots on the main grid, the rest their
//   children on the roots' topologies) drawn by the real scene draw, against a bare loop that loads
//   the same matrices and colours and calls the same display lists, in the same run.
// - BM_Spheres: N solid spheres at seeded random points spread over the default view, drawn with
//   detail by screen size, at full detail, and by the bare loop, in the same run.
// - BM_PickPass: the pick pass beside a normal frame.
// Also the allocations the program's own code makes per frame (malloc, calloc, realloc and operator
// new called from this executable, which holds the whole program library; the GL driver's own
// allocations in its shared libraries are not ours and are left out — they dominate any heap-size
// figure).
// Counters: scene_ms (detail by screen size), full_ms, bare_ms per frame; ratio = scene / bare;
// full_over_scene; pick_ms; own_allocs per frame; the glyphs drawn per level in the last frame.
#include <benchmark/benchmark.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <atomic>
#include <cstdio>
#include <new>
#include <vector>
#include "common/npglwindow.h"
#include "common/npquiet.h"
#include "npbenchspheres.h"
#include "core/npdata.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "platform/npos.h"
#include "render/npdetail.h"
#include "render/npdraw.h"
#include "render/npframe.h"
#include "render/npgeometry.h"
#include "types/npmat.h"

// ---- Allocation count of the program's own code -----------------------------------------------
// The allocator entry points are replaced by forwarders that count the calls made from this
// executable's text while counting is on.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
extern char __executable_start;
extern char etext;
}
static std::atomic<bool> gCounting{false};
static std::atomic<long> gOwnAllocs{0};

static inline void CountCaller(void* ret) {
  if (gCounting.load(std::memory_order_relaxed) && (char*)ret >= &__executable_start && (char*)ret < &etext)
    gOwnAllocs.fetch_add(1, std::memory_order_relaxed);
}

extern "C" void* malloc(size_t n) {
  CountCaller(__builtin_return_address(0));
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t c, size_t n) {
  CountCaller(__builtin_return_address(0));
  return __libc_calloc(c, n);
}
extern "C" void* realloc(void* p, size_t n) {
  CountCaller(__builtin_return_address(0));
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }
void* operator new(size_t n) {
  CountCaller(__builtin_return_address(0));
  void* p = __libc_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) {
  CountCaller(__builtin_return_address(0));
  void* p = __libc_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace {

constexpr int kW = 1280, kH = 720;

// The bench's context and the bare loop's draw list, rebuilt when N changes.
struct BenchScene {
  NPdata* data = nullptr;
  int n = 0;
  struct Item {
    NPmat4 model;
    NPubyteRGBA color;
    int list;
  };
  std::vector<Item> items;
};
BenchScene gScene;

const int kRootTopos[] = {kNPtopoCube, kNPtopoSphere, kNPtopoTorus, kNPtopoCylinder, kNPtopoPin, kNPtopoPlane};

// Model matrix the scene draw gives a glyph's geometry list (transform and geometry offset), for
// the bare loop. Mirrors the draw: root scale, child placement, pin head, geometry offsets.
NPmat4 GeometryMatrix(NPnode* n, const NPmat4& frame) {
  NPmat4 m = frame;
  int g = n->np_geometry_id;
  if (g == 4 || g == 5 || g == 18 || g == 19 || ((g == 16 || g == 17) && n->np_topo_id != kNPtopoPin))
    npMatTranslate(&m, 0, 0, -1);
  return m;
}

// A fresh context for the scene the benchmarks draw next (key: the scene's size, negative for spheres),
// with the lists built and the view reshaped to the window.
NPdata* NewScene(int key) {
  if (gScene.data) {
    npFreeWindow(gScene.data);
    npContextFree(gScene.data);
  }
  NPdata* data = npQuietContext();
  gScene.data = data;
  gScene.n = key;
  gScene.items.clear();
  npGeometryListsBuild(data);
  npFrameReshape(kW, kH);
  data->mouse.pick_mode = 1;
  return data;
}

void BuildScene(int n) {
  NPdata* data = NewScene(n);
  NPnode* cam = data->node.current_cam;
  cam->translate = {0, 0, 420};
  cam->rotate = {0, 0, 0};
  cam->proximity = {0, 0, 0};
  cam->rotate_vec = npCameraViewDir(cam->rotate);

  NPsceneGuard guard(data);
  int roots = n / 10;
  int side = 1;
  while (side * side * 2 < roots) side++;
  for (int r = 0; r < roots; r++) {
    NPnode* root = npNodeNew(kNPnodeGlyph, data->node.grid, data);
    root->translate = {-170.0f + 340.0f * (r % (2 * side)) / (2 * side), -85.0f + 170.0f * (r / (2 * side)) / side, 0};
    root->np_topo_id = kRootTopos[r % 6];
    root->np_geometry_id = kNPtopoTable[root->np_topo_id].geometry;
    root->scale = {1.5f, 1.5f, 1.5f};
    root->color = {(uint8_t)(r * 37), (uint8_t)(r * 91), 200, 255};
    NPmat4 rm;
    npMatIdentity(&rm);
    npPlaceRoot(&rm, root, data->node.grid);
    npMatScale(&rm, root->scale.x, root->scale.y, root->scale.z);
    gScene.items.push_back({GeometryMatrix(root, rm), root->color, root->np_geometry_id});
    for (int c = 0; c < 9; c++) {
      NPnode* k = npNodeNew(kNPnodeGlyph, root, data);
      k->np_topo_id = kNPtopoCube;  // children carry no children: the topology only sets the offset
      k->np_geometry_id = (r * 9 + c) % kNPgeometryBuiltIn;
      if (k->np_geometry_id == 7) k->np_geometry_id = 15;  // the solid torus is covered by the roots
      k->translate = {-160.0f + 40.0f * c, 20.0f * (c % 3), 0};
      k->subspace = 5;
      k->color = {200, (uint8_t)(c * 25), (uint8_t)(r * 13), 255};
      NPmat4 km = rm;
      npPlaceChild(&km, k, root);
      gScene.items.push_back({GeometryMatrix(k, km), k->color, k->np_geometry_id});
    }
  }
}

// N solid spheres at seeded random points over the default view (scale 0.5 .. 2), as data roots.
void BuildSpheres(int n) {
  NPdata* data = NewScene(-n);
  NPnode* cam = data->node.current_cam;
  cam->rotate_rate = {0, 0, 0};
  cam->rotate_vec = npCameraViewDir(cam->rotate);  // the default camera, looking down at the grid
  NPsceneGuard guard(data);
  for (NPnode* g : npBenchSpheres(data, n)) {
    NPmat4 m;
    npMatIdentity(&m);
    npPlaceRoot(&m, g, data->node.grid);
    npMatScale(&m, g->scale.x, g->scale.y, g->scale.z);
    gScene.items.push_back({m, g->color, g->np_geometry_id});
  }
}

void Ensure(int n) {
  if (gScene.n != n || !gScene.data) BuildScene(n);
}

void EnsureSpheres(int n) {
  if (gScene.n != -n || !gScene.data) BuildSpheres(n);
}

// One frame through the camera view, with or without detail by screen size; returns seconds.
double SceneFrame(NPdata* data, bool full) {
  data->win.detail.full_detail = full;
  double t0 = npGetTime();
  {
    NPsceneGuard guard(data);
    npCameraView(data);
  }
  glFinish();
  data->win.detail.full_detail = false;
  return npGetTime() - t0;
}

void BareFrame(NPdata* data) {
  NPnode* cam = data->node.current_cam;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(cam->translate.x, cam->translate.y, cam->translate.z, cam->translate.x + cam->rotate_vec.x,
            cam->translate.y + cam->rotate_vec.y + 1e-8, cam->translate.z + cam->rotate_vec.z, 0, 0, 1);
  NPmat4 view, mv;
  glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
  npGLFrameState(data);
  glEnable(GL_CULL_FACE);
  glEnable(GL_NORMALIZE);
  NPnode* grid = data->node.grid;
  glLoadMatrixf(view.m);
  npDrawGrid(grid, data);
  GLuint base = data->win.geometry_base;
  glEnable(GL_LIGHTING);
  for (const BenchScene::Item& it : gScene.items) {
    npMatMul(&mv, view, it.model);
    glLoadMatrixf(mv.m);
    glColor4ub(it.color.r, it.color.g, it.color.b, it.color.a);
    glCallList(base + it.list);
  }
}

void BM_Draw(benchmark::State& state) {
  Ensure((int)state.range(0));
  NPdata* data = gScene.data;
  double scene = 0, bare = 0, full = 0;
  long frames = 0;
  // Warm-up frames first: the GL driver grows its own pools on the first frames of a scene.
  for (int i = 0; i < 2; i++) {
    {
      NPsceneGuard guard(data);
      npCameraView(data);
    }
    BareFrame(data);
    glFinish();
  }
  gOwnAllocs = 0;
  for (auto _ : state) {
    double t0 = npGetTime();
    gCounting = true;
    {
      NPsceneGuard guard(data);
      npCameraView(data);
    }
    gCounting = false;
    glFinish();
    double t1 = npGetTime();
    BareFrame(data);
    glFinish();
    double t2 = npGetTime();
    scene += t1 - t0;
    bare += t2 - t1;
    full += SceneFrame(data, true);
    frames++;
  }
  state.counters["scene_ms"] = scene / frames * 1e3;
  state.counters["full_ms"] = full / frames * 1e3;
  state.counters["bare_ms"] = bare / frames * 1e3;
  state.counters["ratio"] = scene / bare;
  state.counters["glyphs"] = (double)gScene.items.size();
  state.counters["own_allocs"] = (double)gOwnAllocs.load() / frames;
}

void BM_Spheres(benchmark::State& state) {
  EnsureSpheres((int)state.range(0));
  NPdata* data = gScene.data;
  SceneFrame(data, false);  // warm-up: the GL driver grows its own pools on the first frames
  BareFrame(data);
  glFinish();
  double scene = 0, full = 0, bare = 0;
  long frames = 0;
  gOwnAllocs = 0;
  for (auto _ : state) {
    gCounting = true;
    scene += SceneFrame(data, false);
    gCounting = false;
    full += SceneFrame(data, true);
    double t0 = npGetTime();
    BareFrame(data);
    glFinish();
    bare += npGetTime() - t0;
    frames++;
  }
  SceneFrame(data, false);
  const NPdetailState& d = data->win.detail;
  state.counters["scene_ms"] = scene / frames * 1e3;
  state.counters["full_ms"] = full / frames * 1e3;
  state.counters["bare_ms"] = bare / frames * 1e3;
  state.counters["full_over_scene"] = full / scene;
  state.counters["ratio"] = scene / bare;
  state.counters["own_allocs"] = (double)gOwnAllocs.load() / frames;
  state.counters["n_full"] = d.drawn[0];
  state.counters["n_16"] = d.drawn[1];
  state.counters["n_10"] = d.drawn[2];
  state.counters["n_6"] = d.drawn[3];
  state.counters["n_point"] = d.drawn[kNPdetailPoint];
  state.counters["n_skip"] = d.drawn[kNPdetailSkip];
}

void BM_PickPass(benchmark::State& state) {
  Ensure((int)state.range(0));
  NPdata* data = gScene.data;
  double pick = 0, scene = 0;
  long frames = 0;
  for (auto _ : state) {
    double t0 = npGetTime();
    {
      NPsceneGuard guard(data);
      benchmark::DoNotOptimize(npPickRender(kW / 2, kH / 2, data));
    }
    double t1 = npGetTime();
    {
      NPsceneGuard guard(data);
      npCameraView(data);
    }
    glFinish();
    double t2 = npGetTime();
    pick += t1 - t0;
    scene += t2 - t1;
    frames++;
  }
  state.counters["pick_ms"] = pick / frames * 1e3;
  state.counters["scene_ms"] = scene / frames * 1e3;
  state.counters["pick_vs_scene"] = pick / scene;
}

BENCHMARK(BM_Draw)->Arg(1000)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spheres)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spheres)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spheres)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickPass)->Arg(1000)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickPass)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  npGLWindowOpen("bench_draw", kW, kH);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
