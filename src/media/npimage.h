// Images as textures: the start-up pass over the two image folders, registering single images in the
// texture table (shared by bare file name), unregistered loads, and the decode and upload steps.
// Decoding works on the file's bytes through FreeImage's memory reader and needs no GL context;
// uploads run only on the thread that owns the GL context (other threads' requests are queued for
// the frame loop, see media/npmedia.h).
#pragma once
#include <cstddef>
#include <cstdint>

struct NPdata;

// Images with more pixels than this are refused before they are decoded (16384 x 16384, the
// largest texture any GL implementation here accepts).
constexpr int64_t kNPimagePixelMax = int64_t(1) << 28;

// A decoded image ready for upload: 24 (BGR) or 32 (BGRA) bits per pixel, rows bottom-up and
// 4-byte aligned as FreeImage keeps them.
struct NPimage {
  void* bitmap;                 // the FreeImage bitmap that owns the pixels
  int width, height;
  int bpp;                      // 24 or 32
  int pitch;                    // bytes per row
  const unsigned char* bits;    // first (bottom) row
};

// Result of npImageDecode besides the error codes it posts.
constexpr int kNPimageUnknown = -1;   // the bytes are no image format FreeImage reads

// Start-up pass (GL context current): clears the texture table, reports the maximum texture size,
// loads the images of usr/images/ (names beginning with "map" that are JPEGs first) and then those
// of usr/global/images/, and prints the texture count or "No Textures Found!".
void npLoadTextures(NPdata* data);
// The usr/images/ part of npLoadTextures.
void npLoadMapTextures(NPdata* data);

// Registers the image at path in the texture table and returns its texture name. A bare file name
// already registered returns that texture without reading the file. Returns 0 for paths that are
// neither images nor of unknown kind (silently), for files that do not load ("warn 4301"), and
// when called off the GL thread (the load is then queued for the frame loop).
int npLoadTexture(const char* path, NPdata* data);
// Loads the image at path without registering it (each call makes a new texture). Returns the
// texture name, or 0 (4332 posted when an image file failed).
int npLoadTextureFile(const char* path, NPdata* data);
// Reads, decodes and uploads the image at path. Returns the texture name, or 0 when the file is not
// an image, cannot be read or decoded (posted), or there is no GL context (4309).
int npImageToTexture(const char* path, NPdata* data);

// Decodes an image held in memory. Returns 0 with *out filled, kNPimageUnknown when the bytes are no
// image, or an error code after posting it: 4304 too large (more than pixel_max pixels), 4303 the
// image could not be decoded or converted. `path` names the image in messages.
int npImageDecode(const unsigned char* bytes, size_t size, int64_t pixel_max, const char* path, NPimage* out);
void npImageFree(NPimage* image);
// Uploads a decoded image as a new 2D texture (GL_RGB from 24 bits, GL_RGBA otherwise) with linear
// filters; a pending GL error is posted as 4494 with the path. Returns the texture name.
unsigned int npImageUpload(const NPimage* image, const char* path, NPdata* data);
