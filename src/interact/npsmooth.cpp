// Mouse smoothing: the last ten per-frame raw motions averaged into the smoothed motion.
#include "interact/npsmooth.h"
#include "core/npdata.h"
#include "node/npcamera.h"

void npMouseSmooth(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPmouseData& m = data->mouse;
  int k = m.ring_index;
  if (k < 0 || k >= kNPmouseRingMax) k = 0;
  m.ring_x[k] = m.delta.x;
  m.ring_y[k] = m.delta.y;
  m.ring_index = (k + 1) % kNPmouseRingMax;
  float sx = 0.0f, sy = 0.0f;
  for (int i = 0; i < kNPmouseRingMax; i++) {
    sx += m.ring_x[i];
    sy += m.ring_y[i];
  }
  m.average.x = sx / kNPmouseRingMax;
  m.average.y = sy / kNPmouseRingMax;
  m.delta.y = 0.0f;
  if (m.cam_mode != kNPcamFly) m.delta.x = 0.0f;  // Fly keeps turning while the mouse is held aside
}
