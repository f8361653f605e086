// HUD logic without a window: compass and coordinate labels, the item column's shrinking and its
// items, console line counts by HUD level, and what clicks on HUD items do.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "common/nptest.h"
#include "core/npdata.h"
#include "interact/nphudclick.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "render/nphud.h"
#include "render/nptag.h"

namespace {

// Matches whole lines only, so a caller must give the full posted text, such as "err 6649 -
// unknown HUD item"; a part of it finds nothing.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l == text) return true;
  return false;
}

class HudTest : public ::testing::Test {
 protected:
  // npTestPosted hands over the posted lines and empties the queue, so the call at the end of the
  // set-up drops whatever start-up posted and each test sees just its own lines.
  void SetUp() override {
    d = npTestContext();
    d->start.display_ready = true;
    d->start.commands_accepted = true;
    npHudItemsInit(d);
    npTestPosted(d);
  }
  void TearDown() override { npTestContextFree(d); }
  NPnode* Item(int i) { return d->console.hud_item[i]; }
  // Reads the stored title, which changes only when something writes it, so most tests call
  // npHudTextUpdate between a state change and this.
  std::string Label(int i) { return Item(i)->tag->title; }
  NPdata* d = nullptr;
};

// Each text is 15 characters long: the heading in 9 columns with two decimals, a space, then the
// sector name padded with spaces. Sectors are 45 degrees wide and centred on their direction, so
// 22.6, just past 22.5, is already NE, and 350 wraps round to N.
TEST(HudCompass, SectorsUseTheirFormats) {
  struct {
    float heading;
    const char* text;
  } cases[] = {
      {350.0f, "   350.00 N    "}, {300.0f, "   300.00 NW   "}, {22.6f, "    22.60 NE   "},
      {0.0f, "     0.00 N    "},   {180.0f, "   180.00 S    "}, {270.0f, "   270.00 W    "},
      {90.0f, "    90.00 E    "},  {225.0f, "   225.00 SW   "}, {135.0f, "   135.00 SE   "},
  };
  for (const auto& c : cases) {
    char out[32];
    npHudCompass(out, sizeof out, c.heading);
    EXPECT_STREQ(out, c.text) << c.heading;
  }
}

