// Grid cell order for placing glyphs on a grid: a square spiral from the centre cell, keeping only
// the cells inside the grid. The order is cached per grid geometry and extended lazily, so placing
// the n-th glyph costs O(1) amortised instead of walking the spiral from its start every time.
#pragma once
#include <cstdint>

struct NPdata;

// Cell (h, g) of the n-th inside cell (n >= 1) of a grid with seg_x by seg_y segments (sizes above
// kNPsegmentsMax count as kNPsegmentsMax).
// Returns false when the grid has fewer than n inside cells. Caller holds the scene lock.
bool npSpiralCell(int seg_x, int seg_y, int n, int* h, int* g, NPdata* data);
// Frees the cached orders (context teardown).
void npSpiralFree(NPdata* data);
