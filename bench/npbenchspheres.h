// The field of spheres the drawing benchmarks share: solid spheres at seeded random points spread over
// the default view, as data roots. Header-only, included by the bench programs.
#pragma once
#include <cstdint>
#include <vector>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "render/npgeometry.h"

// Makes n sphere glyphs on the main grid (scale 0.5 .. 2, colours and record ids from the same seed
// every time) and returns them. Caller holds the scene lock.
inline std::vector<NPnode*> npBenchSpheres(NPdata* d, int n) {
  std::vector<NPnode*> out;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < n; i++) {
    NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    if (!g) break;
    g->translate = {-170.0f + 340.0f * next(), -95.0f + 190.0f * next(), 30.0f * next()};
    g->np_topo_id = kNPtopoSphere;
    g->np_geometry_id = kNPgeoSphere;
    float s = 0.5f + 1.5f * next();
    g->scale = {s, s, s};
    g->color = {(uint8_t)(40 + 215 * next()), (uint8_t)(40 + 215 * next()), (uint8_t)(40 + 215 * next()), 255};
    g->record_id = i + 1;
    out.push_back(g);
  }
  return out;
}
