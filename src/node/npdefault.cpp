// The default scene that exists before any data is loaded, and the HUD item nodes the console
// initialisation hangs under the HUD root. Both run at start-up, before other threads exist.
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodeops.h"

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
  nd.clipboard = npNodeNew(kNPnodeClipboard, nullptr, data);  // numbered and tagged, never attached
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
