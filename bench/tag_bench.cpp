// Tag drawing speed (needs an X server): one HUD frame with 0, 1,000 and 10,000 visible tags, each
// reported beside the same frame without tags (ratio), and the per-tag cost of the measuring check
// that runs every frame against measuring the title again.
#include <benchmark/benchmark.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <cstdio>
#include <vector>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "render/nphud.h"
#include "render/nptag.h"

// FTGL declares its C interface inside namespace FTGL when compiled as C++.
#include <FTGL/ftgl.h>
using namespace FTGL;

namespace {

constexpr int kW = 1280, kH = 720;

struct BenchScene {
  NPdata* data = nullptr;
  std::vector<NPnode*> glyphs;
  double empty_ms = 0;  // the HUD frame without tags
};

BenchScene& Scene() {
  static BenchScene s;
  return s;
}

// One HUD frame with the first n glyphs on the screen tag list.
void Frame(int n) {
  BenchScene& s = Scene();
  NPdata* d = s.data;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int i = 0; i < n; i++) d->tags.screen_list[i] = s.glyphs[i];
  d->tags.screen_count = n;
  npHudTextUpdate(d);
  npHudDraw(d);
  glFinish();
}

double FrameMs(int n, int frames) {
  double t0 = npGetTime();
  for (int i = 0; i < frames; i++) Frame(n);
  return (npGetTime() - t0) * 1000.0 / frames;
}

void BM_HudFrameWithTags(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  BenchScene& s = Scene();
  if (s.empty_ms == 0) {
    FrameMs(0, 30);  // warm-up: first glyph uploads, driver state
    s.empty_ms = FrameMs(0, 200);
  }
  Frame(n);  // the first frame measures the titles
  double t0 = npGetTime();
  for (auto _ : state) Frame(n);
  double ms = (npGetTime() - t0) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["tags"] = n;
  state.counters["ms_per_frame"] = ms;
  state.counters["no_tag_ms"] = s.empty_ms;
  state.counters["ratio"] = ms / s.empty_ms;
}
BENCHMARK(BM_HudFrameWithTags)->Arg(0)->Arg(1000)->Arg(10000)->Arg(16383)->Unit(benchmark::kMillisecond)->UseRealTime();

// The natural limit: a bare loop of the same GL work per tag (move, scale, box quad, text) without
// the tag list, size factor, measuring check or colours.
void BM_BareTagLoop(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  BenchScene& s = Scene();
  auto* font = static_cast<FTGLfont*>(npFontHandle(0, s.data));
  double t0 = npGetTime();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glScalef(63.067f / kH, 63.067f / kH, 63.067f / kH);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glTranslatef(-0.5f * kW, -0.5f * kH, 0.0f);
    for (int i = 0; i < n; i++) {
      const NPnode* g = s.glyphs[i];
      const float* b = g->tag->bounds;
      glPushMatrix();
      glTranslatef(g->screen.x, g->screen.y, 0.0f);
      glColor4ub(0, 0, 0, 85);
      glBegin(GL_QUADS);
      glVertex3f(b[0] - 5, b[1] - 5, 0);
      glVertex3f(b[3] + 5, b[1] - 5, 0);
      glVertex3f(b[3] + 5, b[4] + 5, 0);
      glVertex3f(b[0] - 5, b[4] + 5, 0);
      glEnd();
      glColor4ub(255, 255, 0, 185);
      ftglRenderFont(font, g->tag->title, FTGL::RENDER_FRONT);
      glPopMatrix();
    }
    glPopMatrix();
    glFinish();
  }
  state.counters["ms_per_frame"] = (npGetTime() - t0) * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BareTagLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same HUD frames with FTGL buffer fonts, which draw every string into a texture of its own.
void BM_HudFrameBufferFonts(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  BenchScene& s = Scene();
  s.data->tags.font_buffered = true;
  npFontsCreate(s.data);
  Frame(n);
  double t0 = npGetTime();
  for (auto _ : state) Frame(n);
  double ms = (npGetTime() - t0) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = ms;
  state.counters["ratio"] = ms / s.empty_ms;
  s.data->tags.font_buffered = false;
  npFontsCreate(s.data);
}
BENCHMARK(BM_HudFrameBufferFonts)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The label layout alone (sizes, priorities, decluttering) for a full screen tag list: the most a
// frame lays out however many glyphs are in view (the list holds the first 16,383 drawn).
void BM_LabelLayout(benchmark::State& state) {
  BenchScene& s = Scene();
  NPdata* d = s.data;
  int n = static_cast<int>(state.range(0));
  int shown = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; i++) d->tags.screen_list[i] = s.glyphs[static_cast<size_t>(i) % s.glyphs.size()];
    d->tags.screen_count = n;
    shown = npTagsLayout(d);
    d->tags.screen_count = 0;
  }
  state.counters["candidates"] = n;
  state.counters["shown"] = shown;
}
BENCHMARK(BM_LabelLayout)->Arg(1000)->Arg(10000)->Arg(16383)->Unit(benchmark::kMillisecond);

// The per-frame check of an unchanged title (hash of the text) against measuring it with the font.
void BM_TagMeasureCheck(benchmark::State& state) {
  BenchScene& s = Scene();
  NPtagDraw* t = s.glyphs[0]->tag;
  for (auto _ : state) npTagMeasureIfChanged(t, s.data);
}
BENCHMARK(BM_TagMeasureCheck);

void BM_TagMeasureAgain(benchmark::State& state) {
  BenchScene& s = Scene();
  NPtagDraw* t = s.glyphs[0]->tag;
  for (auto _ : state) npTagMeasure(t, s.data);
}
BENCHMARK(BM_TagMeasureAgain);

}  // namespace

int main(int argc, char** argv) {
  int gargc = 1;
  char arg0[] = "bench_tag";
  char* gargv[] = {arg0, nullptr};
  glutInit(&gargc, gargv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kW, kH);
  glutInitWindowPosition(0, 0);
  glutCreateWindow("bench_tag");

  // The banner and start-up lines go to standard output; keep the benchmark table clean.
  {
    NPquietStdout quiet;
    NPdata* d = npQuietContext();
    d->win.width = kW;
    d->win.height = kH;
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    gluPerspective(35.0, static_cast<double>(kW) / kH, 0.2, 2000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 100, 0, 1e-8, 99, 0, 0, 1);
    npFontsInit(d);
    BenchScene& s = Scene();
    s.data = d;
    NPnode* cam = d->node.current_cam;
    cam->translate = {0, -60, 20};
    for (int i = 0; i < 10000; i++) {
      NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
      if (!g) break;
      g->tag_mode = 1;
      g->color = {255, 255, 0, 255};
      g->world = {static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f};
      g->screen = {static_cast<float>((i * 37) % kW), static_cast<float>((i * 53) % kH), 0.5f};
      s.glyphs.push_back(g);
    }
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
