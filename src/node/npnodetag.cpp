// Node tag records: defaults, title copy and anchor offset.
#include "node/npnodetag.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptagrec.h"

// Builds a tag on zero-filled memory, so just the non-zero defaults are set here; a null display
// means the title is drawn. The title can later be replaced in place, which drops any display
// text, and freeing releases that text before the record.
NPtagDraw* npNodeTagNew(NPnode* node, NPdata*) {
  auto* t = static_cast<NPtagDraw*>(npCalloc(1, sizeof(NPtagDraw), 2984));
  if (!t) return nullptr;
  t->tag_scale = 1.0f;
  t->box_mode = 2;
  t->box_color = {0, 0, 0, 85};
  t->bounds[3] = 10.0f;
  t->bounds[4] = 10.0f;
  // Upper minus lower bound plus 10: 10 - 0 + 10 = 20.
  t->box_width = 20.0f;
  t->box_height = 20.0f;
  int n = snprintf(t->title, sizeof t->title, "id: %d", node ? node->id : 0);
  t->title_length = n;
  t->display_length = n;
  return t;
}

void npNodeTagFree(NPtagDraw* tag) {
  if (!tag) return;
  free(tag->display);
  free(tag);
}

int npNodeTagSetTitle(NPtagDraw* tag, const char* text) {
  if (!tag || !text) return npPostErrType(2987, "tag", 0);
  size_t n = strnlen(text, kNPtagTitleMax);
  memcpy(tag->title, text, n);
  // The title array holds kNPtagTitleMax + 1 bytes, so the terminator fits even when n is the
  // maximum.
  tag->title[n] = '\0';
  tag->title_length = static_cast<int32_t>(n);
  free(tag->display);
  tag->display = nullptr;
  tag->display_capacity = 0;
  tag->display_length = static_cast<int32_t>(n);
  return 0;
}

void npNodeTagOffset(NPnode* node) {
  if (!node) return;
  node->tag_offset = {0.0f, 0.0f, 0.0f};
  if (node->type != kNPnodeGlyph) return;
  // Topology wins over geometry: topology 6 with geometry 7 gets z = 10, not y = 1.5.
  if (node->np_topo_id == 6 || node->np_topo_id == 13) {
    node->tag_offset.z = 10.0f;  // rod
  } else if (node->np_geometry_id == 6 || node->np_geometry_id == 7) {
    node->tag_offset.y = 1.5f;   // torus
  } else if (node->np_geometry_id == 16 || node->np_geometry_id == 17) {
    node->tag_offset.z = 5.5f;   // pin
  } else {
    node->tag_offset.z = 1.0f;
  }
}
