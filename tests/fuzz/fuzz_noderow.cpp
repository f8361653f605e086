// Fuzzes node rows: any bytes as the body of a node table, parsed and imported through a load's
// id map and then attached as the loader does. Nothing may crash, hang or leak a node outside
// the tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "common/npquiet.h"
#include "common/npscene.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "data/npload.h"
#include "node/npnodeops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  static NPdata* data = npQuietContext();  // one context for the whole run
  // The first byte picks the table version, the rest is the block.
  int version = size ? 2 + bytes[0] % 3 : 4;
  char* text = static_cast<char*>(malloc(size + 1));
  if (size) memcpy(text, bytes + 1, size - 1);
  size_t length = size ? size - 1 : 0;
  text[length] = '\0';
  // One load record for the whole run: its id map is large, so only the entries an input set are
  // cleared afterwards instead of allocating a fresh map per input.
  static NPloadState* load = [&] {
    NPloadState* s = npLoadStateNew("fuzz/nodes.csv", data);
    if (s && npLoadPrepareIdMap(s, data) != 0) s = nullptr;
    return s;
  }();
  if (!load) abort();
  load->map_type = 36;
  load->version = version;
  load->orphan_count = 0;
  load->target_used = false;
  load->max_file_id = 0;
  int firstId = data->node.max_id + 1;
  npLoadNodeBlock(text, length, version, load, data);
  npLoadAttachOrphans(load, data);
  for (int id = 1; id <= data->node.max_id && id < kNPnodeMax; id++) {
    if (id == 9) id = firstId;  // the fixed nodes, then the nodes this input made
    int fid = load->file_of[id];
    if (fid > 0) load->id_map[fid] = nullptr;
    load->file_of[id] = 0;
  }
  free(text);
  // Keep the scene small between inputs: remove the data roots again.
  npTestClearScene(data);
  return 0;
}
