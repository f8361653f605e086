// Images and models sub-record of the context: the texture table, the GL texture names the loader
// made, the imported models, and the requests that reach GL through the frame loop.
// Plain data only; the media files own every field here.
#pragma once
#include <cstdint>
#include "core/npconst.h"

struct NPmodel;

constexpr int kNPtextureSlots = 100;       // slot 0 is never filled: at most 99 registered textures
constexpr int kNPtextureFileMax = 256;     // bare file name of a registered texture, terminator included

// One texture record: the fields of the textures table. The loader fills only loaded,
// np_texture_id and file; everything else stays zero.
struct NPtexture {
  int loaded;                       // 1 once an image is registered in this slot
  int np_texture_id;                // GL texture name: what nodes store in np_texture_id
  int parent_id;
  int np_meta_id;
  int type;
  int width, height;
  int crop_left, crop_right, crop_bottom, crop_top;
  int colorSpace;
  float aspect_ratio;
  char file[kNPtextureFileMax];     // bare file name (no directory); texture sharing compares it
  char path[kNPmaxPath + 1];
};

// A texture or model file to load on the GL thread (asked for by another thread).
struct NPmediaJob {
  bool model;                       // true: import a model; false: load a texture
  char path[kNPmaxPath + 1];
};

struct NPmediaData {
  int max_texture_size;             // GL_MAX_TEXTURE_SIZE at start-up; reported, never enforced
  NPtexture textures[kNPtextureSlots];
  int texture_count;                // registered textures: slots 1..texture_count
  unsigned char* made;              // made[name] is 1 for every GL texture name the loader made
  int made_size;                    // entries in made
  NPmodel** models;                 // every imported model, in import order
  int model_count, model_capacity;
  bool gl_ready;                    // the GL context exists and textures may be uploaded
  uint64_t gl_thread;               // pthread id of the thread that owns the GL context
  NPmediaJob* jobs;                 // requests from other threads; guarded by the scene lock
  int job_count;                    // atomic: requests waiting
  int job_capacity;
};
