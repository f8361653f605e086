// The default scene that exists before any data is loaded, and the HUD item nodes the console
// initialisation hangs under the HUD root. Both run at start-up, before other threads exist.
#include <cstdlib>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/npnodetag.h"

// The clipboard: numbered and tagged like any node but never attached anywhere.
static NPnode* npClipboardNew(NPdata* data) {
  NPnodeData& nd = data->node;
  if (nd.max_id >= kNPnodeMax) {
    npPostErr(4407, "kNPnodeMax");
    return nullptr;
  }
  auto* node = static_cast<NPnode*>(npCalloc(1, sizeof(NPnode), 4408));
  if (!node) return nullptr;
  npNodeDefaults(node);
  node->type = kNPnodeClipboard;
  if (npNodeNumber(node, data) == 0) {
    node->tag = npNodeTagNew(node, data);
    if (node->tag) return node;
  }
  npPostErr(4411, "failed new node");
  if (node->id > 0 && node->id < kNPnodeMax && nd.id[node->id] == node) nd.id[node->id] = nullptr;
  npNodeFreeRecord(node);
  return nullptr;
}

void npDefaultScene(NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  npNodeNew(kNPnodeDefault, nullptr, data);
  nd.camera = npNodeNew(kNPnodeCamera, nullptr, data);
  if (nd.camera) {
    npSelectNode(nd.camera, data);
    for (int i = 0; i < 3; i++) npNodeNew(kNPnodeCamera, nd.camera, data);
  }
  nd.hud = npNodeNew(kNPnodeHUD, nullptr, data);
  nd.grid = npNodeNew(kNPnodeGrid, nullptr, data);
  if (nd.grid) npSelectNode(nd.grid, data);
  nd.clipboard = npClipboardNew(data);
}

void npHudItemsCreate(NPdata* data) {
  data = npData(data);
  NPnode* hud = data->node.hud;
  if (!hud) return;
  for (int i = 0; i <= kNPhudItemMax; i++) {
    NPnode* item = npNodeNew(kNPnodeHUD, hud, data);
    if (!item) return;
    item->hud_item = i < kNPhudItemMax ? i : 0;  // the extra node after the 29 items carries item 0
    data->console.hud_item[i] = item;
  }
}
