// Per-frame node update.
#include "node/npupdate.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "render/npcamera.h"

void npNodeUpdateRates(NPnode*, NPdata*) {}
void npNodeDrag(NPnode*, NPdata*) {}
void npNodeUpdate(NPnode* node, NPdata* data) {
  if (node && node->type == kNPnodeCamera && !node->freeze) npCameraUpdate(node, npData(data));
  if (node)
    for (int i = 0; i < node->child_count; i++) npNodeUpdate(node->child[i], data);
}
