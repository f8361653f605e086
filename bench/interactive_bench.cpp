// Interactive frames under the X server (Mesa), in a 1280 x 720 window, with the HUD and its fonts, as
// the display call draws them (frame update, then the draw that keeps the scene image, then the
// overlay; glFinish in place of the swap unless a figure names the swap):
// - BM_StillFrame: a still scene of N spheres (nothing changes: the kept image and the overlay)
//   against the HUD-only draw (clear and overlay, no scene); full_ms is the full scene's frame;
//   a pick on a HUD item: alone and with the frame after it, and a pick in the scene.
// - BM_InputFrame: input that changes only the overlay, through the program's own key and button
//   handlers, each with the frame after it, beside the still frame: a console keystroke, the HUD
//   level key, a click on a HUD item (the heading item), and for contrast a key that changes the
//   scene (the background); *_kept is the share of those frames that kept the scene image.
// - BM_MovingFrame: the camera turns a little every frame over N spheres: moving_ms against the
//   frame budget (ratio_to_budget), the share of glyphs the reduced scene drew, and rest_ms, from the
//   last move until the full image is drawn.
// - BM_SmallSpheres: N spheres a few pixels across (shaded point sprites) drawn in full each frame,
//   against a bare glDrawArrays(GL_POINTS) of N vertices from a vertex buffer (ratio_to_points).
// - BM_SmallFrame: 1,000 glyphs while the camera turns, split into the frame update, the scene,
//   the tags, the overlay (HUD text, items, console) and the buffer swap; still_ms for a still frame.
// - BM_LoopFrame: frames of the real loop (display callback through GLUT's event loop, limiter and
//   swap included), still and turning, with the 60 fps limiter and without it.
// - BM_Mixed: mixed shapes: the directory tree of /usr/share/doc and the demo dataset repeated to
//   about 100k glyphs, with detail by screen size against full detail, and a moving frame.
#include <benchmark/benchmark.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include "common/npglwindow.h"
#include "common/npquiet.h"
#include "npbenchspheres.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "interact/npkey.h"
#include "interact/npmouse.h"
#include "gen/npfileviz.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nptopo.h"
#include "platform/npos.h"
#include "render/npdetail.h"
#include "render/npframe.h"
#include "render/npgeometry.h"
#include "render/nphud.h"
#include "render/npkeep.h"
#include "render/nptag.h"

