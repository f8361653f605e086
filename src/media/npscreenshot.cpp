// Screenshots and thumbnails.
#include "media/npscreenshot.h"
#include <FreeImage.h>
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdio>
#include <cstdlib>
#include "core/npdata.h"
#include "render/npframe.h"

constexpr int kNPthumbWidth = 480;
constexpr int kNPthumbHeight = 270;

bool npScreenWrite(const char* path, int width, int height, int format) {
  return npScreenWritePart(path, width, height, width, height, format);
}

bool npScreenWritePart(const char* path, int width, int height, int read_width, int read_height, int format) {
  if (width <= 0 || height <= 0 || !path) return false;
  if (read_width > width) read_width = width;
  if (read_height > height) read_height = height;
  bool tiff = format == kNPimageTIFF32;
  int bpp = tiff ? 4 : 3;
  FREE_IMAGE_FORMAT fif = format == kNPimagePNG ? FIF_PNG : (format == kNPimageJPEG ? FIF_JPEG : FIF_TIFF);
  // Zero-filled: what is not read stays black.
  auto* pixels = static_cast<unsigned char*>(calloc(static_cast<size_t>(width) * height, bpp));
  if (!pixels) return false;
  // Tightly packed rows of the whole image width, so a width whose row is not a multiple of 4 bytes
  // matches the pitch and a part read lands in the lower left of the image.
  GLint saved_align = 4, saved_length = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &saved_align);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &saved_length);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, width);
  if (read_width > 0 && read_height > 0)
    glReadPixels(0, 0, read_width, read_height, tiff ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_PACK_ROW_LENGTH, saved_length);
  glPixelStorei(GL_PACK_ALIGNMENT, saved_align);
  FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(pixels, width, height, width * bpp, bpp * 8, 0xFF0000, 0x00FF00,
                                                  0x0000FF, FALSE);
  bool ok = false;
  if (bitmap) {
    ok = FreeImage_Save(fif, bitmap, path, 0) != 0;
    FreeImage_Unload(bitmap);
  }
  free(pixels);
  return ok;
}

void npScreenGrab(NPdata* data) {
  NPdata* d = npData(data);
  if (!d) return;
  NPwindowData& w = d->win;
  int width = glutGet(GLUT_WINDOW_WIDTH);
  int height = glutGet(GLUT_WINDOW_HEIGHT);
  w.width = width;
  w.height = height;
  char file[kNPmaxPath + 64];
  bool ok = false;
  if (w.screenshot == 2) {
    int hud = d->console.hud_level;
    d->console.hud_level = 0;
    npFrameReshape(kNPthumbWidth, kNPthumbHeight);
    npCameraView(d);
    snprintf(file, sizeof file, "%s.tiff", d->file.snapshot_path);
    // A window smaller than the thumbnail holds only part of it: that part is read.
    ok = npScreenWritePart(file, kNPthumbWidth, kNPthumbHeight, width, height, kNPimageTIFF32);
    if (ok) npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Save Snapshot: ", file);
    d->console.hud_level = hud;
    npFrameReshape(width, height);
    npCameraView(d);
  } else {
    npCameraView(d);
    char name[32];   // npTimeStampName writes at most 32 bytes
    npTimeStampName(name);
    bool tiff = d->key.shift;
    snprintf(file, sizeof file, tiff ? "%s%s.tiff" : "%s%s.jpg", d->file.dataset_dir, name);
    ok = npScreenWrite(file, width, height, tiff ? kNPimageTIFF32 : kNPimageJPEG);
    npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Save Screenshot: ", file);
  }
  if (!ok) npPostErrText(4334, "screenshot failed", file);
  w.screenshot = 0;
}
