// Palette colours, names and the palette and stress-test scenes.
#include <gtest/gtest.h>
#include <string>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "common/npscene.h"
#include "node/nppalette.h"

namespace {

// Index 25 in the 20-colour table wraps to 25 - 20 = 5, so it gives the same 152, 0, 255 as
// palette 30 at index 5; -1 wraps to 19. An odd palette holds 255 minus each channel of the even
// one before it: 50 in palette 0 becomes 205 in palette 1. On the 128-colour ramps, 128 wraps to 0
// and -129 to 127.
TEST(Palette, ColoursWrapInvertAndRamp) {
  struct Row { int palette, index, r, g, b; };
  const Row rows[] = {
      {4, 0, 0, 0, 255},        {5, 0, 255, 255, 0},       // blue to green and its inversion
      {0, 25, 152, 0, 255},     {0, -1, 255, 255, 255},    // 20-colour table wraps both ways
      {0, 0, 50, 101, 101},     {1, 0, 205, 154, 154},
      {24, 128, 0, 0, 0},       {24, -129, 254, 254, 254}, // 128-colour ramps wrap
      {30, 5, 152, 0, 255},     {31, 5, 103, 255, 0},      // outside 0..25: the table, odd inverted
      {-4, 1, 0, 255, 0},
      {2, 48, 0, 255, 0},       {2, 96, 255, 0, 0},        // rainbow pure green and red
      {2, 0, 255, 127, 255},    {2, 127, 247, 120, 240},   {2, 47, 0, 247, 15},
      {3, 48, 255, 0, 255},     {10, 64, 255, 128, 127},   {22, 1, 253, 253, 255},
      {19, 10, 0, 20, 20},
  };
  for (const Row& r : rows) {
    uint8_t rgb[3];
    npPaletteColor(rgb, r.palette, r.index);
    EXPECT_EQ(rgb[0], r.r) << r.palette << "/" << r.index;
    EXPECT_EQ(rgb[1], r.g) << r.palette << "/" << r.index;
    EXPECT_EQ(rgb[2], r.b) << r.palette << "/" << r.index;
  }
  EXPECT_EQ(npPaletteSize(0), 20);
  EXPECT_EQ(npPaletteSize(2), 128);
  // 26 is the first id past the last palette, so it gets the size of the 20-colour table that such
  // ids draw from.
  EXPECT_EQ(npPaletteSize(26), 20);
}

TEST(Palette, NamesPosted) {
  NPdata* d = npTestContext();
  struct Row { int palette; const char* text; };
  const Row rows[] = {
      {0, "palette_id: 0  desc: 20 distinct colors\n"},
      {3, "palette_id: 3  desc: rainbow heatmap inverted\n"},
      {25, "palette_id: 25  desc: greyscale inverted\n"},
      {30, "palette_id: 30  desc: custom\n"},
      {31, "palette_id: 31  desc: custom inverted\n"},
      {-2, "palette_id: -2  desc: custom\n"},
  };
  for (const Row& r : rows) {
    // Capture restarts for each row, so a text is compared with the output of its own call alone.
    testing::internal::CaptureStdout();
    npPalettePostName(r.palette, d);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.text);
  }
  npTestContextFree(d);
}

TEST(Palette, PaletteTestSceneShowsEveryColour) {
  NPdata* d = npTestContext();
  int roots = d->node.root_count;
  // Each of the 26 palettes adds a root and a pin (52), palettes 0 and 1 add 20 colour glyphs each
  // (40) and the other 24 add 128 each (3072): 3164 in all.
  EXPECT_EQ(npPaletteTestScene(d), 26 * 2 + 2 * 20 + 24 * 128);
  // The new roots follow those already in the context, so palette p is found at roots + p below.
  ASSERT_EQ(d->node.root_count, roots + 26);
  NPnode* top = d->node.root[roots + 2];  // palette 2
  ASSERT_EQ(top->child_count, 1);
  NPnode* pin = top->child[0];
  EXPECT_FLOAT_EQ(pin->scale.x, 1.5f);
  ASSERT_EQ(pin->child_count, 128);
  NPnode* green = pin->child[48];
  EXPECT_EQ(green->np_palette_id, 2);
  EXPECT_EQ(green->np_color_id, 48);
  // The colours are spread evenly over a full turn: index 48 of 128 stands at 135 degrees.
  EXPECT_FLOAT_EQ(green->translate.x, 48 * 360.0f / 128);
  EXPECT_EQ(green->color.r, 0);
  EXPECT_EQ(green->color.g, 255);
  EXPECT_EQ(d->node.root[roots]->child[0]->child_count, 20);
  npTestContextFree(d);
}

TEST(Palette, StressSceneTreesAndStopAtTheIdLimit) {
  NPdata* d = npTestContext();
  int roots = d->node.root_count;
  // A whole tree takes 10 ids, one root and three levels of A, B and C, so 25 ids give 10 + 10 +
  // 5.
  npTestIdsUsedUpTo(d, kNPnodeMax - 26);  // room for 25 glyphs: two trees and five glyphs of a third
  testing::internal::CaptureStdout();
  EXPECT_EQ(npStressTestScene(d), 25);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("err 4464 - kNPnodeMax"), std::string::npos);
  EXPECT_EQ(out.find("nodeCount"), std::string::npos) << "an interrupted run does not report completion";
  // The third root counts although its tree was cut short.
  ASSERT_EQ(d->node.root_count, roots + 3);
  NPnode* top = d->node.root[roots];  // e = 0, g = -25, h = -16
  EXPECT_FLOAT_EQ(top->translate.x, -125);
  EXPECT_FLOAT_EQ(top->translate.y, -80);
  EXPECT_EQ(top->np_palette_id, 0);
  EXPECT_EQ(top->np_color_id, 0);
  EXPECT_EQ(top->color.a, 145);
  EXPECT_EQ(top->np_topo_id, 0);
  // Three levels of A; each A holds B, C and then the next A.
  ASSERT_EQ(top->child_count, 1);
  NPnode* a = top->child[0];
  for (int i = 0; i < 3; i++) {
    // The step down comes first, and the assert guards child[2]; the last A holds just B and C,
    // hence the looser check of at least two below.
    if (i > 0) {
      ASSERT_EQ(a->child_count, 3);
      a = a->child[2];
    }
    EXPECT_EQ(a->np_palette_id, i);
    EXPECT_EQ(a->np_geometry_id, i);
    EXPECT_EQ(a->np_color_id, 1);
    ASSERT_GE(a->child_count, 2);
    EXPECT_EQ(a->child[0]->np_palette_id, 2);
    EXPECT_EQ(a->child[0]->np_geometry_id, i + 1);
    EXPECT_EQ(a->child[1]->np_palette_id, 3);
    EXPECT_EQ(a->child[1]->np_color_id, 3);
    EXPECT_EQ(a->child[1]->np_geometry_id, i + 2);
    EXPECT_EQ(a->child[1]->color.a, 145);
  }
  // The second tree is one step of h further on: 5 * -15 = -75, after 5 * -16 = -80.
  EXPECT_FLOAT_EQ(d->node.root[roots + 1]->translate.y, -75);
  npTestContextFree(d);
}

}  // namespace
