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
// the published scene) the id-map entries of the nodes it made (ids from firstId on) are cleared and
// the scene is the default one again.
template <class F>
inline void npFuzzLoadEndThen(NPloadState* load, int firstId, NPdata* data, F then) {
  npLoadPublish(load, 0, data);
  then();
  for (int id = 1; id <= data->node.max_id && id < kNPnodeMax; id++) {
    if (id == 9) id = firstId;  // the fixed nodes, then the nodes this input made
    int fid = load->file_of[id];
    if (fid > 0) load->id_map[fid] = nullptr;
    load->file_of[id] = 0;
  }
  npTestClearScene(data);
}

inline void npFuzzLoadEnd(NPloadState* load, int firstId, NPdata* data) {
  npFuzzLoadEndThen(load, firstId, data, [] {});
}
