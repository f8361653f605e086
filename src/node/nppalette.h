// Palettes: the 26 palettes that turn (palette id, colour index) into RGB, their names, and the two
// demonstration scenes built from them (the palette test and the stress test). Colour lookups touch
// only their arguments; the scene builders create nodes and expect the scene lock held.
#pragma once
#include <cstdint>

struct NPdata;
struct NPnode;

constexpr int kNPpaletteCount = 26;      // ids 0..25; even ids are base palettes, odd ids inverted
constexpr int kNPpaletteSmall = 20;      // colours in palettes 0, 1 and ids outside 0..25
constexpr int kNPpaletteLarge = 128;     // colours in palettes 2..25

// Colours in the palette (20 or 128).
int npPaletteSize(int palette);
// Writes the R, G, B bytes of colour `index` (wrapped into the palette) of `palette`; odd ids give
// the inverted colours (255 - v), also outside 0..25.
void npPaletteColor(uint8_t rgb[3], int palette, int index);
// Sets node->color's R, G, B from its np_palette_id and np_color_id (alpha untouched).
void npPaletteNodeColor(NPnode* node);
// Name of the palette table ("20 distinct colors" ... "greyscale", "custom").
const char* npPaletteName(int palette);
// Posts "palette_id: %d  desc: %s" (with " inverted" for odd ids), kind 8.
void npPalettePostName(int palette, NPdata* data);

// Palette test scene: for each palette a glyph on the current grid, a pin under it and a ring of
// all its colours. Stops at the first node that cannot be created. Returns the glyphs made.
int npPaletteTestScene(NPdata* data);
// Stress-test scene: 15 x 51 x 33 trees of ten glyphs each on the current grid, around the current
// glyph. Stops at the first refused node and keeps what it made. Returns the glyphs made.
int npStressTestScene(NPdata* data);
