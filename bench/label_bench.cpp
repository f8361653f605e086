// Labels of a large scene under the X server (Mesa), 1280 x 720: 100,000 labelled spheres in view
// (the drawing benchmarks' field of spheres, each titled "Site N"), one whole frame through the
// camera view with the labels in Fixed Size against the same frame with labels hidden (tag view mode
// 0), and the label layout alone (size factors, priorities, decluttering) over the screen tag list
// that frame filled.
// Counters: frame_ms, no_label_ms, label_ms (the difference), layout_ms, candidates, shown.
#include <benchmark/benchmark.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <cstdio>
#include <vector>
#include "common/npglwindow.h"
#include "common/npquiet.h"
#include "npbenchspheres.h"
#include "core/npdata.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "platform/npos.h"
#include "render/npdraw.h"
#include "render/npframe.h"
#include "render/nplabel.h"
#include "render/nptag.h"

namespace {

constexpr int kW = 1280, kH = 720;

NPdata* gData100k = nullptr;

NPdata* Scene(int n) {
  if (gData100k) return gData100k;
  NPquietStdout quiet;
  NPdata* d = npQuietContext();
  npFontsInit(d);
  npFrameReshape(kW, kH);
  NPnode* cam = d->node.current_cam;
  cam->rotate_rate = {0, 0, 0};
  cam->rotate_vec = npCameraViewDir(cam->rotate);
  NPsceneGuard guard(d);
  char title[32];
  int i = 0;
  for (NPnode* g : npBenchSpheres(d, n)) {
    snprintf(title, sizeof title, "Site %d", i++);
    npTagSetText(g->tag, title, d);
    g->tag_mode = 1;
  }
  gData100k = d;
  return d;
}

double Frame(NPdata* d, int tag_view) {
  d->node.current_cam->tag_mode = tag_view;
  double t0 = npGetTime();
  {
    NPsceneGuard guard(d);
    npCameraView(d);
  }
  glFinish();
  return npGetTime() - t0;
}

void BM_LabelledFrame(benchmark::State& state) {
  NPdata* d = Scene(static_cast<int>(state.range(0)));
  Frame(d, kNPtagViewFixed);  // warm-up: the titles are measured, the glyph textures filled
  Frame(d, kNPtagViewHide);
  double with = 0, without = 0;
  long frames = 0;
  for (auto _ : state) {
    with += Frame(d, kNPtagViewFixed);
    without += Frame(d, kNPtagViewHide);
    frames++;
  }
  // The layout alone, over the list a labelled frame fills (the frame's own draw empties it).
  d->node.current_cam->tag_mode = kNPtagViewFixed;
  double layout = 0;
  int shown = 0, candidates = 0;
  for (int k = 0; k < 5; k++) {
    d->tags.screen_count = 0;
    {
      // The scene alone through the camera's look-at fills the screen tag list (no HUD to empty it).
      NPsceneGuard guard(d);
      const NPnode* cam = d->node.current_cam;
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      gluLookAt(cam->translate.x, cam->translate.y, cam->translate.z, cam->translate.x + cam->rotate_vec.x,
                cam->translate.y + cam->rotate_vec.y + 1e-8, cam->translate.z + cam->rotate_vec.z, 0, 0, 1);
      npDrawScene(d);
    }
    candidates = d->tags.screen_count;
    double t0 = npGetTime();
    shown = npTagsLayout(d);
    layout += npGetTime() - t0;
    d->tags.screen_count = 0;
  }
  // The placement alone (priority sort and the overlap tests) over the same items, measured.
  int count = 0;
  const NPlabelItem* laid = npTagsLaidOut(&count);
  std::vector<NPlabelItem> items(laid, laid + count);
  std::vector<int> order(items.size());
  double t0 = npGetTime();
  for (int k = 0; k < 5; k++)
    npLabelLayout(items.data(), count, nullptr, 0, kW, kH, 16383, order.data());
  state.counters["placement_ms"] = (npGetTime() - t0) / 5 * 1e3;
  state.counters["frame_ms"] = with / frames * 1e3;
  state.counters["no_label_ms"] = without / frames * 1e3;
  state.counters["label_ms"] = (with - without) / frames * 1e3;
  state.counters["layout_ms"] = layout / 5 * 1e3;
  state.counters["candidates"] = candidates;
  state.counters["shown"] = shown;
}
BENCHMARK(BM_LabelledFrame)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  npGLWindowOpen("bench_label", kW, kH);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
