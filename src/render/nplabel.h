// Label layout: which of the frame's on-screen tags are drawn so that no two overlap. Labels are
// taken in order of priority (the larger glyph on the screen first, then the nearer one), each kept
// when its box, moved inside the window if it sticks out, touches no box kept before it and no
// blocked area (the HUD column, a reserved strip at the right edge). Pure computation on window
// pixels (origin bottom left); no GL, no context. Main thread (the scratch memory is per thread).
#pragma once

// One label: its anchor on the screen and its box relative to the anchor, in pixels.
struct NPlabelItem {
  float x, y;               // anchor (window pixels)
  float x0, y0, x1, y1;     // box relative to the anchor (x0 < x1, y0 < y1)
  float key;                // priority: larger first
  float depth;              // ties: nearer (smaller) first, then the item order
  // Results:
  bool shown;
  float dx, dy;             // shift that keeps the box inside the window
};

// A blocked area of the window (pixels, origin bottom left).
struct NPlabelRect {
  float x0, y0, x1, y1;
};

constexpr float kNPlabelGap = 2.0f;   // pixels kept free between two label boxes

// Fills in the box of item `index` (x0 .. y1) when the layout first needs it; ctx is the caller's.
using NPlabelMeasure = void (*)(NPlabelItem* item, int index, void* ctx);
// Told a few items ahead which item the layout will come to (to fetch what measuring reads).
using NPlabelAhead = void (*)(int index, void* ctx);

// Lays out count items in a width x height window with the blocked areas; sets each item's shown,
// dx and dy and writes the indices of the shown items, in priority order, to order_out (count
// entries). Returns how many are shown, at most max_shown. With `measure`, the boxes are filled in
// only for the items that get that far: an item whose anchor (inside the window) lies in a box kept
// before it cannot be shown wherever its box would reach, and is passed over unmeasured.
int npLabelLayout(NPlabelItem* items, int count, const NPlabelRect* blocked, int blocked_count, int width, int height,
                  int max_shown, int* order_out, NPlabelMeasure measure = nullptr, void* ctx = nullptr,
                  NPlabelAhead ahead = nullptr);
