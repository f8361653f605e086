// Images as textures.
// Contents: folder listing; start-up pass (map images, global images); registering one image;
// unregistered loads; reading, decoding and uploading.
#include "media/npimage.h"
#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "core/npdata.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "media/npmedia.h"
#include "media/nptexture.h"
#include "platform/npos.h"

namespace {

constexpr int kNPkindJPEG = 76;

struct NPdirEntry {
  std::string name;
  bool is_dir;
};

// The entries of dir, hidden ones left out, sorted by name so that the texture names a folder
// gives (which nodes store) are the same on every machine. False when dir cannot be listed.
bool npListSorted(const char* dir, std::vector<NPdirEntry>* out) {
  NPdirListing* listing = static_cast<NPdirListing*>(npCalloc(1, sizeof(NPdirListing), 4311));
  if (!listing) return false;
  int first = npDirFirst(listing, dir, "*.*");
  if (first == kNPdirInvalid) {
    npDirClose(listing);
    free(listing);
    return false;
  }
  for (int more = first; more == 1; more = npDirNext(listing))
    if (listing->name && listing->name[0] != '.') out->push_back({listing->name, listing->is_dir});
  npDirClose(listing);
  free(listing);
  std::sort(out->begin(), out->end(), [](const NPdirEntry& a, const NPdirEntry& b) { return a.name < b.name; });
  return true;
}

bool npIsMapJPEG(const std::string& name) {
  return name.compare(0, 3, "map") == 0 && npFileKind(name.c_str(), nullptr) == kNPkindJPEG;
}

// Progress of the usr/images/ pass: names 1 to 4, a dot for 5 to 9, then a dot every 5th.
void npMapProgress(int count, const char* name) {
  if (count <= 4) npPrintF("%.70s\n", name);
  else if (count < 10 || count % 5 == 0) npPrintF(".");
}

// Progress of the usr/global/images/ pass: names 1 to 4, then a dot every 10th.
void npGlobalProgress(int count, const char* name) {
  if (count <= 4) npPrintF("%.70s\n", name);
  else if (count % 10 == 0) npPrintF(".");
}

}  // namespace

// ---- Start-up pass --------------------------------------------------------------------------------

void npLoadMapTextures(NPdata* data) {
  data = npData(data);
  const char* dir = data->file.image_path;
  npPrintF("Loading: ../%s\n", "usr/images/");
  std::vector<NPdirEntry> entries;
  if (!npListSorted(dir, &entries)) return;
  int count = 0;
  // JPEG images whose names begin with "map" take the first texture names, the others follow.
  for (int pass = 0; pass < 2; pass++) {
    for (const NPdirEntry& e : entries) {
      if (npIsMapJPEG(e.name) != (pass == 0) || npLoadPassedOver(e.name.c_str())) continue;
      npMapProgress(++count, e.name.c_str());
      char path[kNPmaxPath + 1];
      if (!npPathJoin(path, sizeof path, dir, e.name.c_str(), nullptr, 4312)) continue;
      if (!e.is_dir) npLoadTexture(path, data);
    }
  }
  npPrintF("...\n");
}

void npLoadTextures(NPdata* data) {
  data = npData(data);
  NPmediaData& m = data->media;
  npMediaGLReady(data);
  memset(m.textures, 0, sizeof m.textures);
  m.texture_count = 0;
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  m.max_texture_size = max;
  npPrintF("\nTexture Max: %dx%d\n", max, max);
  npLoadMapTextures(data);

  char dir[kNPmaxPath + 1];
  std::vector<NPdirEntry> entries;
  if (!npPathJoin(dir, sizeof dir, data->file.app_path, "usr/global/images/", nullptr, 4313)) return;
  if (!npListSorted(dir, &entries)) return;
  int count = 0;
  for (const NPdirEntry& e : entries) {
    int category = 0;
    npFileKind(e.name.c_str(), &category);
    npGlobalProgress(++count, e.name.c_str());
    char path[kNPmaxPath + 1];
    if (!npPathJoin(path, sizeof path, dir, e.name.c_str(), nullptr, 4312)) continue;
    npPrintF("TEST npLoadTextures path: %s\n", path);
    if (!e.is_dir && category == kNPfileCatImage) npLoadTexture(path, data);
  }
  if (m.texture_count) npPrintF("\nTexture count: %d\n\n", m.texture_count);
  else npPrintF("\nNo Textures Found!\n\n");
}