namespace {

constexpr int kW = 1280, kH = 720;

NPdata* gCtx = nullptr;
std::string gKey;

// A context as the program makes it for its window: fonts, lists, the view reshaped to the window,
// the default camera still and looking at the grid.
NPdata* Fresh(const std::string& key) {
  if (gCtx) {
    npQuiet([&] {
      npFreeWindow(gCtx);
      npContextFree(gCtx);
    });
  }
  NPdata* d = npQuietContext();
  gCtx = d;
  gData = d;
  gKey = key;
  d->start.commands_accepted = true;
  npQuiet([&] { npFontsInit(d); });
  npGeometryListsBuild(d);
  npFrameReshape(kW, kH);
  d->mouse.pick_mode = 1;
  NPnode* cam = d->node.current_cam;
  cam->rotate_rate = {0, 0, 0};
  cam->rotate_vec = npCameraViewDir(cam->rotate);
  d->win.frame_count = 6;  // past the sixth frame's command line
  return d;
}

// N spheres over the default view, at `size` times the shared field's scale.
NPdata* Spheres(int n, float size) {
  std::string key = "spheres" + std::to_string(n) + "x" + std::to_string(size);
  if (gCtx && gKey == key) return gCtx;
  NPdata* d = Fresh(key);
  NPsceneGuard guard(d);
  for (NPnode* g : npBenchSpheres(d, n)) g->scale = {g->scale.x * size, g->scale.y * size, g->scale.z * size};
  return d;
}

// One display frame without the swap; seconds.
double Frame(NPdata* d) {
  double t0 = npGetTime();
  npFrameUpdate(d);
  {
    NPsceneGuard guard(d, false);
    d->win.keep.enabled = true;
    npCameraView(d);
    d->win.keep.enabled = false;
  }
  glFinish();
  return npGetTime() - t0;
}

// Frames until the full scene is kept.
void Settle(NPdata* d) {
  for (int i = 0; i < 20; i++) {
    Frame(d);
    if (d->win.keep.last == 0 && !d->win.keep.reduced) return;
  }
}

// The camera's look-at as the model-view matrix.
void LookAt(NPdata* d) {
  NPnode* cam = d->node.current_cam;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(cam->translate.x, cam->translate.y, cam->translate.z, cam->translate.x + cam->rotate_vec.x,
            cam->translate.y + cam->rotate_vec.y + 1e-8, cam->translate.z + cam->rotate_vec.z, 0, 0, 1);
}

// The HUD alone: the frame's clear and the overlay; seconds.
double HudOnly(NPdata* d) {
  double t0 = npGetTime();
  LookAt(d);
  npGLFrameState(d);
  npFrameDrawOverlay(d);
  glFinish();
  return npGetTime() - t0;
}

void Turn(NPdata* d, float degrees) {
  NPnode* cam = d->node.current_cam;
  cam->rotate.y += degrees;
  cam->rotate_vec = npCameraViewDir(cam->rotate);
}

int Drawn(const NPdetailState& s) { return s.drawn[0] + s.drawn[1] + s.drawn[2] + s.drawn[3] + s.drawn[kNPdetailPoint]; }

void BM_StillFrame(benchmark::State& state) {
  NPdata* d = Spheres((int)state.range(0), 1.0f);
  Settle(d);
  double full = d->win.keep.full_seconds;
  double still = 0, hud = 0;
  for (auto _ : state) {
    still += Frame(d);
    hud += HudOnly(d);
  }
  double n = (double)state.iterations();
  // A pick on a HUD item (the frame rate box), which finds it in the HUD alone, then the next frame;
  // the pick is no change of the scene (BM_InputFrame has the whole click).
  double t0 = npGetTime();
  int id = 0;
  {
    NPsceneGuard guard(d, false);
    id = npPickRender(kW - 60, kH - 10, d);
  }
  double t1 = npGetTime();
  Frame(d);
  double t2 = npGetTime();
  {
    NPsceneGuard guard(d, false);
    benchmark::DoNotOptimize(npPickRender(kW / 2, kH / 2, d));
  }
  double t3 = npGetTime();
  Settle(d);
  state.counters["still_ms"] = still / n * 1e3;
  state.counters["hud_only_ms"] = hud / n * 1e3;
  state.counters["still_over_hud"] = still / hud;
  state.counters["full_ms"] = full * 1e3;
  state.counters["hud_pick_ms"] = (t1 - t0) * 1e3;
  state.counters["hud_click_frame_ms"] = (t2 - t0) * 1e3;
  state.counters["scene_pick_ms"] = (t3 - t2) * 1e3;
  state.counters["hud_item_found"] = id > 0 && d->node.id[id] && d->node.id[id]->type == kNPnodeHUD;
}

// Window pixel (from the top left) of a HUD item, found by picks over a small scene (the HUD's
// layout depends only on the window); cached for every N.
bool HudItemPixel(int item, int* x, int* y) {
  static int found_x = -1, found_y = -1;
  if (found_x < 0) {
    NPdata* d = Spheres(1000, 1.0f);
    NPnode* want = npHudItem(item, d);
    NPsceneGuard guard(d, false);
    for (int wy = 2; want && wy < kH && found_x < 0; wy += 4)
      for (int wx = 2; wx < kW && found_x < 0; wx += 4)
        if (npPickRender(wx, wy, d) == want->id) {
          found_x = wx;
          found_y = kH - wy;
        }
  }
  *x = found_x;
  *y = found_y;
  return found_x >= 0;
}

void BM_InputFrame(benchmark::State& state) {
  int hx = 0, hy = 0;
  bool hud_found = HudItemPixel(kNPhudHeading, &hx, &hy);
  NPdata* d = Spheres((int)state.range(0), 1.0f);
  // As a user works: glyph mode, a glyph current (a HUD click hands it back on release).
  d->mouse.pick_mode = 3;
  for (int i = 1; i <= d->node.max_id; i++) {
    NPnode* n = d->node.id[i];
    if (n && n->type == kNPnodeGlyph) {
      NPsceneGuard guard(d);
      npSelectNode(n, d);
      break;
    }
  }
  d->win.cam.orbit_smooth = false;
  Settle(d);
  double still = 0, console = 0, hud_key = 0, click = 0, scene_key = 0;
  long console_kept = 0, hud_key_kept = 0, click_kept = 0, scene_key_kept = 0;
  auto timed = [d](const auto& input, long* kept) {
    double t0 = npGetTime();
    input();
    Frame(d);
    *kept += d->win.keep.last == 0;
    return npGetTime() - t0;
  };
  for (auto _ : state) {
    still += Frame(d);
    npKeyEvent('\r', false, true, d);  // the console opens (an overlay command)
    Frame(d);
    console += timed([d] { npKeyEvent('a', false, true, d); }, &console_kept);
    npKeyEvent(27, false, true, d);  // and closes
    Frame(d);
    hud_key += timed([d] { npKeyEvent('m', false, true, d); }, &hud_key_kept);
    for (int i = 0; i < 3; i++) npKeyEvent('m', false, true, d);  // round the four levels, items shown
    click += timed(
        [d, hx, hy] {
          npMouseButtonEvent(GLUT_LEFT_BUTTON, GLUT_DOWN, hx, hy, npGetTime(), d);
          npMouseButtonEvent(GLUT_LEFT_BUTTON, GLUT_UP, hx, hy, npGetTime(), d);
        },
        &click_kept);
    scene_key += timed([d] { npKeyEvent('b', false, true, d); }, &scene_key_kept);
    Settle(d);
  }
  double n = (double)state.iterations();
  state.counters["still_ms"] = still / n * 1e3;
  state.counters["console_key_frame_ms"] = console / n * 1e3;
  state.counters["hud_key_frame_ms"] = hud_key / n * 1e3;
  state.counters["hud_click_frame_ms"] = click / n * 1e3;
  state.counters["scene_key_frame_ms"] = scene_key / n * 1e3;
  state.counters["console_key_kept"] = console_kept / n;
  state.counters["hud_key_kept"] = hud_key_kept / n;
  state.counters["hud_click_kept"] = click_kept / n;
  state.counters["scene_key_kept"] = scene_key_kept / n;
  state.counters["hud_item_found"] = hud_found;
  gKey.clear();  // the HUD level, mode and current node changed: the next benchmark starts afresh
}

void BM_MovingFrame(benchmark::State& state) {
  NPdata* d = Spheres((int)state.range(0), 1.0f);
  Settle(d);
  int full_drawn = Drawn(d->win.detail);
  double full = d->win.keep.full_seconds;
  Turn(d, 0.5f);
  Frame(d);  // the first reduced frame fits its share from the full frame's time
  double moving = 0;
  long reduced = 0;
  int drawn = 0;
  for (auto _ : state) {
    Turn(d, 0.5f);
    moving += Frame(d);
    reduced += d->win.keep.last == 2;
    drawn = Drawn(d->win.detail);
  }
  double t0 = npGetTime();
  for (int i = 0; i < 20 && d->win.keep.last != 1; i++) Frame(d);
  double rest = npGetTime() - t0;
  double n = (double)state.iterations();
  state.counters["moving_ms"] = moving / n * 1e3;
  state.counters["budget_ms"] = d->win.keep.budget * 1e3;
  state.counters["ratio_to_budget"] = moving / n / d->win.keep.budget;
  state.counters["reduced_frames"] = (double)reduced / n;
  state.counters["drawn_share"] = full_drawn ? (double)drawn / full_drawn : 0.0;
  state.counters["full_ms"] = full * 1e3;
  state.counters["rest_ms"] = rest * 1e3;
}

// The bare floor: N points of the same positions and colours from a vertex buffer, one call.
struct BarePoints {
  GLuint buffer = 0;
  int count = 0;
};

BarePoints MakeBarePoints(NPdata* d) {
  std::vector<NPdetailPoint> pts;
  for (int i = 0; i <= d->node.max_id; i++) {
    NPnode* n = d->node.id[i];
    if (!n || n->type != kNPnodeGlyph) continue;
    const NPnode* g = d->node.grid;
    pts.push_back({g->scale.x * n->translate.x, g->scale.y * n->translate.y, g->scale.z * n->translate.z,
                   {n->color.r, n->color.g, n->color.b, 255}});
  }
  BarePoints b;
  glGenBuffers(1, &b.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(NPdetailPoint) * pts.size(), pts.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  b.count = (int)pts.size();
  return b;
}

double BareFrame(NPdata* d, const BarePoints& b) {
  double t0 = npGetTime();
  LookAt(d);
  npGLFrameState(d);
  glDisable(GL_LIGHTING);
  glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(NPdetailPoint), nullptr);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(NPdetailPoint), reinterpret_cast<const void*>(12));
  glDrawArrays(GL_POINTS, 0, b.count);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glFinish();
  return npGetTime() - t0;
}

