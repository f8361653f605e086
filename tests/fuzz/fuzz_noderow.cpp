// Fuzzes node rows: any bytes as the body of a node table, parsed and imported through a load's
// id map and then attached as the loader does. Nothing may crash, hang or leak a node outside
// the tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"
#include "data/npload.h"
#include "node/npnodeops.h"

namespace {
NPdata* npFuzzContext() {
  static NPdata* data = [] {
    char arg0[] = "tavu";
    static char* argv[] = {arg0, nullptr};
    return npContextNewChecked(1, argv);
  }();
  return data;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  NPdata* data = npFuzzContext();
  // The first byte picks the table version, the rest is the block.
  int version = size ? 2 + bytes[0] % 3 : 4;
  char* text = static_cast<char*>(malloc(size + 1));
  if (size) memcpy(text, bytes + 1, size - 1);
  size_t length = size ? size - 1 : 0;
  text[length] = '\0';
  NPloadState* load = npLoadStateNew("fuzz/nodes.csv", data);
  if (load && npLoadPrepareIdMap(load, data) == 0) {
    load->map_type = 36;
    load->version = version;
    npLoadNodeBlock(text, length, version, load, data);
    npLoadAttachOrphans(load, data);
  }
  npLoadStateFree(load);
  free(text);
  // Keep the scene small between inputs: remove the data roots again.
  NPsceneGuard hold(data);
  while (data->node.root_count > 4) npNodeRemove(data->node.root[data->node.root_count - 1], data);
  return 0;
}
