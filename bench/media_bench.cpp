// Images and models under the X server (Mesa), each against the bare library work in the same run:
// - decode: npImageDecode of a 1024 x 1024 PNG and JPEG held in memory against FreeImage's own load
//   and 32-bit conversion of the same bytes (the header check and conversion rules are the difference);
// - texture: npImageToTexture (read, decode, upload) against FreeImage_Load plus glTexImage2D;
// - import: npImportModel of a sphere of N triangles (import, reading, list compile) against the bare
//   Assimp import with the same flags and properties;
// - draw: a frame of 1000 glyphs showing a 2k-triangle model against the same frame with the
//   built-in solid sphere (about 550 triangles) on every glyph.
// Counters: ours_ms, bare_ms, ratio = ours / bare (draw: model_ms, sphere_ms, ratio).
#include <benchmark/benchmark.h>
#include <FreeImage.h>
#include <GL/freeglut.h>
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "common/npglwindow.h"
#include "common/npquiet.h"
#include "core/npdata.h"
#include "media/npimage.h"
#include "media/npmedia.h"
#include "media/npmodel.h"
#include "node/npnode.h"
#include "platform/npos.h"
#include "node/npcamera.h"
#include "render/npframe.h"
#include "render/npgeometry.h"

namespace {

constexpr int kW = 800, kH = 600;
NPdata* gBench = nullptr;
std::string gDir;

// Our time and the bare library's, summed over the runs; reported per run with their ratio.
struct Times {
  double ours = 0, bare = 0;
  long runs = 0;
  // t0..t1 was ours, t1..t2 the bare work.
  void Add(double t0, double t1, double t2) {
    ours += t1 - t0;
    bare += t2 - t1;
    runs++;
  }
  void Report(benchmark::State& state) const {
    state.counters["ours_ms"] = ours / runs * 1e3;
    state.counters["bare_ms"] = bare / runs * 1e3;
    state.counters["ratio"] = ours / bare;
  }
};

std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A 1024 x 1024 image with detail (so that the codecs do real work).
std::string Image(const char* ext) {
  std::string path = gDir + "/big." + ext;
  std::string cmd = "convert -size 1024x1024 plasma:fractal -seed 7 '" + path + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "convert failed\n");
  return path;
}

// A UV sphere OBJ of about n triangles.
std::string Sphere(int n) {
  int rings = static_cast<int>(std::sqrt(n / 2.0));
  int segs = rings;
  std::string path = gDir + "/sphere" + std::to_string(n) + ".obj";
  FILE* f = std::fopen(path.c_str(), "w");
  for (int r = 0; r <= rings; r++)
    for (int s = 0; s < segs; s++) {
      double th = M_PI * r / rings, ph = 2 * M_PI * s / segs;
      std::fprintf(f, "v %f %f %f\nvt %f %f\n", std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph),
                   static_cast<double>(s) / segs, static_cast<double>(r) / rings);
    }
  for (int r = 0; r < rings; r++)
    for (int s = 0; s < segs; s++) {
      int a = r * segs + s + 1, b = r * segs + (s + 1) % segs + 1, c = a + segs, d = b + segs;
      std::fprintf(f, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, c, c, b, b, b, b, c, c, d, d);
    }
  std::fclose(f);
  return path;
}

void BM_Decode(benchmark::State& state, const char* ext) {
  std::vector<unsigned char> bytes = Bytes(Image(ext));
  Times times;
  for (auto _ : state) {
    double t0 = npGetTime();
    NPimage img;
    npImageDecode(bytes.data(), bytes.size(), kNPimagePixelMax, "bench", &img);
    npImageFree(&img);
    double t1 = npGetTime();
    FIMEMORY* mem = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    FIBITMAP* b = FreeImage_LoadFromMemory(FreeImage_GetFileTypeFromMemory(mem, 0), mem, 0);
    FIBITMAP* c = FreeImage_GetBPP(b) == 24 || FreeImage_GetBPP(b) == 32 ? nullptr : FreeImage_ConvertTo32Bits(b);
    if (c) FreeImage_Unload(c);
    FreeImage_Unload(b);
    FreeImage_CloseMemory(mem);
    double t2 = npGetTime();
    times.Add(t0, t1, t2);
  }
  times.Report(state);
}