TEST(HudLayout, ColumnShrinksInShortWindowsButNotBelowAQuarter) {
  const int items = 21;  // 6..28 without the stylus and 3D-mouse items
  // 10 + 48 * 21 = 1018 units at full scale. At scale 0.5 that is 509 pixels, which fits a height
  // of 720. It does not fit 400, so the scale is multiplied by 400 / 1018, giving about 0.196. For
  // heights 100 and 0 the factor is held at 0.25, giving 0.125.
  const float column = 10.0f + 48.0f * items;
  EXPECT_FLOAT_EQ(npHudColumnScale(items, 720, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(npHudColumnScale(items, 400, 0.5f), 0.5f * 400 / column);
  EXPECT_FLOAT_EQ(npHudColumnScale(items, 100, 0.5f), 0.5f * 0.25f);
  EXPECT_FLOAT_EQ(npHudColumnScale(items, 0, 0.5f), 0.5f * 0.25f);
}

// The HUD level picks 0, 1, 3 or 40 lines for levels 0 to 3, and a level past 3 gives none.
TEST(HudLayout, ConsoleLinesByHudLevel) {
  EXPECT_EQ(npHudConsoleLineCount(0, 0), 0);
  EXPECT_EQ(npHudConsoleLineCount(1, 0), 1);
  EXPECT_EQ(npHudConsoleLineCount(2, 0), 3);
  EXPECT_EQ(npHudConsoleLineCount(3, 1), 40);
  EXPECT_EQ(npHudConsoleLineCount(4, 0), 0);
  EXPECT_EQ(npHudConsoleLineCount(1, 5), 40);  // the database console always shows 40
}

TEST_F(HudTest, ItemsGetTheirLookAndFixedLabels) {
  EXPECT_EQ(Label(20), "Rotate");
  EXPECT_EQ(Label(15), "Select Region");
  EXPECT_EQ(Label(27), "Tag");
  EXPECT_EQ(Label(14), "tool: Combo");
  for (int i = 6; i <= 28; i++) {
    EXPECT_EQ(Item(i)->tag->box_mode, 1) << i;
    EXPECT_EQ(Item(i)->tag->font_index, 9) << i;
  }
  EXPECT_EQ(Item(kNPhudFpsItem)->tag->font_index, 8);
  NPnode* col[kNPhudItemMax];
  // Items 6 to 28 are 23 in all; leaving out 11 and 12 gives 21. The column has no gap for them,
  // so index 5, after items 6 to 10, holds item 13.
  EXPECT_EQ(npHudColumnItems(col, kNPhudItemMax, d), 21);
  EXPECT_EQ(col[0], Item(6));
  EXPECT_EQ(col[5], Item(13));  // 11 and 12 skipped
  // With both devices present items 11 and 12 join the column, which makes 23.
  d->stereo.active = true;
  d->win.spaceball_announced = true;
  EXPECT_EQ(npHudColumnItems(col, kNPhudItemMax, d), 23);
}

TEST_F(HudTest, TextUpdateShowsHeadingCoordinatesAndModes) {
  NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  ASSERT_NE(n, nullptr);
  d->node.current_node = n;
  n->rotate = {12.5f, 300.0f, -4.0f};
  // At two decimals both small negatives would print as -0.00. The update writes the zero back
  // into the node as well as into the label.
  n->world = {-0.00005f, 1.5f, -0.0001f};
  npHudTextUpdate(d);
  EXPECT_EQ(Label(6), "   300.00 NW   ");
  EXPECT_EQ(Label(7), "Tilt:     12.50");
  EXPECT_EQ(Label(8), "World X:   0.00");  // shown and stored as 0, not "-0.00"
  EXPECT_EQ(Label(10), "World Z:   0.00");
  EXPECT_EQ(n->world.x, 0.0f);
  // Needed beside the comparison above, because -0.0f == 0.0f holds and would hide a negative
  // zero.
  EXPECT_FALSE(std::signbit(n->world.x));
  EXPECT_FLOAT_EQ(n->world.y, 1.5f);
  EXPECT_EQ(Label(13), "mode: Glyph");
  EXPECT_EQ(Item(13)->tag->box_color.r, 127);
  EXPECT_EQ(Item(13)->color.r, 255);
  EXPECT_EQ(Item(18)->tag->box_color.g, 100);  // Combo is the active tool

  d->console.hud_heading_flag = true;
  d->console.hud_local_coords = true;
  d->console.hud_roll_flag = true;
  n->translate = {1, 2, 3};
  npHudTextUpdate(d);
  EXPECT_EQ(Label(6), "Heading: 300.00");
  EXPECT_EQ(Label(7), "Roll:     -4.00");
  EXPECT_EQ(Label(9), "Local Y:   2.00");

  // A running scale rate takes over items 7 and 8 even though the roll and local coordinate flags
  // are still set. It is put back to 0 below so that the tool can choose the label.
  n->scale_rate.y = 0.01f;  // scaling shows ratio and scale
  npHudTextUpdate(d);
  EXPECT_EQ(Label(7), "Ratio:     0.10");
  EXPECT_EQ(Label(8), "Scale X:   1.00");
  n->scale_rate.y = 0;
  // Tool 6 is Rotate: item 8 now shows rotate.x, 12.5, in place of the local coordinate.
  d->mouse.tool = 6;
  npHudTextUpdate(d);
  EXPECT_EQ(Label(8), "RotateX:  12.50");

  d->mouse.pick_mode = 1;
  d->mouse.cam_mode = 2;
  npHudTextUpdate(d);
  EXPECT_EQ(Label(13), "mode: Cam Fly");
  EXPECT_EQ(Item(13)->tag->box_color.b, 180);
  // Items 8, 9 and 10 stand for X, Y and Z; switching an axis off takes the green out of its box
  // while the others keep 100.
  d->tool.axis.y = false;
  npHudTextUpdate(d);
  EXPECT_EQ(Item(8)->tag->box_color.g, 100);
  EXPECT_EQ(Item(9)->tag->box_color.g, 0);
}

TEST_F(HudTest, CameraModeShowsTheCameraWorldPosition) {
  // Cameras are never drawn, so no drawing pass gives them a world position: their eye is shown.
  NPnode* cam = d->node.current_cam;
  d->mouse.pick_mode = 1;
  d->node.current_node = cam;
  cam->translate = {12.5f, -40.0f, 316.16f};
  npHudTextUpdate(d);
  EXPECT_EQ(Label(8), "World X:  12.50");
  EXPECT_EQ(Label(9), "World Y: -40.00");
  EXPECT_EQ(Label(10), "World Z: 316.16");
}

TEST_F(HudTest, LabelsAreMeasuredOnlyWhenTheirTextChanges) {
  // Without fonts a title stays unmeasured, so they must exist before the first update here.
  npFontsCreate(d);
  NPtagDraw* t = Item(13)->tag;
  npHudTextUpdate(d);
  uint32_t hash = t->measured_hash;
  EXPECT_TRUE(t->measured);
  int id = t->id;
  npHudTextUpdate(d);
  EXPECT_EQ(t->measured_hash, hash);
  EXPECT_EQ(t->id, id);
  // Changes the text of item 13 from one mode name to another, so the hash has to differ.
  d->mouse.pick_mode = 2;
  npHudTextUpdate(d);
  EXPECT_NE(t->measured_hash, hash);
  EXPECT_FLOAT_EQ(t->box_height, 38.0f);  // the column's fixed box, whatever the text
  // TearDown of this fixture frees only the context, so the fonts go first, while the context they
  // hang on still exists.
  npFontsFree(d);
}

// One click makes two changes, tool 4 to 6 and pick mode 1 to 3, and posts a line for each.
TEST_F(HudTest, ClickingRotateInCameraModeSelectsItAndSwitchesToGlyphMode) {
  d->mouse.pick_mode = 1;
  d->mouse.tool = 4;
  npHudItemClick(Item(20), 0, d);
  EXPECT_EQ(d->mouse.tool, 6);
  EXPECT_EQ(d->mouse.pick_mode, 3);
  std::vector<std::string> lines = npTestPosted(d);
  EXPECT_TRUE(Has(lines, "mode: Glyph"));
  EXPECT_TRUE(Has(lines, "tool: Rotate"));
  npHudTextUpdate(d);
  EXPECT_EQ(Label(14), "tool: Rotate");
  EXPECT_EQ(Item(20)->tag->box_color.g, 100);
}

TEST_F(HudTest, ItemClicksToggleTheirStateAndPostIt) {
  npHudItemClick(Item(6), 0, d);
  EXPECT_TRUE(d->console.hud_heading_flag);
  EXPECT_TRUE(d->console.hud_local_coords);
  EXPECT_TRUE(Has(npTestPosted(d), "Display Heading"));
  npHudItemClick(Item(6), 0, d);
  EXPECT_TRUE(Has(npTestPosted(d), "Display Compass"));

  // All three axes start on. Clicking X leaves YZ; clicking Y and then Z leaves none.
  npHudItemClick(Item(8), 0, d);
  EXPECT_TRUE(Has(npTestPosted(d), "axes: YZ"));
  npHudItemClick(Item(9), 0, d);
  npHudItemClick(Item(10), 0, d);
  EXPECT_TRUE(Has(npTestPosted(d), "axes: None"));

  // The second argument is the mouse button: 0 steps forward and 2 steps back. Tools run from 1 to
  // 18 and wrap at both ends.
  d->mouse.tool = 18;
  npHudItemClick(Item(14), 0, d);
  EXPECT_EQ(d->mouse.tool, 1);
  npHudItemClick(Item(14), 2, d);
  EXPECT_EQ(d->mouse.tool, 18);

  // On item 12 button 0 steps the mode itself, here 1 to 3. Button 2 changes the setting that
  // belongs to the current mode: nav_mode in mode 1 (2 to 5), the tool in mode 3 (5 to 1).
  NPdof& dof = d->devices.dof;
  dof.mode = 1;
  dof.nav_mode = 2;
  npHudItemClick(Item(12), 2, d);
  EXPECT_EQ(dof.nav_mode, 5);
  npHudItemClick(Item(12), 0, d);
  EXPECT_EQ(dof.mode, 3);
  dof.tool = 5;
  npHudItemClick(Item(12), 2, d);
  EXPECT_EQ(dof.tool, 1);
  npHudTextUpdate(d);
  EXPECT_EQ(Label(12), "3Dmouse: Combo");

  // Pick mode 4 wraps to 1; the second click makes it 2, which is Grid.
  d->mouse.pick_mode = 4;
  npHudItemClick(Item(11), 0, d);
  EXPECT_EQ(d->mouse.pick_mode, 1);
  npHudItemClick(Item(11), 0, d);
  npHudTextUpdate(d);
  EXPECT_EQ(Label(11), "ZS stylus: Grid");  // the stylus item shows the pick mode it steps

  npTestPosted(d);
  npHudItemClick(Item(2), 0, d);
  EXPECT_TRUE(Has(npTestPosted(d), "err 6649 - unknown HUD item"));
}

TEST_F(HudTest, ModeItemCyclesCameraGridGlyphTag) {
  d->mouse.pick_mode = 1;
  const char* expect[] = {"mode: Grid", "mode: ", "mode: Tag", "mode: Camera"};
  for (const char* e : expect) {
    // Empties the queue so that a match below can come only from this click.
    npTestPosted(d);
    npHudItemClick(Item(13), 0, d);
    EXPECT_TRUE(Has(npTestPosted(d), e)) << e;
    EXPECT_EQ(Label(13), e);
  }
  // Four clicks go through the four pick modes and end where they began.
  EXPECT_EQ(d->mouse.pick_mode, 1);
}

}  // namespace
