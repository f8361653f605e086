// Images and models as a whole: handing the dataset loader the image and model entry points at
// start-up (the loader is a layer below), which thread may touch GL, the texture and model requests
// that other threads leave for the frame loop, and freeing what the media loaders hold.
#pragma once

struct NPdata;

// Fills the loader's media hooks with npLoadTexture, npImportModel and the model lookups.
void npMediaInit(NPdata* data);
// Marks the calling thread as the owner of the GL context: from now on textures and models are
// uploaded on it, and requests from other threads wait for the frame loop.
void npMediaGLReady(NPdata* data);
// True on the thread that owns the GL context once npMediaGLReady ran.
bool npMediaOnGLThread(NPdata* data);
// Leaves a texture (model false) or model load of path for the frame loop. Returns false when the
// request could not be stored (posted).
bool npMediaQueue(const char* path, bool model, NPdata* data);
// Frame loop step on the GL thread: loads the textures and models other threads asked for.
void npMediaServe(NPdata* data);
// Frees the model records, the texture-name record and the requests (context teardown).
void npMediaFree(NPdata* data);
