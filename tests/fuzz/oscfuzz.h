// Shared by the OSC fuzz targets: one context for the whole run with the map tables, the command
// dispatcher and a current glyph, the frame's OSC steps, and the checks every input must
// leave true (live parameters keep their ranges); the scene is trimmed back after each input.
#pragma once
#include <cmath>
#include <cstdlib>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "interact/npcommand.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "osc/npdetect.h"
#include "osc/nposcmsg.h"
#include "node/nppalette.h"
#include "types/npmap.h"

inline NPdata* npOscFuzzContext() {
  static NPdata* data = [] {
    static NPquietStdout quiet;  // every message prints a line; the output stays off for the run
    NPdata* d = npQuietContext();
    npMapInit(d);
    d->start.commands_accepted = true;
    d->osc.command = npCommandDispatch;
    return d;
  }();
  return data;
}

// The glyph live parameters act on; selected or not as the input says.
inline NPnode* npOscFuzzTarget(NPdata* d, bool selected) {
  NPnodeData& nd = d->node;
  if (nd.root_count < 5) npNodeNew(kNPnodeGlyph, nd.grid, d);
  NPnode* g = nd.root[4];
  npSelectNode(g, d);
  g->selected = selected;
  nd.sel_count = 0;
  if (selected) nd.sel[nd.sel_count++] = g;
  g->rotate = {0.0f, 0.0f, 0.0f};
  g->ratio = 0.1f;
  return g;
}

// Detections become glyphs; the ranges live parameters promise hold; the scene is trimmed.
inline void npOscFuzzFinish(NPnode* g, NPdata* d) {
  npOscTakeDetections(d);
  auto inside = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
  if (!inside(g->ratio, 0.01f, 1.0f) || !inside(g->rotate.x, 0.0f, 180.0f) ||
      !inside(g->rotate.y, -180.0f, 180.0f) || !inside(g->rotate.z, 0.0f, 360.0f))
    abort();
  while (d->node.root_count > 5) npNodeRemove(d->node.root[d->node.root_count - 1], d);
}