// ---- One image ----------------------------------------------------------------------------------

int npLoadTexture(const char* path, NPdata* data) {
  data = npData(data);
  if (!path || !path[0]) return 0;
  const char* name = npFileNameFromPath(path);
  if (!name[0]) {
    npPrintF("err 4302 - missing fileName: %s\n", path);
    return 0;
  }
  NPmediaData& m = data->media;
  for (const NPtexture& slot : m.textures) {
    if (strcmp(slot.file, name) != 0) continue;
    if (slot.np_texture_id > 0) return slot.np_texture_id;
    break;
  }
  int category = 0;
  npFileKind(path, &category);
  if (category != kNPfileCatImage && category != kNPfileCatUnknown) return 0;
  if (m.gl_ready && !npMediaOnGLThread(data)) {
    npMediaQueue(path, false, data);
    return 0;
  }
  int texture = npImageToTexture(path, data);
  npPrintF("TEST textureID: %d\n", texture);
  if (!texture) {
    npPrintF("warn 4301 - could not load image: %s\n", path);
    return 0;
  }
  if (m.texture_count + 1 >= kNPtextureSlots) {
    // The image is shown but not shared by name or reached by texture cycling.
    npPostMsgF(kNPmsgWarn, data, "warn 4306 - texture table full, not registered: %.220s", name);
    return texture;
  }
  NPtexture& slot = m.textures[++m.texture_count];
  slot.loaded = 1;
  slot.np_texture_id = texture;
  snprintf(slot.file, sizeof slot.file, "%s", name);
  return texture;
}

int npLoadTextureFile(const char* path, NPdata* data) {
  data = npData(data);
  if (!path || !path[0]) return 0;
  if (data->media.gl_ready && !npMediaOnGLThread(data)) {
    npPostErrText(4308, "texture load off the GL thread:", path);
    return 0;
  }
  int texture = npImageToTexture(path, data);
  if (texture) return texture;
  int category = 0;
  npFileKind(path, &category);
  if (category == kNPfileCatImage) npPostErrText(4332, "failed to load:", path);
  return 0;
}

// ---- Reading, decoding, uploading -------------------------------------------------------------------

namespace {

// Reads a whole regular file. Returns the bytes (the caller frees them) or null after posting 4305.
unsigned char* npReadImageFile(const char* path, size_t* size) {
  struct stat st{};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    npPostErrText(4305, "not a readable image file:", path);
    return nullptr;
  }
  FILE* f = fopen(path, "rb");
  if (!f) {
    npPostErrText(4305, "not a readable image file:", path);
    return nullptr;
  }
  size_t want = static_cast<size_t>(st.st_size);
  auto* bytes = static_cast<unsigned char*>(npMalloc(want + 1, 4305));
  size_t got = bytes ? fread(bytes, 1, want, f) : 0;
  bool failed = !bytes || got != want || ferror(f);
  fclose(f);
  if (failed) {
    if (bytes) npPostErrText(4305, "could not read image file:", path);
    free(bytes);
    return nullptr;
  }
  *size = got;
  return bytes;
}

// FreeImage reports why a file did not decode through this handler.
void npImageLibMessage(FREE_IMAGE_FORMAT, const char* message) {
  npPostMsgF(kNPmsgWarn, nullptr, "warn 4307 - image library: %.200s", message ? message : "");
}

}  // namespace