// The full scene's frame (no kept image): camera view with scene and HUD.
double SceneFrame(NPdata* d) {
  double t0 = npGetTime();
  {
    NPsceneGuard guard(d, false);
    npCameraView(d);
  }
  glFinish();
  return npGetTime() - t0;
}

void BM_SmallSpheres(benchmark::State& state) {
  NPdata* d = Spheres((int)state.range(0), 0.35f);
  SceneFrame(d);
  BarePoints b = MakeBarePoints(d);
  BareFrame(d, b);
  double scene = 0, bare = 0;
  for (auto _ : state) {
    scene += SceneFrame(d);
    bare += BareFrame(d, b);
  }
  glDeleteBuffers(1, &b.buffer);
  const NPdetailState& s = d->win.detail;
  double n = (double)state.iterations();
  state.counters["scene_ms"] = scene / n * 1e3;
  state.counters["points_ms"] = bare / n * 1e3;
  state.counters["ratio_to_points"] = scene / bare;
  state.counters["n_sprite_or_point"] = s.drawn[kNPdetailPoint];
  state.counters["n_mesh"] = s.drawn[0] + s.drawn[1] + s.drawn[2] + s.drawn[3];
}

void BM_SmallFrame(benchmark::State& state) {
  NPdata* d = Spheres((int)state.range(0), 1.0f);
  Settle(d);
  double update = 0, scene = 0, tags = 0, overlay = 0, swap = 0, total = 0, still = 0;
  for (auto _ : state) {
    Turn(d, 0.5f);
    double t0 = npGetTime();
    npFrameUpdate(d);
    double t1 = npGetTime();
    {
      NPsceneGuard guard(d, false);
      LookAt(d);
      npFrameCameraMatrix(d);
      npFrameDrawScene(d);
      glFinish();
      double t2 = npGetTime();
      npFrameDrawTags(d);
      glFinish();
      double t3 = npGetTime();
      npFrameDrawOverlay(d);
      glFinish();
      double t4 = npGetTime();
      glutSwapBuffers();
      glFinish();
      double t5 = npGetTime();
      update += t1 - t0;
      scene += t2 - t1;
      tags += t3 - t2;
      overlay += t4 - t3;
      swap += t5 - t4;
      total += t5 - t0;
    }
    Settle(d);
    double s0 = npGetTime();
    Frame(d);
    glutSwapBuffers();
    glFinish();
    still += npGetTime() - s0;
  }
  double n = (double)state.iterations();
  state.counters["update_ms"] = update / n * 1e3;
  state.counters["scene_ms"] = scene / n * 1e3;
  state.counters["tags_ms"] = tags / n * 1e3;
  state.counters["overlay_ms"] = overlay / n * 1e3;
  state.counters["swap_ms"] = swap / n * 1e3;
  state.counters["frame_ms"] = total / n * 1e3;
  state.counters["still_frame_ms"] = still / n * 1e3;
}

