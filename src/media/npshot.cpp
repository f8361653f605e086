// The shot of "--shot FILE".
#include "media/npshot.h"
#include <GL/freeglut.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include "core/npdata.h"
#include "data/npload.h"
#include "media/npscreenshot.h"
#include "node/npcamera.h"
#include "render/npframe.h"

namespace {

// Frames drawn before the shot once everything has ended (the view requests are applied by then and
// every node has its place from a drawn frame), and the longest wait for the window's size. While the
// loads run nothing is drawn: a large scene costs its full draw per frame, and nobody watches.
constexpr int kNPshotSettleFrames = 1;
constexpr int kNPshotSizeFrames = 180;

enum { kShotNone = 0, kShotWaiting = 1, kShotSettling = 2, kShotDone = 3 };

// Kind codes npFileKind gives the extensions a shot may have ("jpg" and "jpeg", "png", "tif" and "tiff").
constexpr int kNPkindJPEG = 76, kNPkindPNG = 90, kNPkindTIFF = 98;

int npAtomic(int& v) { return std::atomic_ref<int>(v).load(); }

// The command line and every load it started have ended.
bool npShotIdle(NPdata* d) {
  return d->run.args_done && npAtomic(d->file.csv_loads) == 0 && d->node.loads_in_flight.load() == 0 &&
         npAtomic(d->map.window_pending) == 0;
}

void npShotEnd(NPdata* d, int code) {
  d->win.shot.state = kShotDone;
  d->run.exit_code = code;
  d->win.quit_requested = true;
}

}  // namespace

int npShotFormat(const char* path) {
  if (!path || strlen(path) > static_cast<size_t>(kNPmaxPath)) return 0;
  switch (npFileKind(path, nullptr)) {
    case kNPkindJPEG: return kNPimageJPEG;
    case kNPkindPNG: return kNPimagePNG;
    case kNPkindTIFF: return kNPimageTIFF;
    default: return 0;
  }
}

bool npShotRequest(const char* path, NPdata* data) {
  NPdata* d = npData(data);
  int format = npShotFormat(path);
  if (!format) {
    npPostErrText(5198, "--shot FILE must end in .jpg, .jpeg, .png, .tif or .tiff:", path ? path : "");
    npShotEnd(d, kNPexitShotUsage);
    return false;
  }
  NPshotState& s = d->win.shot;
  snprintf(s.path, sizeof s.path, "%s", path);
  s.format = format;
  s.state = kShotWaiting;
  s.frames = 0;
  return true;
}

bool npShotCancel(NPdata* data) {
  NPdata* d = npData(data);
  NPshotState& s = d->win.shot;
  if (s.state != kShotWaiting && s.state != kShotSettling) return false;
  npShotEnd(d, kNPexitShotUsage);
  return true;
}

bool npShotFrame(NPdata* data) {
  NPdata* d = npData(data);
  NPshotState& s = d->win.shot;
  if (s.state != kShotWaiting && s.state != kShotSettling) return false;
  if (!npShotIdle(d)) {
    s.state = kShotWaiting;   // a command started another load: wait for it too
    npGLFrameState(d);        // a cleared frame instead of the scene
    return true;
  }
  if (s.state == kShotWaiting) {
    int failed = npAtomic(d->file.failed_loads);
    if (failed > 0) {
      npPostErrValue(4337, "shot not written, loads that failed", failed);
      npShotEnd(d, kNPexitLoadFailed);
      return false;
    }
    s.state = kShotSettling;
    s.frames = 0;
  }
  int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
  NPwindowData& w = d->win;
  bool sized = w.fullscreen || (width == w.window_size_x && height == w.window_size_y && w.width == width &&
                                w.height == height);
  if (s.frames++ < kNPshotSettleFrames || (!sized && s.frames < kNPshotSizeFrames)) return false;
  if (!sized)
    npPostMsgF(kNPmsgWarn, d, "warn 4338 - the window is %dx%d, not %dx%d", width, height, w.window_size_x,
               w.window_size_y);
  if (w.width != width || w.height != height) npFrameReshape(width, height);
  npCameraSettle(d);
  npCameraView(d);
  glFinish();
  bool ok = npScreenWrite(s.path, width, height, s.format);
  if (ok) {
    npPostMsgF(kNPmsgInfo, d, "%.254s%.254s", "Save Shot: ", s.path);
    npShotEnd(d, 0);
  } else {
    npPostErrText(4336, "shot failed", s.path);
    npShotEnd(d, kNPexitWriteFailed);
  }
  return true;
}
