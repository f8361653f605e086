// Palettes and the palette and stress-test scenes.
// Sections: colour tables, colour rule, names, scenes.
#include "node/nppalette.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodeops.h"

namespace {

// The 20 distinct colours (palettes 0, 1 and every id outside 0..25).
constexpr uint8_t kNPdistinct[kNPpaletteSmall][3] = {
    {50, 101, 101}, {0, 255, 0},     {255, 0, 0},     {0, 0, 255},     {255, 255, 0},
    {152, 0, 255},  {255, 168, 0},   {0, 255, 255},   {255, 0, 255},   {0, 153, 0},
    {185, 153, 102}, {255, 180, 255}, {0, 152, 255},  {185, 255, 0},   {152, 0, 0},
    {127, 127, 127}, {127, 127, 255}, {197, 82, 0},   {0, 0, 0},       {255, 255, 255},
};

// Names by palette id / 2; index 13 is every id outside 0..25.
constexpr const char* kNPpaletteNames[14] = {
    "20 distinct colors", "rainbow heatmap", "blue to green", "green to red", "blue to red",
    "purple to yellow", "black to red", "black to green", "black to blue", "white to red",
    "white to green", "white to blue", "greyscale", "custom",
};

// Rainbow heatmap, segment s = a / 16, k = a % 16.
void npRainbow(uint8_t rgb[3], int a) {
  // Expects a in 0..127, which gives eight segments of 16 steps. For a = 37, s = 2 and k = 5, so
  // the colour is (0, 127 + 40, 255 - 80) = (0, 167, 175).
  int s = a / 16, k = a % 16;
  int r = 0, g = 0, b = 0;
  switch (s) {
    case 0: r = 255 - 8 * k; g = 127 - 8 * k; b = 255 - 8 * k; break;
    case 1: r = 127 - 8 * k; g = 8 * k; b = 127 + 8 * k; break;
    case 2: r = 0; g = 127 + 8 * k; b = 255 - 16 * k; break;
    case 3: r = 16 * k; g = 255; b = 0; break;
    case 4: r = 255; g = 255 - 8 * k; b = 0; break;
    case 5: r = 255; g = 127 - 8 * k; b = 0; break;
    case 6: r = 255 - 8 * k; g = 0; b = 0; break;
    default: r = 127 + 8 * k; g = 8 * k; b = 16 * k; break;
  }
  // 16k reaches 240 and 127 + 8k reaches 247: every value is already a byte.
  rgb[0] = static_cast<uint8_t>(r);
  rgb[1] = static_cast<uint8_t>(g);
  rgb[2] = static_cast<uint8_t>(b);
}

}  // namespace

// npPaletteColor wraps its index by this size, so the size must match the table or formula chosen
// there: 20 keeps kNPdistinct in bounds, 128 keeps the ramps within a byte.
int npPaletteSize(int palette) {
  return (palette >= 2 && palette < kNPpaletteCount) ? kNPpaletteLarge : kNPpaletteSmall;
}

void npPaletteColor(uint8_t rgb[3], int palette, int index) {
  int size = npPaletteSize(palette);
  int a = index % size;  // the same as adding or subtracting the size until it fits
  // The remainder keeps the sign of index in C++: -1 in a 20-colour palette gives -1, then 19, the
  // last entry.
  if (a < 0) a += size;
  bool inside = palette >= 0 && palette < kNPpaletteCount;
  int base = inside ? palette / 2 : 0;  // every other id uses the 20-colour table
  auto set = [&](int r, int g, int b) {
    rgb[0] = static_cast<uint8_t>(r);
    rgb[1] = static_cast<uint8_t>(g);
    rgb[2] = static_cast<uint8_t>(b);
  };
  // In the 128-colour palettes a ends at 127, so t runs 0..254 and 255 - t runs 255..1; neither
  // leaves the byte range.
  int t = 2 * a;
  switch (base) {
    case 0: set(kNPdistinct[a][0], kNPdistinct[a][1], kNPdistinct[a][2]); break;
    case 1: npRainbow(rgb, a); break;
    case 2: set(0, t, 255 - t); break;
    case 3: set(t, 255 - t, 0); break;
    case 4: set(t, 0, 255 - t); break;
    case 5: set(255, t, 255 - t); break;
    case 6: set(t, 0, 0); break;
    case 7: set(0, t, 0); break;
    case 8: set(0, 0, t); break;
    case 9: set(255, 255 - t, 255 - t); break;
    case 10: set(255 - t, 255, 255 - t); break;
    case 11: set(255 - t, 255 - t, 255); break;
    default: set(t, t, t); break;
  }
  // Testing != 0 rather than == 1 matters for negative ids, as -3 % 2 is -1. Example: palette 5,
  // index 10 has base 2 and t = 20, so (0, 20, 235) becomes (255, 235, 20).
  if (palette % 2 != 0)  // odd ids are inverted, outside 0..25 too
    for (int i = 0; i < 3; i++) rgb[i] = static_cast<uint8_t>(255 - rgb[i]);
}