// Copies node src's drawn fields, and its subtree, under parent.
void CopyTree(const NPnode* src, NPnode* parent, NPdata* d, int* budget) {
  if (*budget <= 0) return;
  NPnode* n = npNodeNew(src->type == kNPnodeLink ? kNPnodeGlyph : src->type, parent, d);
  if (!n) return;
  (*budget)--;
  n->np_geometry_id = src->np_geometry_id;
  n->np_topo_id = src->np_topo_id;
  n->translate = src->translate;
  n->rotate = src->rotate;
  n->scale = src->scale;
  n->color = src->color;
  n->ratio = src->ratio;
  n->subspace = src->subspace;
  for (int i = 0; i < src->child_count; i++)
    if (src->child[i] && src->child[i]->type != kNPnodeLink) CopyTree(src->child[i], n, d, budget);
}

NPdata* Demo100k() {
  if (gCtx && gKey == "demo") return gCtx;
  NPdata* d = Fresh("demo");
  std::string path = std::string(TAVU_SOURCE_DIR) + "/usr/demo/csv/demonode.csv";
  NPloadState* s = npLoadStateNew(path.c_str(), d);
  s->file = fopen(path.c_str(), "rb");
  npQuiet([&] { npLoadCSVRun(s); });
  NPsceneGuard guard(d);
  std::vector<NPnode*> roots;
  for (int i = kNPfixedRoots; i < d->node.root_count; i++)
    if (d->node.root[i] && d->node.root[i]->type == kNPnodeGlyph) roots.push_back(d->node.root[i]);
  // Copies of the demo's trees, shrunk and spread over the grid in tiles, until 100k glyphs.
  int budget = 100000 - (d->node.max_id > 0 ? d->node.max_id : 0);
  for (int tile = 0; budget > 0 && !roots.empty(); tile++) {
    for (NPnode* r : roots) {
      int before = budget;
      CopyTree(r, d->node.grid, d, &budget);
      if (budget == before) break;
      NPnode* copy = d->node.root[d->node.root_count - 1];
      copy->translate.x = r->translate.x * 0.1f - 170.0f + 17.0f * (tile % 20);
      copy->translate.y = r->translate.y * 0.1f - 95.0f + 9.5f * (tile / 20 % 20);
      copy->scale = {r->scale.x * 0.1f, r->scale.y * 0.1f, r->scale.z * 0.1f};
    }
  }
  return d;
}

