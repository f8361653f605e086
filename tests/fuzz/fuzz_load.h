// What the fuzz targets of table rows share: one load record with its id map for a whole run (the
// map is large, so only the entries an input set are cleared afterwards), and putting the scene
// back to the default one between inputs.
#pragma once
#include "common/npscene.h"
#include "core/npdata.h"
#include "data/npload.h"

// A load record of path with its id map prepared, or null.
inline NPloadState* npFuzzLoad(const char* path, NPdata* data) {
  NPloadState* s = npLoadStateNew(path, data);
  if (s && npLoadPrepareIdMap(s, data) != 0) s = nullptr;
  return s;
}

// Before an input: the load's per-table state back to the start.
inline void npFuzzLoadStart(NPloadState* load, int mapType, int version) {
  load->map_type = mapType;
  load->version = version;
  load->orphan_count = 0;
  load->target_used = false;
  load->max_file_id = 0;
}

// After an input: its nodes are published as the loader does, then (after `then`, which may work on
// the published scene) the id-map entries of the nodes it made (ids from firstId on) are cleared, the
// scene is the default one again and the id counter is set back to the default scene's last id: a
// run of millions of inputs would otherwise reach the end of the id space, where ids of deleted
// nodes are drawn again below firstId.
template <class F>
inline void npFuzzLoadEndThen(NPloadState* load, int firstId, NPdata* data, F then) {
  npLoadPublish(load, 0, data);
  then();
  for (int id = 1; id <= data->node.max_id && id < kNPnodeMax; id++) {
    if (id == 9 && firstId > 9) id = firstId;  // the fixed nodes, then the nodes this input made
    if (id >= kNPnodeMax) break;
    int fid = load->file_of[id];
    if (fid > 0) load->id_map[fid] = nullptr;
    load->file_of[id] = 0;
  }
  npTestClearScene(data);
  npNodeIdRewind(data);
}

// The first input of a run starts near the end of the id space, so that every run passes the end
// of the counter (and the rewind after it) at once.
inline void npFuzzIdsNearTheEnd(NPdata* data) {
  static bool once = false;
  if (once) return;
  once = true;
  data->node.id_counter = kNPnodeMax - 16;
}

inline void npFuzzLoadEnd(NPloadState* load, int firstId, NPdata* data) {
  npFuzzLoadEndThen(load, firstId, data, [] {});
}