void BM_Texture(benchmark::State& state) {
  std::string path = Image("png");
  Times times;
  for (auto _ : state) {
    double t0 = npGetTime();
    GLuint t = static_cast<GLuint>(npImageToTexture(path.c_str(), gBench));
    glFinish();
    double t1 = npGetTime();
    FIBITMAP* b = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
    GLuint u = 0;
    glGenTextures(1, &u);
    glBindTexture(GL_TEXTURE_2D, u);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(FreeImage_GetWidth(b)),
                 static_cast<GLsizei>(FreeImage_GetHeight(b)), 0, GL_BGR, GL_UNSIGNED_BYTE, FreeImage_GetBits(b));
    glFinish();
    FreeImage_Unload(b);
    double t2 = npGetTime();
    glDeleteTextures(1, &t);
    glDeleteTextures(1, &u);
    times.Add(t0, t1, t2);
  }
  times.Report(state);
}

void BM_Import(benchmark::State& state) {
  std::string path = Sphere(static_cast<int>(state.range(0)));
  Times times;
  for (auto _ : state) {
    gBench->win.geometry_count = kNPgeometryBuiltIn;  // reuse the first model list
    double t0 = npGetTime();
    {
      NPquietStdout quiet;
      npImportModel(path.c_str(), gBench);
    }
    glFinish();
    double t1 = npGetTime();
    aiPropertyStore* store = aiCreatePropertyStore();
    aiSetImportPropertyInteger(store, "IMPORT_TER_MAKE_UVS", 1);
    aiSetImportPropertyInteger(store, "PP_SBP_REMOVE", 3);
    aiSetImportPropertyInteger(store, "PP_RVC_FLAGS", 0x3E2);
    const aiScene* s = aiImportFileExWithProperties(path.c_str(), 0xE8558, nullptr, store);
    aiReleasePropertyStore(store);
    aiReleaseImport(s);
    double t2 = npGetTime();
    times.Add(t0, t1, t2);
  }
  times.Report(state);
}

void BM_DrawModelGlyphs(benchmark::State& state) {
  NPdata* d = gBench;
  d->win.geometry_count = kNPgeometryBuiltIn;
  NPmodel* model;
  {
    NPquietStdout quiet;
    model = npImportModel(Sphere(2000).c_str(), d);
  }
  std::vector<NPnode*> glyphs;
  {
    NPsceneGuard guard(d);
    for (int i = 0; i < 1000; i++) {
      NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
      n->translate = {-160.0f + 10.0f * (i % 32), -80.0f + 5.0f * (i / 32), 0};
      n->scale = {3, 3, 3};
      glyphs.push_back(n);
    }
  }
  auto frame = [&](int geometry) {
    for (NPnode* n : glyphs) n->np_geometry_id = geometry;
    double t0 = npGetTime();
    {
      NPsceneGuard guard(d);
      npCameraView(d);
    }
    glFinish();
    return npGetTime() - t0;
  };
  frame(npModelGeometry(model));
  frame(kNPgeoSphere);
  double with_model = 0, with_sphere = 0;
  long frames = 0;
  for (auto _ : state) {
    with_model += frame(npModelGeometry(model));
    with_sphere += frame(kNPgeoSphere);
    frames++;
  }
  state.counters["model_ms"] = with_model / frames * 1e3;
  state.counters["sphere_ms"] = with_sphere / frames * 1e3;
  state.counters["ratio"] = with_model / with_sphere;
}

BENCHMARK_CAPTURE(BM_Decode, png, "png")->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, jpeg, "jpg")->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Texture)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Arg(20000)->Arg(200000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawModelGlyphs)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  npGLWindowOpen("bench_media", kW, kH);
  char tmpl[] = "/tmp/bench_media_XXXXXX";
  gDir = mkdtemp(tmpl);
  gBench = npQuietContext();
  npGeometryListsBuild(gBench);
  npMediaGLReady(gBench);
  npFrameReshape(kW, kH);
  NPnode* cam = gBench->node.current_cam;
  cam->translate = {0, 0, 420};
  cam->rotate = {0, 0, 0};
  cam->proximity = {0, 0, 0};
  cam->rotate_vec = npCameraViewDir(cam->rotate);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)!std::system(("rm -rf '" + gDir + "'").c_str());
  return 0;
}
