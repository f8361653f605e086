// Fuzzes the image and model loaders on the bytes of a file, through FreeImage's and Assimp's memory
// readers. The first byte picks the reader: 0 an image, 1 to 3 a model read as OBJ, STL or PLY.
// Images must decode to 24 or 32 bits with sane rows; models must come out as whole triangles and
// ask only for texture names that can become file names. Model headers are checked in this process.
#include <FreeImage.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/nppaths.h"
#include "media/npimage.h"
#include "media/npmodel.h"

namespace {

NPdata* npFuzzContext() {
  static NPdata* data = [] {
    static NPquietStdout quiet;  // the readers print and post what they find
    return npQuietContext();
  }();
  return data;
}

// Keeps each run small: an image of up to 4 million pixels.
constexpr int64_t kNPfuzzPixels = int64_t(1) << 22;

void npFuzzImage(const uint8_t* bytes, size_t size) {
  // The decoders of the formats this program is fed in practice; the others are the library's own.
  FIMEMORY* mem = FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
  FREE_IMAGE_FORMAT fif = mem ? FreeImage_GetFileTypeFromMemory(mem, 0) : FIF_UNKNOWN;
  if (mem) FreeImage_CloseMemory(mem);
  if (fif != FIF_PNG && fif != FIF_JPEG && fif != FIF_BMP) return;
  NPimage img;
  if (npImageDecode(bytes, size, kNPfuzzPixels, "fuzz", &img) != 0) return;
  if ((img.bpp != 24 && img.bpp != 32) || img.width <= 0 || img.height <= 0 || img.pitch % 4 != 0 ||
      img.pitch < img.width * img.bpp / 8 || static_cast<int64_t>(img.width) * img.height > kNPfuzzPixels)
    __builtin_trap();
  volatile unsigned char last = img.bits[static_cast<size_t>(img.height - 1) * img.pitch + img.width * img.bpp / 8 - 1];
  (void)last;
  npImageFree(&img);
}

// The importer runs in a child process, so its own crashes and hangs come back as errors (4081);
// what must never happen is a failure after the import, in this program's reading of the scene
// (4080), or meshes that are not whole triangles.
void npFuzzModel(const uint8_t* bytes, size_t size, const char* hint) {
  NPmodelFile f;
  int r = npModelReadBytes(bytes, size, hint, &f, 3.0);  // well inside the fuzzer's own time-out
  if (r == 4080) __builtin_trap();
  if (r != 0) return;
  const NPmodelBuild& b = f.build;
  for (int i = 0; i < b.mesh_count; i++) {
    const NPmodelMesh& m = b.meshes[i];
    if (m.corners <= 0 || m.corners % 3 != 0 || !m.positions) __builtin_trap();
    volatile float last = m.positions[m.corners * 3 - 1];
    (void)last;
  }
  if (!(b.scale > 0.0f) && b.scale == b.scale) __builtin_trap();
  if (f.texture[0] && !npPathNameSafe(f.texture, kNPtextureFileMax - 1)) __builtin_trap();
  npModelFileFree(&f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  npFuzzContext();
  static const char* const kHints[] = {"obj", "stl", "ply"};
  int which = bytes[0] % 4;
  if (which == 0) npFuzzImage(bytes + 1, size - 1);
  else npFuzzModel(bytes + 1, size - 1, kHints[which - 1]);
  return 0;
}