int npImageDecode(const unsigned char* bytes, size_t size, int64_t pixel_max, const char* path, NPimage* out) {
  *out = NPimage{};
  if (!path) path = "";
  if (!bytes || size == 0) return kNPimageUnknown;
  if (size > 0xffffffffu) return npPostErrText(4304, "image too large:", path);
  FreeImage_SetOutputMessage(npImageLibMessage);
  FIMEMORY* mem = FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
  if (!mem) return npPostErrText(4303, "could not decode image:", path);
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(mem, 0);
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) {
    FreeImage_CloseMemory(mem);
    return kNPimageUnknown;
  }
  auto too_large = [&](FIBITMAP* b) {
    return static_cast<int64_t>(FreeImage_GetWidth(b)) * FreeImage_GetHeight(b) > pixel_max;
  };
  // The header alone tells the size, so that a small file claiming a huge image is refused before
  // the pixels are allocated.
  if (FreeImage_FIFSupportsNoPixels(fif)) {
    FreeImage_SetOutputMessage(nullptr);  // a broken file is reported once, by the full load
    FIBITMAP* header = FreeImage_LoadFromMemory(fif, mem, FIF_LOAD_NOPIXELS);
    FreeImage_SetOutputMessage(npImageLibMessage);
    bool refuse = header && too_large(header);
    if (header) FreeImage_Unload(header);
    if (refuse) {
      FreeImage_CloseMemory(mem);
      return npPostErrText(4304, "image too large:", path);
    }
    FreeImage_SeekMemory(mem, 0, SEEK_SET);
  }
  FIBITMAP* bitmap = FreeImage_LoadFromMemory(fif, mem, 0);
  FreeImage_CloseMemory(mem);
  if (!bitmap || !FreeImage_HasPixels(bitmap) || FreeImage_GetWidth(bitmap) == 0 ||
      FreeImage_GetHeight(bitmap) == 0) {
    if (bitmap) FreeImage_Unload(bitmap);
    return npPostErrText(4303, "could not decode image:", path);
  }
  if (too_large(bitmap)) {
    FreeImage_Unload(bitmap);
    return npPostErrText(4304, "image too large:", path);
  }
  unsigned bpp = FreeImage_GetBPP(bitmap);
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || (bpp != 24 && bpp != 32)) {
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
    if (!converted) {
      // 16-bit grey images go through 8-bit grey (their high bytes); float and complex images
      // through an 8-bit image scaled to their range.
      FIBITMAP* standard = FreeImage_ConvertTo8Bits(bitmap);
      if (!standard) standard = FreeImage_ConvertToStandardType(bitmap, TRUE);
      if (standard) {
        converted = FreeImage_ConvertTo32Bits(standard);
        FreeImage_Unload(standard);
      }
    }
    FreeImage_Unload(bitmap);
    if (!converted) return npPostErrText(4303, "could not convert image:", path);
    bitmap = converted;
    bpp = 32;
  }
  out->bitmap = bitmap;
  out->width = static_cast<int>(FreeImage_GetWidth(bitmap));
  out->height = static_cast<int>(FreeImage_GetHeight(bitmap));
  out->bpp = static_cast<int>(bpp);
  out->pitch = static_cast<int>(FreeImage_GetPitch(bitmap));
  out->bits = FreeImage_GetBits(bitmap);
  return 0;
}

void npImageFree(NPimage* image) {
  if (image && image->bitmap) FreeImage_Unload(static_cast<FIBITMAP*>(image->bitmap));
  if (image) *image = NPimage{};
}

unsigned int npImageUpload(const NPimage* image, const char* path, NPdata* data) {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  // FreeImage rows start on 4-byte boundaries.
  GLint align = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  bool rgb = image->bpp == 24;
  glTexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB : GL_RGBA, image->width, image->height, 0, rgb ? GL_BGR_EXT : GL_BGRA_EXT,
               GL_UNSIGNED_BYTE, image->bits);
  glPixelStorei(GL_UNPACK_ALIGNMENT, align);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR)
    npPostMsgF(kNPmsgErr, data, "err 4494 - GL err: %d  image file: %.200s", static_cast<int>(err), path);
  glBindTexture(GL_TEXTURE_2D, 0);
  npTextureMark(name, data);
  return name;
}

int npImageToTexture(const char* path, NPdata* data) {
  data = npData(data);
  if (!path || !path[0]) return 0;
  size_t size = 0;
  unsigned char* bytes = npReadImageFile(path, &size);
  if (!bytes) return 0;
  NPimage image;
  int result = npImageDecode(bytes, size, kNPimagePixelMax, path, &image);
  free(bytes);
  if (result == kNPimageUnknown) {
    // Files of unknown kind are only tried as images; a file named as an image says why it failed.
    int category = 0;
    npFileKind(path, &category);
    if (category == kNPfileCatImage) npPostErrText(4303, "not an image file:", path);
  }
  if (result != 0) return 0;
  unsigned int texture = 0;
  if (npMediaOnGLThread(data)) texture = npImageUpload(&image, path, data);
  else npPostErrText(4309, "no GL context, image not uploaded:", path);
  npImageFree(&image);
  return static_cast<int>(texture);
}