void npPaletteNodeColor(NPnode* node) {
  if (!node) return;
  uint8_t rgb[3];
  // The colour is a stored result of the two ids, so call this again after changing either one.
  npPaletteColor(rgb, node->np_palette_id, node->np_color_id);
  node->color.r = rgb[0];
  node->color.g = rgb[1];
  node->color.b = rgb[2];
}

const char* npPaletteName(int palette) {
  // The range test must come before the halving: -1 / 2 truncates to 0 and would otherwise return
  // the first name. Ids outside the range are named "custom" though they draw from the 20-colour
  // table.
  if (palette < 0 || palette >= kNPpaletteCount) return kNPpaletteNames[13];
  return kNPpaletteNames[palette / 2];
}

void npPalettePostName(int palette, NPdata* data) {
  bool inverted = palette % 2 != 0;
  // Both formats take the same two arguments in the same order; keep them in step when editing
  // either.
  npPostMsgF(kNPmsgInfo, data, inverted ? "palette_id: %d  desc: %s inverted" : "palette_id: %d  desc: %s",
             palette, npPaletteName(palette));
}

// A full run makes 26 tops, 26 pins and 2 * 20 + 24 * 128 = 3112 ring glyphs, 3164 in all. On a
// failed creation the glyphs already made stay in the scene and are counted in the result.
int npPaletteTestScene(NPdata* data) {
  data = npData(data);
  int made = 0;
  for (int i = 0; i < kNPpaletteCount; i++) {
    NPnode* top = npNodeNew(kNPnodeGlyph, data->node.current_grid, data);
    if (!top) return made;
    made++;
    top->np_palette_id = i;
    top->np_color_id = 0;
    npPaletteNodeColor(top);
    NPnode* pin = npNodeNew(kNPnodeGlyph, top, data);
    if (!pin) return made;
    made++;
    pin->scale = {1.5f, 1.5f, 1.5f};
    pin->np_palette_id = i;
    pin->np_color_id = 0;
    npPaletteNodeColor(pin);
    int n = npPaletteSize(i);
    for (int j = 0; j < n; j++) {
      NPnode* ring = npNodeNew(kNPnodeGlyph, pin, data);
      if (!ring) return made;
      made++;
      ring->np_palette_id = i;
      ring->np_color_id = j;
      // Spreads the ring evenly over 360: steps of 18 for 20 colours, 2.8125 for 128. The last
      // glyph stays one step short of 360, so it does not land on the first.
      ring->translate.x = static_cast<float>(j) * 360.0f / static_cast<float>(n);
      npPaletteNodeColor(ring);
    }
  }
  return made;
}

namespace {

// A stress-test glyph under parent with its palette, colour index and alpha 145.
NPnode* npStressGlyph(NPnode* parent, int palette, int color, NPdata* data) {
  NPnode* n = npNodeNew(kNPnodeGlyph, parent, data);
  if (!n) return nullptr;
  n->np_palette_id = palette;
  n->np_color_id = color;
  npPaletteNodeColor(n);
  n->color.a = 145;
  return n;
}

}  // namespace

int npStressTestScene(NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  NPfloatXYZ base = {0.0f, 0.0f, 0.0f};
  // Copied by value before the loops, so the whole block keeps one origin even if the current
  // glyph changes during creation.
  if (nd.current_glyph) base = nd.current_glyph->translate;
  int made = 0;
  NPnode* last = nullptr;
  for (int e = 0; e <= 14; e++)
    for (int g = -25; g <= 25; g++)
      for (int h = -16; h <= 16; h++) {
        // The offset 41 cancels the lowest g + h (-25 - 16), so colour indices start at 0. The
        // highest here is 25 + 16 + 14 + 41 = 96, which npPaletteColor wraps for the 20-colour
        // palettes.
        NPnode* top = npStressGlyph(nd.current_grid, e, g + h + e + 41, data);
        if (!top) goto stop;
        made++;
        top->translate = {5.0f * g + base.x, 5.0f * h + base.y, 10.0f * e + base.z};
        // Topology 8 is replaced by 9, so layers 8 and 9 share one topology.
        top->np_topo_id = (e == 8) ? 9 : e;
        NPnode* a = top;
        for (int i = 0; i < 3; i++) {
          // Reassigning a makes a chain: each pass hangs the new a under the previous one, with b
          // and c as its children. That gives 1 + 3 * 3 = 10 glyphs per tree. For e = 5, i = 1 the
          // geometries are 6, 7 and 8.
          a = npStressGlyph(a, e + i, g + h + e + 42, data);
          if (!a) goto stop;
          made++;
          a->np_geometry_id = e + i;
          last = a;
          NPnode* b = npStressGlyph(a, e + 2, g + h + e + 43, data);
          if (!b) goto stop;
          made++;
          b->np_geometry_id = e + i + 1;
          NPnode* c = npStressGlyph(a, e + 3, g + h + e + 44, data);
          if (!c) goto stop;
          made++;
          c->np_geometry_id = e + i + 2;
        }
      }
  // Reached only when all trees were built; a refused node jumps past the selection, the printed
  // count and the alpha mode change. The node selected is the deepest chain glyph of the final
  // tree.
  if (last) npSelectNode(last, data);
  npPrintF("nodeCount: %d\n", nd.max_id);
  data->win.alpha_mode = 2;
stop:
  return made;
}
