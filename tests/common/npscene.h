// The scene as text for comparisons, and clearing what an input added to a long-lived context.
// Header-only, so the tests and the fuzz targets (which do not link the test helpers) share it.
#pragma once
#include <cstring>
#include <string>
#include "core/npdata.h"
#include "table/nptable.h"
#include "data/npload.h"
#include "data/npnodecsv.h"
#include "node/npnode.h"
#include "node/npnodeops.h"

// The whole node table of the context's scene, chunk after chunk as a save writes it.
inline std::string npTestSceneText(NPdata* data) {
  std::string out;
  NPtextBuffer b{};
  int position = 0;
  for (;;) {
    size_t n = npNodeCSVWrite(&b, &position, data);
    out.append(b.text ? b.text : "", n);
    if (n <= kNPcsvChunk) break;
  }
  npTextBufferFree(&b);
  return out;
}

// Removes what loads added to the default scene: the data roots, the cameras past the first three
// and everything under the fixed nodes, and the node/tag halves left waiting.
inline void npTestClearScene(NPdata* data) {
  npLoadGroupsFree(data);
  npTablesFree(data);
  NPsceneGuard hold(data);
  while (data->node.root_count > 4) npNodeRemove(data->node.root[data->node.root_count - 1], data);
  NPnode* cam = data->node.camera;
  while (cam->child_count > 3) npNodeRemove(cam->child[cam->child_count - 1], data);
  for (int i = 0; i < cam->child_count; i++) npNodeRemoveChildren(cam->child[i], data);
  npNodeRemoveChildren(data->node.root[0], data);
  npNodeRemoveChildren(data->node.grid, data);
}

// Makes the id space look used up to `last`: ids 1..last count as held by nodes, the counter stands
// at last, so that only the ids above it can still be drawn (as in a session whose nodes took every
// other id).
inline void npTestIdsUsedUpTo(NPdata* data, int last) {
  memset(data->node.id_held + 1, 1, static_cast<size_t>(last));
  data->node.id_free = 0;
  data->node.id_counter = last;
}
