// Fuzzes node rows: any bytes as the body of a node table, parsed and imported through a load's
// id map and then attached as the loader does. Nothing may crash, hang or leak a node outside
// the tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "common/npquiet.h"
#include "fuzz/fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  static NPdata* data = npQuietContext();  // one context for the whole run
  // The first byte picks the table version, the rest is the block.
  int version = size ? 2 + bytes[0] % 3 : 4;
  char* text = static_cast<char*>(malloc(size + 1));
  if (size) memcpy(text, bytes + 1, size - 1);
  size_t length = size ? size - 1 : 0;
  text[length] = '\0';
  static NPloadState* load = npFuzzLoad("fuzz/nodes.csv", data);
  if (!load) abort();
  NPquietStdout quiet;  // rows print as they load: a long run would write gigabytes
  npFuzzIdsNearTheEnd(data);
  npFuzzLoadStart(load, 36, version);
  int firstId = data->node.max_id + 1;
  npLoadNodeBlock(text, length, version, load, data);
  npLoadAttachOrphans(load, data);
  free(text);
  npFuzzLoadEnd(load, firstId, data);  // keep the scene small between inputs
  return 0;
}
