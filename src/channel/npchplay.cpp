// Channel playback. Contents: the step rule; moving the playhead; the copy; the per-frame step.
#include "channel/npchplay.h"
#include <algorithm>
#include <cmath>
#include <type_traits>
#include "channel/npchannel.h"
#include "core/npdata.h"

namespace {

// Row r wrapped into 0 .. rows - 1, also for steps longer than the rows loaded.
int npChWrap(long long r, int rows) {
  long long m = r % rows;
  return static_cast<int>(m < 0 ? m + rows : m);
}

}  // namespace

int npChStepRow(int frame, int speed, int rows, int* slow_forward, int* slow_reverse) {
  if (rows <= 0) return frame;
  int step = speed / 10;
  if (static_cast<long long>(frame) + step <= 0) frame = rows;
  if (speed >= 1 && speed <= 9) {
    if (++*slow_forward < 11 - speed && frame < rows) return frame;
    *slow_forward = 0;
    return npChWrap(frame + 1LL, rows);
  }
  if (speed >= -9 && speed <= -1) {
    if (++*slow_reverse < speed + 11 && frame < rows) return frame;
    *slow_reverse = 0;
    return npChWrap(frame - 1LL, rows);
  }
  return npChWrap(static_cast<long long>(frame) + step, rows);
}

namespace {

// Makes row the playhead unless the loader is filling it; the playhead and write_row are one word,
// so the check and the move are one step.
bool npChMoveTo(NPchannelSet& s, int row) {
  uint64_t st = s.ring.load(std::memory_order_acquire);
  for (;;) {
    if (row == npChRingWrite(st)) return false;
    if (s.ring.compare_exchange_weak(st, npChRingPack(row, npChRingWrite(st)), std::memory_order_acq_rel)) break;
  }
  s.wake.notify_one();  // the loader may be waiting for the playhead to move on
  return true;
}

// One tick of the playhead. The slow-speed counters count the tick even when the loader's row
// refuses the move.
void npChTick(NPchannelSet& s, int rows) {
  uint64_t st = s.ring.load(std::memory_order_acquire);
  int fwd = s.slow_forward, rev = s.slow_reverse;
  int next = npChStepRow(npChRingFrame(st), s.speed, rows, &fwd, &rev);
  s.slow_forward = fwd;
  s.slow_reverse = rev;
  if (!npChMoveTo(s, next)) return;
  s.frame_changed = true;
  npPrintF("frame: %5d\n", next);
}

// A float value that is not finite ("nan", "inf", a decimal beyond the float range) is never
// written: one such value in a position or a size would blank the whole view for good.
template <class T, class V>
void npChCopyList(const NPchSubList<T>& l, V* const* tracks, int ready, int row) {
  const int n = l.count();
  T* const* targets = l.targets.data();
  const int32_t* index = l.tracks.data();
  for (int i = 0; i < n; i++) {
    uint32_t k = static_cast<uint32_t>(index[i]);
    if (k >= static_cast<uint32_t>(ready)) continue;
    V v = tracks[k][row];
    if constexpr (std::is_floating_point_v<V>) {
      if (!std::isfinite(v)) continue;
    }
    *targets[i] = static_cast<T>(v);
  }
}

// Copies row of every bound track into its fields; tracks without ring space are left out. The
// bool list reads the byte values (any value but 0 is true).
void npChCopyRow(NPchannelSet& s, int row) {
  int ready = s.tracks_ready.load(std::memory_order_acquire);
  if (ready <= 0 || row < 0 || row >= kNPchFrames) return;
  npChCopyList(s.float_subs, s.float_tracks.data(), ready, row);
  npChCopyList(s.byte_subs, s.byte_tracks.data(), ready, row);
  npChCopyList(s.int_subs, s.int_tracks.data(), ready, row);
  npChCopyList(s.bool_subs, s.byte_tracks.data(), ready, row);
}

}  // namespace

int npChTicksDue(int64_t now_ms, NPchannelSet* s) {
  if (!s || now_ms <= s->next_tick) return 0;
  int64_t period = s->tick_ms > 0 ? s->tick_ms : 1;
  int64_t due = (now_ms - s->next_tick - 1) / period + 1;
  // The next tick comes after now whatever was played: a stall is not made up later.
  s->next_tick += due * period;
  return static_cast<int>(std::min<int64_t>(due, kNPchTicksMax));
}

bool npChSeek(int row, NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s) return false;
  int rows = s->rows_loaded.load(std::memory_order_acquire);
  if (rows <= 0) return false;
  if (!npChMoveTo(*s, std::clamp(row, 0, rows - 1))) return false;
  s->frame_changed = true;
  return true;
}

void npChPlayAt(int64_t now_ms, NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s) return;
  npChApplyPending(data);
  NPconsoleData& c = data->console;
  if (c.hud_track_seek_set) {
    c.hud_track_seek_set = false;
    npChSeek(c.hud_track_seek, data);
  }
  int rows = s->rows_loaded.load(std::memory_order_acquire);
  if (!s->paused) {
    int ticks = npChTicksDue(now_ms, s);
    for (int i = 0; i < ticks && rows > 0; i++) npChTick(*s, rows);
  }
  // Also while paused: a row the slider sought is shown at once.
  if (s->frame_changed) {
    s->frame_changed = false;
    int frame = npChRingFrame(s->ring.load(std::memory_order_acquire));
    npChPurge(s);
    if (frame < rows) npChCopyRow(*s, frame);
  }
  int frame = npChRingFrame(s->ring.load(std::memory_order_acquire));
  c.hud_track_frames = rows;
  c.hud_track_frame = rows > 0 ? std::clamp(frame, 0, rows - 1) : 0;
}

void npChPlay(NPdata* data) { npChPlayAt(npChNowMs(), data); }