NPdata* DocTree() {
  if (gCtx && gKey == "doc") return gCtx;
  NPdata* d = Fresh("doc");
  npQuiet([&] { npFileVizBuild("/usr/share/doc", d); });
  return d;
}

void Mixed(benchmark::State& state, NPdata* d) {
  // The view of the whole scene, as Home frames it.
  d->file.frame_request = 1;
  npFrameUpdate(d);
  Settle(d);
  double detail = 0, full = 0, moving = 0;
  for (auto _ : state) {
    detail += SceneFrame(d);
    d->win.detail.full_detail = true;
    full += SceneFrame(d);
    d->win.detail.full_detail = false;
    Turn(d, 0.5f);
    moving += Frame(d);
  }
  int glyphs = 0;
  for (int i = 0; i <= d->node.max_id; i++) glyphs += d->node.id[i] && d->node.id[i]->type == kNPnodeGlyph;
  double n = (double)state.iterations();
  state.counters["glyphs"] = glyphs;
  state.counters["detail_ms"] = detail / n * 1e3;
  state.counters["full_ms"] = full / n * 1e3;
  state.counters["full_over_detail"] = full / detail;
  state.counters["moving_ms"] = moving / n * 1e3;
}

void BM_MixedDocTree(benchmark::State& state) { Mixed(state, DocTree()); }
void BM_MixedDemo100k(benchmark::State& state) { Mixed(state, Demo100k()); }

// Frames of the real loop (GLUT's event loop calling the display callback, limiter and swap
// included): still and with the camera turning by its rate, with the 60 fps limiter and without it
// (frame period 0); milliseconds per frame.
double LoopFrames(NPdata* d, int frames) {
  glutDisplayFunc(npFrameDisplay);
  glutPostRedisplay();
  long first = d->win.keep.frames[0] + d->win.keep.frames[1] + d->win.keep.frames[2];
  auto shown = [&] { return d->win.keep.frames[0] + d->win.keep.frames[1] + d->win.keep.frames[2] - first; };
  while (shown() < 2) glutMainLoopEvent();
  long start = shown();
  double t0 = npGetTime();
  while (shown() - start < frames) glutMainLoopEvent();
  double ms = (npGetTime() - t0) / frames * 1e3;
  glutDisplayFunc([] {});
  return ms;
}

void BM_LoopFrame(benchmark::State& state) {
  NPdata* d = Spheres((int)state.range(0), 1.0f);
  Settle(d);
  double still = 0, moving = 0, still_free = 0, moving_free = 0;
  NPnode* cam = d->node.current_cam;
  for (auto _ : state) {
    d->run.frame_period = 1.0 / 60.0;
    cam->rotate_rate = {0, 0, 0};
    still += LoopFrames(d, 30);
    cam->rotate_rate = {0, 0.2f, 0};
    moving += LoopFrames(d, 30);
    d->run.frame_period = 0.0;
    moving_free += LoopFrames(d, 30);
    cam->rotate_rate = {0, 0, 0};
    still_free += LoopFrames(d, 30);
  }
  d->run.frame_period = 1.0 / 60.0;
  double n = (double)state.iterations();
  state.counters["still_ms"] = still / n;
  state.counters["moving_ms"] = moving / n;
  state.counters["still_unlimited_ms"] = still_free / n;
  state.counters["moving_unlimited_ms"] = moving_free / n;
}

BENCHMARK(BM_LoopFrame)->Arg(1000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillFrame)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputFrame)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingFrame)->Arg(100000)->Arg(1000000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallSpheres)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFrame)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedDocTree)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedDemo100k)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  npGLWindowOpen("bench_interactive", kW, kH);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
