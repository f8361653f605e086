// Fuzzes the channel file readers: any bytes read as a channel map and as a track file through the
// line reader, then one node subscribed to the map's first channel and a few playback steps over
// the ring. The ring, its indexes and the map stay within their bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "channel/npchannel.h"
#include "channel/npchfile.h"
#include "channel/npchplay.h"
#include "common/npquiet.h"
#include "core/npdata.h"
#include "node/npnode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0 || size > 65536) return 0;
  static NPdata* data = [] {
    NPdata* d = npQuietContext();
    d->chan.set->track_max = 64;  // keeps each run's ring small
    return d;
  }();
  static NPnode* node = npNodeNew(kNPnodeGlyph, data->node.grid, data);
  NPquietStdout quiet;
  NPchannelSet* s = data->chan.set;

  FILE* f = fmemopen(const_cast<uint8_t*>(bytes), size, "rb");
  if (!f) return 0;
  std::vector<NPchMapEntry> rows;
  int r = npChMapRead(f, &rows, data);
  if ((r != 0 && r != 4588) || rows.size() > static_cast<size_t>(kNPchMapMax)) abort();
  for (const NPchMapEntry& e : rows)
    if (e.attribute.size() > static_cast<size_t>(kNPchLineMax)) abort();

  rewind(f);
  long read = npChTrackReadFile(f, data);
  fclose(f);
  int loaded = s->rows_loaded.load();
  uint64_t ring = s->ring.load();
  if (read < 0 || loaded < 0 || loaded > kNPchFrames || loaded != (read < kNPchFrames ? read : kNPchFrames)) abort();
  if (npChRingWrite(ring) < 0 || npChRingWrite(ring) >= kNPchFrames || npChRingFrame(ring) >= kNPchFrames) abort();
  if (s->tracks_ready.load() > s->track_max || s->tracks_ready.load() > s->track_count.load()) abort();

  s->map.clear();
  s->index_stale = true;
  node->np_ch_in_id = rows.empty() ? 0 : rows.front().channel_id;
  npChMapAppend(rows, data);
  npChSubscribeAll(data);
  s->speed = static_cast<int>(bytes[0]) - 128;
  for (int i = 0; i < 4; i++) {
    s->next_tick = 0;
    npChPlayAt(1, data);
  }
  int frame = npChRingFrame(s->ring.load());
  if (frame < 0 || frame >= kNPchFrames || (loaded > 0 && data->console.hud_track_frame >= loaded)) abort();
  return 0;
}
