// The command dispatcher driven through command constants: routing, the start-up gate, the
// selection fan-out with its message filter, wrapping attribute commands, rates and their stop
// twins, hide levels, the clipboard and the refusals.
#include <cstring>
#include <string>
#include <vector>
#include "interact/interact_fixture.h"
#include "interact/npmouse.h"
#include "node/nptagrec.h"

namespace {

using Commands = InteractTest;

// The table is checked in both directions: a number gives its name, and every name in it gives its
// number back. The bounds in the loop are closed ranges, so a command added outside them fails
// until the ranges here are widened.
TEST_F(Commands, NamesCoverBothBandsAndRoundTrip) {
  EXPECT_STREQ(npCommandName(kNPcmdNew), "kNPcmdNew");
  EXPECT_EQ(kNPcmdNew, 4253);
  EXPECT_EQ(npCommandByName("kNPcmdRateMode"), 4374);
  EXPECT_EQ(npCommandByName("kNPcmdOpenDialog"), 1000);
  // A failed name lookup yields 0 and a failed number lookup yields null, so callers can test for
  // either without a separate status.
  EXPECT_EQ(npCommandByName("no such"), 0);
  // 4271 lies inside the 4242 to 4374 band and still has no name: the band has gaps, so being in
  // range does not prove that a command is named.
  EXPECT_EQ(npCommandName(4271), nullptr);
  for (int i = 0; i < kNPcmdNameCount; i++) {
    int c = kNPcmdNames[i].command;
    EXPECT_TRUE((c >= 1000 && c <= 1020) || (c >= 4242 && c <= 4374) || c == kNPcmdViewAll || c == kNPcmdViewSelected) << c;
    // Two rows sharing a name but not a number would fail here, because one lookup can return just
    // one of them.
    EXPECT_EQ(npCommandByName(kNPcmdNames[i].name), c);
  }
}

// With commands_accepted false, an attribute step and a rate start both return empty text and
// leave the glyph as it was. The same colour command is then repeated with the gate open, which
// shows that the gate was what stopped it.
TEST_F(Commands, IgnoredUntilStartUpHasFinished) {
  NPnode* g = RootGlyph();
  Current(g);
  int color = g->np_color_id;
  d->start.commands_accepted = false;
  EXPECT_EQ(Cmd(kNPcmdColorNext), "");
  EXPECT_EQ(Cmd(kNPcmdMoveXPlus), "");
  EXPECT_EQ(g->np_color_id, color);
  EXPECT_EQ(g->translate_rate.x, 0.0f);
  d->start.commands_accepted = true;
  Cmd(kNPcmdColorNext);
  // The expected value is taken modulo 256, so the check holds whatever colour a new glyph starts
  // with; 255 would go to 0.
  EXPECT_EQ(g->np_color_id, (color + 1) % 256);
}

// Selects `count` root glyphs; the second one is current.
std::vector<NPnode*> SelectRoots(InteractTest* t, NPdata* d, int count) {
  std::vector<NPnode*> v;
  for (int i = 0; i < count; i++) {
    NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    g->selected = 1;
    // A known starting colour lets the tests tell changed from untouched: one colour step gives
    // 11, a skipped node stays at 10.
    g->np_color_id = 10;
    v.push_back(g);
  }
  // The second node is read without a check, so count must be at least 2.
  npSelectNode(v[1], d);
  (void)t;
  return v;
}

// An unselected root glyph stands beside the three selected ones. It must keep colour 10, which
// shows that the fan-out follows the selected flag and does not simply visit the roots.
TEST_F(Commands, FanOutOverThreeSelectedChangesAllAndPostsThree) {
  NPnode* other = RootGlyph();
  other->np_color_id = 10;
  auto sel = SelectRoots(this, d, 3);
  std::string out = Cmd(kNPcmdColorNext);
  for (NPnode* g : sel) EXPECT_EQ(g->np_color_id, 11);
  EXPECT_EQ(other->np_color_id, 10);
  // One colour step posts one line holding "palette_id:", so counting that text counts the nodes
  // that reported.
  EXPECT_EQ(Count(out, "palette_id:"), 3) << out;
  EXPECT_EQ(d->node.current_node, sel[1]);
  EXPECT_EQ(d->run.msg_filter_count, 0);
}

// The message filter limits the text and not the work: ten glyphs go from 10 to 11, but three
// lines are posted.
TEST_F(Commands, FanOutOverTenPostsOnlyTheFirstThreeAndRestoresCurrent) {
  auto sel = SelectRoots(this, d, 10);
  std::string out = Cmd(kNPcmdColorNext);
  for (NPnode* g : sel) EXPECT_EQ(g->np_color_id, 11);
  EXPECT_EQ(Count(out, "palette_id:"), 3) << out;
  // The fan-out must hand back the node that was current before it ran, or the next command would
  // act on whichever node was visited last.
  EXPECT_EQ(d->node.current_node, sel[1]);
  // The filter state has to be cleared when the fan-out ends. A leftover count or flag could
  // swallow the messages of later commands, which the last check of this test tries out.
  EXPECT_EQ(d->run.msg_filter_count, 0);
  EXPECT_FALSE(d->run.msg_filter_flag);
  // A command afterwards posts normally again.
  Current(RootGlyph());
  // The new current glyph is not selected, so the ten glyphs that are still selected take no part
  // and one line is expected.
  EXPECT_EQ(Count(Cmd(kNPcmdColorNext), "palette_id:"), 1);
}

// Three glyphs are selected in every round, yet just the current one may change. Two cases leave
// glyph mode (pick_mode 3) for grid or camera mode; the other stays in it but clears the current
// node's selected flag.
TEST_F(Commands, OnlyTheCurrentNodeWithoutFanOut) {
  struct Case {
    const char* what;
    int pick_mode, tool;
    bool current_selected;
  };
  const Case cases[] = {
      {"grid mode", 2, kNPtoolCombo, true},
      {"current not selected", 3, kNPtoolCombo, false},
      {"camera mode", 1, kNPtoolCombo, true},
  };
  for (const Case& c : cases) {
    auto sel = SelectRoots(this, d, 3);
    // SelectRoots marks the current node as selected, so the flag is overwritten here, after the
    // call and before the command.
    sel[1]->selected = c.current_selected;
    d->mouse.pick_mode = c.pick_mode;
    d->mouse.tool = c.tool;
    Cmd(kNPcmdColorNext);
    EXPECT_EQ(sel[0]->np_color_id, 10) << c.what;
    EXPECT_EQ(sel[2]->np_color_id, 10) << c.what;
    EXPECT_EQ(sel[1]->np_color_id, 11) << c.what;
    // The glyphs stay in the scene after the round. Clearing their flags keeps them out of the
    // next round's selection.
    for (NPnode* g : sel) g->selected = 0;
  }
}

// The Select tool drops the condition that the current node be selected. The lone glyph is current
// but unselected, so it keeps its colour while the other three change, and it is still current
// afterwards.
TEST_F(Commands, SelectToolFansOutEvenWhenTheCurrentNodeIsNotSelected) {
  auto sel = SelectRoots(this, d, 3);
  NPnode* lone = RootGlyph();
  lone->np_color_id = 10;
  Current(lone);
  d->mouse.tool = kNPtoolSelect;
  Cmd(kNPcmdColorNext);
  for (NPnode* g : sel) EXPECT_EQ(g->np_color_id, 11);
  EXPECT_EQ(lone->np_color_id, 10);
  EXPECT_EQ(d->node.current_node, lone);
}

TEST_F(Commands, WrappingAttributeCommands) {
  NPnode* g = RootGlyph();
  Current(g);
  struct Case {
    const char* what;
    int command;
    bool shift, alt;
    // A pointer to member lets one loop set and check a different node field for each row.
    int32_t NPnode::*field;
    int before, after;
  };
  // Each row starts next to the end of a range, so the expected value shows where the range wraps.
  // Topology runs from 1 to 13 and facets from 1 to 6, without a 0, while colour, palette,
  // material and geometry include 0. Shift turns topology next into previous, but enlarges the
  // colour step: 254 to 1 fits a step of 3, as 257 modulo 256 is 1.
  const Case cases[] = {
      {"topo next from 13", kNPcmdTopoNext, false, false, &NPnode::np_topo_id, 13, 1},
      {"topo prev from 1", kNPcmdTopoPrev, false, false, &NPnode::np_topo_id, 1, 13},
      {"shift topo next from 1", kNPcmdTopoNext, true, false, &NPnode::np_topo_id, 1, 13},
      {"color next shift from 254", kNPcmdColorNext, true, false, &NPnode::np_color_id, 254, 1},
      {"color prev from 0", kNPcmdColorPrev, false, false, &NPnode::np_color_id, 0, 255},
      {"palette next from 25", kNPcmdColorNext, false, true, &NPnode::np_palette_id, 25, 0},
      {"palette prev from 0", kNPcmdColorPrev, false, true, &NPnode::np_palette_id, 0, 25},
      {"color alt shift up from 127", kNPcmdAlphaUp, true, true, &NPnode::np_color_id_alt, 127, 0},
      {"color alt shift down from 0", kNPcmdAlphaDown, true, true, &NPnode::np_color_id_alt, 0, 127},
      {"shader next from 6", kNPcmdShader, false, false, &NPnode::np_material_id, 6, 0},
      {"geometry prev from 0", kNPcmdGeometryPrev, false, false, &NPnode::np_geometry_id, 0, 21},
      {"facet next from 6", kNPcmdTopoNext, false, true, &NPnode::subspace, 6, 1},
      {"texture prev from 0", kNPcmdTexturePrev, false, false, &NPnode::np_texture_id, 0, 0},
  };
  for (const Case& c : cases) {
    g->*c.field = c.before;
    // Modifiers stay set until the next call, so they are set anew for every row, including the
    // rows that use none.
    Mods(c.shift, false, c.alt);
    Cmd(c.command);
    EXPECT_EQ(g->*c.field, c.after) << c.what;
  }
  Mods(false, false, false);
  g->np_color_id = 3;
  g->np_palette_id = 0;
  // The numbers are padded with spaces and the text is matched exactly up to "RGB:". What follows
  // depends on the palette and is left unchecked.
  EXPECT_NE(Cmd(kNPcmdColorNext).find("palette_id:   0 color_id:   4 RGB:"), std::string::npos);
}

// The texture key steps through the registered textures' own GL names, whatever their numbers: a
// texture opened after start-up gets a name after the fonts' names and is still offered.
TEST_F(Commands, TextureStepsThroughRegisteredNames) {
  NPnode* g = RootGlyph();
  Current(g);
  // The whole media record is copied before the slots are overwritten and put back at the end. The
  // checks in between are EXPECTs, which do not leave the test, so a failed row does not skip the
  // restore.
  NPmediaData saved = d->media;
  d->media.texture_count = 3;
  const int names[] = {2, 3, 41};  // slots 1..3: two start-up images, then one opened later
  for (int k = 0; k < 3; k++) d->media.textures[k + 1].np_texture_id = names[k];
  struct Case {
    const char* what;
    int command;
    bool shift;
    int before, after;
  };
  // With these slots the cycle is 0, 2, 3, 41 and back to 0. Stepping goes by slot and not by
  // adding one to the name: from 3 the next is 41, not 4. The name 17 is in no slot, so it counts
  // as 0 and the next step gives 2.
  const Case cases[] = {
      {"next from none", kNPcmdTextureNext, false, 0, 2},
      {"next from a start-up name", kNPcmdTextureNext, false, 3, 41},
      {"next from the later name wraps to none", kNPcmdTextureNext, false, 41, 0},
      {"shift from none to the last", kNPcmdTextureNext, true, 0, 41},
      {"shift from the later name", kNPcmdTextureNext, true, 41, 3},
      {"prev from the first to none", kNPcmdTexturePrev, false, 2, 0},
      {"an unregistered name steps as none", kNPcmdTextureNext, false, 17, 2},
  };
  for (const Case& c : cases) {
    g->np_texture_id = c.before;
    Mods(c.shift, false, false);
    Cmd(c.command);
    EXPECT_EQ(g->np_texture_id, c.after) << c.what;
  }
  Mods(false, false, false);
  d->media = saved;
}

TEST_F(Commands, ClampedAttributeCommandsAndTheirTexts) {
  NPnode* g = RootGlyph();
  Current(g);
  // Alpha starts close to its limit, so a step that wrapped instead of stopping would show up as a
  // small value here and as a large one in the next check.
  g->color.a = 250;
  EXPECT_EQ(Cmd(kNPcmdAlphaUp), "alpha: 255\n");
  g->color.a = 5;
  EXPECT_EQ(Cmd(kNPcmdAlphaDown), "alpha: 0\n");
  g->ratio = 0.995f;
  EXPECT_EQ(Cmd(kNPcmdRatio), "ratio: 1.000000\n");
  // Point size goes back to 0 from 5, and the tag font from 20 to 0 further down, so these two
  // start over where alpha and ratio stop at their limits.
  g->point_size = 5;
  Cmd(kNPcmdPointSize);
  EXPECT_EQ(g->point_size, 0.0f);
  g->tag->box_mode = 2;
  EXPECT_EQ(Cmd(kNPcmdTagBox), "tag box style: 1\n");
  EXPECT_EQ(g->tag_mode, 1);
  g->tag->font_index = 20;
  EXPECT_EQ(Cmd(kNPcmdTagFontNext), "tag font: 0\n");
  g->tag->tag_scale = 31.0f;
  EXPECT_EQ(Cmd(kNPcmdTagGrow), "tag scale: 32.000\n");
  // Freeze is a toggle, and the two calls in a row check both of its texts. The first one relies
  // on a new glyph not being frozen.
  EXPECT_EQ(Cmd(kNPcmdFreeze), "freeze\n");
  EXPECT_EQ(Cmd(kNPcmdFreeze), "unfreeze\n");
}

// The tag follows a change of shape: geometry steps and the Alt topology step move its anchor.
TEST_F(Commands, ShapeCommandsMoveTheTagAnchor) {
  NPnode* g = RootGlyph();
  Current(g);
  struct Case {
    const char* what;
    int command;
    bool alt;
    int topo, geometry;
    NPfloatXYZ offset;
    const char* text;  // posted line, null: not checked
  };
  // The offset depends on the shape arrived at, not the one left. Geometry 5 steps to 6, the
  // torus, with the anchor at y 1.5, and stepping back from 6 puts it at z 1. With Alt the same
  // key steps topology instead, 5 to 6, and geometry 16 is then anchored at z 10.
  const Case cases[] = {
      {"geometry next onto a torus", kNPcmdGeometryNext, false, 1, 5, {0, 1.5f, 0}, nullptr},
      {"geometry next onto a pin", kNPcmdGeometryNext, false, 1, 15, {0, 0, 5.5f}, nullptr},
      {"geometry prev off the torus", kNPcmdGeometryPrev, false, 1, 6, {0, 0, 1}, nullptr},
      {"Alt: topology onto a rod", kNPcmdGeometryNext, true, 5, 16, {0, 0, 10}, "topo: : 6\n"},
  };
  for (const Case& c : cases) {
    g->np_topo_id = c.topo;
    g->np_geometry_id = c.geometry;
    // None of the expected offsets has a negative component, so an anchor that was not updated
    // cannot pass by chance.
    g->tag_offset = {-1, -1, -1};
    Mods(false, false, c.alt);
    std::string out = Cmd(c.command);
    EXPECT_FLOAT_EQ(g->tag_offset.x, c.offset.x) << c.what;
    EXPECT_FLOAT_EQ(g->tag_offset.y, c.offset.y) << c.what;
    EXPECT_FLOAT_EQ(g->tag_offset.z, c.offset.z) << c.what;
    if (c.text) {
      EXPECT_EQ(out, c.text) << c.what;
    }
  }
}

// Setting a limit copies the node's position and switches the trigger on for the enabled axes. The
// axes command cycles XYZ, XY, X, Y, Z and back to XYZ, and the test depends on this order to know
// which axes are enabled at each point.
TEST_F(Commands, LimitsFollowTheAxisFlags) {
  NPnode* g = RootGlyph();
  Current(g);
  g->translate = {1.5f, 2.5f, 3.5f};
  EXPECT_EQ(Cmd(kNPcmdSetLowerLimit), "Set Lower Limit x: 1.500000   y: 2.500000   z: 3.500000   \n");
  EXPECT_TRUE(g->trigger_lo.x && g->trigger_lo.y && g->trigger_lo.z);
  EXPECT_EQ(Cmd(kNPcmdAxes), "axes: XY\n");
  EXPECT_EQ(Cmd(kNPcmdAxes), "axes: X\n");
  g->translate.x = 7.0f;
  // Only X is enabled by now, so the text lists x alone and the upper trigger for y stays off.
  EXPECT_EQ(Cmd(kNPcmdSetUpperLimit), "Set Upper Limit x: 7.000000   \n");
  EXPECT_TRUE(g->trigger_hi.x);
  EXPECT_FALSE(g->trigger_hi.y);
  // Shift clears the lower triggers on all three axes, even though X is the only one enabled at
  // this point.
  Mods(true, false, false);
  EXPECT_EQ(Cmd(kNPcmdSetLowerLimit), "Set Lower Limit OFF\n");
  EXPECT_FALSE(g->trigger_lo.x || g->trigger_lo.y || g->trigger_lo.z);
  Mods(false, false, false);
  EXPECT_EQ(Cmd(kNPcmdAxes), "axes: Y\n");
  EXPECT_EQ(Cmd(kNPcmdAxes), "axes: Z\n");
  EXPECT_EQ(Cmd(kNPcmdAxes), "axes: XYZ\n");
  // Y and Z together are not a stop in the cycle; from such a combination the command goes to XYZ.
  d->tool.axis = {false, true, true};
  EXPECT_EQ(Cmd(kNPcmdAxes), "axes: XYZ\n");
}

TEST_F(Commands, ToolsWrapAndAreShown) {
  // Tools are numbered 1 to 18 and wrap at both ends, so previous from 1 gives 18 and next from 18
  // gives 1.
  d->mouse.tool = 1;
  std::string out = Cmd(kNPcmdToolPrev);
  EXPECT_EQ(d->mouse.tool, 18);
  EXPECT_NE(out.find("L-click to Set Lower Limit, R-click clears Setpoint\ntool: Set Low\n"), std::string::npos) << out;
  Cmd(kNPcmdToolNext);
  EXPECT_EQ(d->mouse.tool, 1);
  Mods(true, false, false);
  Cmd(kNPcmdToolNext);  // Shift: previous
  EXPECT_EQ(d->mouse.tool, 18);
}

TEST_F(Commands, HideTogglesAndNamesThePreviousState) {
  NPnode* g = RootGlyph();
  Current(g);
  // The posted text names the action just done: a hidden node becomes visible with "Un-Hide", a
  // visible one disappears with "Hide".
  g->hide = true;
  EXPECT_EQ(Cmd(kNPcmdHide), "Un-Hide\n");
  EXPECT_FALSE(g->hide);
  EXPECT_EQ(Cmd(kNPcmdHide), "Hide\n");
  EXPECT_TRUE(g->hide);
}

// The three nodes form a chain, so each stands on its own level, counting the root as 1. Hide
// level N hides the nodes from level N down: 2 leaves just the root visible, 3 leaves the root and
// the child.
TEST_F(Commands, HideLevelsAndUnhideAll) {
  NPnode* root = RootGlyph();
  NPnode* child = Glyph(root);
  NPnode* grandchild = Glyph(child);
  Current(root);
  Mods(false, false, true);  // Alt+H: hide level
  EXPECT_EQ(Cmd(kNPcmdHide), "Hide level: 2\n");  // 0 takes the remembered level
  EXPECT_FALSE(root->hide);
  EXPECT_TRUE(child->hide);
  EXPECT_TRUE(grandchild->hide);
  EXPECT_EQ(Cmd(kNPcmdHide), "Hide level: 3\n");
  EXPECT_FALSE(child->hide);
  EXPECT_TRUE(grandchild->hide);
  Mods(true, false, false);  // Shift+H: un-hide all
  EXPECT_EQ(Cmd(kNPcmdHide), "Un-Hide ALL\n");
  EXPECT_FALSE(grandchild->hide);
  // Un-hide all sets the current level to 0 but keeps the last level remembered, which is why the
  // next call, still with Shift, goes back to 3.
  EXPECT_EQ(d->tool.hide_level, 0);
  EXPECT_EQ(Cmd(kNPcmdHide), "Hide level: 3\n");  // at level 0 it acts as the hide level command
  EXPECT_TRUE(grandchild->hide);
}

TEST_F(Commands, RatesAndTheirStopTwins) {
  NPnode* g = RootGlyph();
  Current(g);
  Cmd(kNPcmdMoveXMinus);
  // In key-down mode a start command sets a fixed rate with the sign of its direction, and the
  // matching stop clears it. A stop checks the sign first, so releasing one key does not halt the
  // movement of the opposite key.
  EXPECT_FLOAT_EQ(g->translate_rate.x, -0.05f);
  Cmd(kNPcmdMoveXPlusStop);  // the other key's release leaves the negative rate running
  EXPECT_FLOAT_EQ(g->translate_rate.x, -0.05f);
  Cmd(kNPcmdMoveXMinusStop);
  EXPECT_EQ(g->translate_rate.x, 0.0f);

  // Shift makes the step ten times as large, 0.5 instead of 0.05.
  Mods(true, false, false);
  Cmd(kNPcmdMoveZPlus);
  EXPECT_FLOAT_EQ(g->translate_rate.z, 0.5f);
  Mods(false, false, true);  // Alt: translation commands spin instead
  Cmd(kNPcmdMoveXPlus);
  // With Alt the X movement keys drive the rotation about Y. The stop has to be sent with Alt
  // still set so that it reaches the same rate.
  EXPECT_FLOAT_EQ(g->rotate_rate.y, 0.05f);
  EXPECT_EQ(g->translate_rate.x, 0.0f);
  Cmd(kNPcmdMoveXPlusStop);
  EXPECT_EQ(g->rotate_rate.y, 0.0f);

  Mods(false, false, false);
  EXPECT_EQ(Cmd(kNPcmdRateMode), "rate mode: increment\n");
  // In increment mode each press adds to the rate: 0.05 twice gives 0.1, and it stays there until
  // changed by another command.
  Cmd(kNPcmdMoveYPlus);
  Cmd(kNPcmdMoveYPlus);
  Cmd(kNPcmdMoveYPlusStop);  // increment mode: stop does nothing
  EXPECT_FLOAT_EQ(g->translate_rate.y, 0.1f);
  Cmd(kNPcmdScaleRate);
  EXPECT_FLOAT_EQ(g->scale_rate.x, 0.0002f);
  EXPECT_EQ(Cmd(kNPcmdRateMode), "rate mode: keydown\n");
  // Only Z is enabled now, so the key-down scale rate of 0.003 goes to z, while x keeps the 0.0002
  // left from increment mode.
  d->tool.axis = {false, false, true};
  Cmd(kNPcmdScaleRate);
  EXPECT_FLOAT_EQ(g->scale_rate.z, 0.003f);
  EXPECT_FLOAT_EQ(g->scale_rate.x, 0.0002f);
  // The scale stop clears x as well, although X is disabled, so a rate started before an axis
  // change does not keep running.
  Cmd(kNPcmdScaleRateStop);
  EXPECT_EQ(g->scale_rate.x, 0.0f);
  EXPECT_EQ(g->scale_rate.z, 0.0f);
}

TEST_F(Commands, CameraModeRatesOnlyMoveTheCurrentCamera) {
  NPnode* g = RootGlyph();
  Current(g);
  // The first press enters camera mode and makes the current camera the current node, which is how
  // the rate commands reach it. Presses made while already in the mode step to another camera.
  EXPECT_EQ(Cmd(kNPcmdCameraMode), "mode: Cam\n");
  EXPECT_EQ(d->mouse.pick_mode, 1);
  NPnode* cam = d->node.current_cam;
  EXPECT_EQ(d->node.current_node, cam);
  Cmd(kNPcmdMoveYPlus);
  EXPECT_FLOAT_EQ(cam->translate_rate.y, 0.05f);
  EXPECT_EQ(g->translate_rate.y, 0.0f);
  // Cycling: main -> first child -> ... -> main.
  NPnode* main = d->node.camera;
  ASSERT_EQ(cam, main);
  std::vector<NPnode*> seen;
  // Four presses make one full round: the three child cameras and then the main camera again.
  for (int i = 0; i < 4; i++) {
    Cmd(kNPcmdCameraMode);
    seen.push_back(d->node.current_cam);
  }
  EXPECT_EQ(seen[0], main->child[0]);
  EXPECT_EQ(seen[2], main->child[2]);
  EXPECT_EQ(seen[3], main);
}

TEST_F(Commands, ModeSwitchesAndGridGlyphConversion) {
  NPnode* g = RootGlyph();
  NPnode* child = Glyph(g);
  Current(child);
  EXPECT_EQ(Cmd(kNPcmdGridMode), "mode: Grid\n");
  EXPECT_EQ(d->node.current_node, d->node.grid);
  EXPECT_EQ(d->node.current_grid, d->node.grid);
  Cmd(kNPcmdGlyphMode);
  EXPECT_EQ(d->mouse.pick_mode, 3);
  Current(child);
  // With Alt the grid command converts the current node in place instead of switching mode. The
  // same command, with Alt still set, turns the sub grid back into a glyph, and topology and
  // geometry change along with the type.
  Mods(false, false, true);
  std::string out = Cmd(kNPcmdGridMode);
  EXPECT_EQ(child->type, kNPnodeGrid);
  EXPECT_EQ(child->np_topo_id, 8);
  EXPECT_EQ(child->np_geometry_id, 21);
  // A sub grid starts counting levels afresh, so its branch level is 0 although it hangs below a
  // root glyph.
  EXPECT_EQ(child->branch_level, 0);
  EXPECT_EQ(d->node.current_grid, child);
  EXPECT_NE(out.find("sub grid"), std::string::npos) << out;
  Cmd(kNPcmdGridMode);
  EXPECT_EQ(child->type, kNPnodeGlyph);
  EXPECT_EQ(child->np_topo_id, 5);
  EXPECT_EQ(child->np_geometry_id, 16);
  EXPECT_FLOAT_EQ(child->tag_offset.z, 5.5f);  // the tag sits on the pin head again
  // A camera is not turned into a grid, nor the main grid into a glyph.
  struct Refused {
    NPnode* node;
    int type;
    std::string text;
  } refused[] = {
      {d->node.camera, kNPnodeCamera, "cannot convert type: 1\n"},
      {d->node.grid, kNPnodeGrid, "cannot convert main grid: " + std::to_string(d->node.grid->id) + "\n"},
  };
  for (const Refused& r : refused) {
    // Alt is still set from above, so the command tries to convert these nodes too. Each must be
    // refused with its own text and keep its type.
    Current(r.node);
    EXPECT_EQ(Cmd(kNPcmdGridMode), r.text);
    EXPECT_EQ(r.node->type, r.type);
  }
  EXPECT_EQ(d->node.grid->np_topo_id, 8);
}

TEST_F(Commands, RateStartsTurnTheSameWayInBothRateModes) {
  // Each start command, in key-down mode and in increment mode, gives the rate the same sign.
  struct Case {
    int cmd;
    bool rotate;
    int axis;
  } cases[] = {
      {kNPcmdMoveXPlus, false, 0}, {kNPcmdMoveXMinus, false, 0}, {kNPcmdMoveYPlus, false, 1},
      {kNPcmdMoveYMinus, false, 1}, {kNPcmdMoveZPlus, false, 2}, {kNPcmdMoveZMinus, false, 2},
      {kNPcmdSpinXPlus, true, 0},  {kNPcmdSpinXMinus, true, 0},  {kNPcmdSpinYPlus, true, 1},
      {kNPcmdSpinYMinus, true, 1}, {kNPcmdSpinZPlus, true, 2},   {kNPcmdSpinZMinus, true, 2},
  };
  NPnode* g = RootGlyph();
  Current(g);
  auto rate = [&](const Case& c) {
    const NPfloatXYZ& v = c.rotate ? g->rotate_rate : g->translate_rate;
    return c.axis == 0 ? v.x : c.axis == 1 ? v.y : v.z;
  };
  for (const Case& c : cases) {
    float seen[2];
    for (int mode = 0; mode < 2; mode++) {
      // Both rates are cleared before each command; otherwise the result of the first mode would
      // still be there when the second one is measured.
      g->translate_rate = g->rotate_rate = {0.0f, 0.0f, 0.0f};
      // Mode 0 is key-down and mode 1 is increment, so seen[0] and seen[1] hold the rates in that
      // order.
      d->tool.rate_mode = mode;
      Cmd(c.cmd);
      seen[mode] = rate(c);
    }
    EXPECT_NE(seen[0], 0.0f) << c.cmd;
    // The product is positive only when both rates are nonzero and have the same sign. Their sizes
    // may differ between the modes.
    EXPECT_GT(seen[0] * seen[1], 0.0f) << c.cmd << ": key-down " << seen[0] << ", increment " << seen[1];
  }
}

TEST_F(Commands, PasteOntoACameraIsRefusedWithItsText) {
  NPnode* g = RootGlyph();
  Current(g);
  // The clipboard is filled first so that the refusal comes from the camera and not from an empty
  // clipboard.
  Cmd(kNPcmdCopy);
  Current(d->node.camera);
  EXPECT_EQ(Cmd(kNPcmdPaste), "Cannot paste to type:: 1\n");
  EXPECT_EQ(d->node.camera->child_count, 3);
}

TEST_F(Commands, CopyPasteAndCutMoveBranchesThroughTheClipboard) {
  NPnode* a = RootGlyph();
  Glyph(a);
  NPnode* b = RootGlyph();
  Current(b);
  EXPECT_EQ(Cmd(kNPcmdPaste), "Clipboard is empty\n");
  Current(a);
  // Nothing was selected, so the current node's branch is copied. The count is of branches, so a
  // glyph with a child still counts as 1.
  EXPECT_EQ(Cmd(kNPcmdCopy), "Copy - root count: 1\n");
  Current(b);
  std::string out = Cmd(kNPcmdPaste);
  // Paste clears the old selection before it attaches the copy, then leaves the copy selected and
  // current. Its line therefore follows "Select None".
  EXPECT_EQ(out, "Select None\nPaste - root count: 1\n");
  ASSERT_EQ(b->child_count, 1);
  NPnode* copy = b->child[0];
  EXPECT_NE(copy, a);
  EXPECT_EQ(copy->child_count, 1);
  EXPECT_EQ(copy->selected, 1);
  EXPECT_EQ(d->node.current_node, copy);
  // Cut the selected copy and the (selected) original: two root branches.
  a->selected = 1;
  Current(a);
  int roots = d->node.root_count;
  EXPECT_EQ(Cmd(kNPcmdCut), "Cut - root count: 2\n");
  EXPECT_EQ(d->node.clipboard->child_count, 2);
  EXPECT_EQ(b->child_count, 0);
  // Two branches were cut but the root count drops by one: the copy hung below b and was not a
  // root.
  EXPECT_EQ(d->node.root_count, roots - 1);
  EXPECT_NE(d->node.current_node, a);
  // The selected branches now lie in the clipboard, so cut falls back to the current node, which
  // is a camera and is refused.
  Current(d->node.camera);
  EXPECT_EQ(Cmd(kNPcmdCut), "cannot cut camera: 2\nCut - root count: 0\n");
}

TEST_F(Commands, DeleteSelectedRootBranches) {
  NPnode* a = RootGlyph();
  NPnode* a1 = Glyph(a);
  NPnode* b = RootGlyph();
  NPnode* keep = RootGlyph();
  a->selected = a1->selected = b->selected = 1;
  // The ids are read before the delete, because the nodes must not be touched once they are gone.
  // The id table is then checked for empty slots.
  int ida = a->id, ida1 = a1->id, idb = b->id;
  Current(a);
  std::string out = Cmd(kNPcmdDelete);
  // Three nodes are selected but two are counted: a1 lies below a, which is selected too, and goes
  // with it.
  EXPECT_EQ(out, "Delete id: " + std::to_string(ida) + "\nDelete root count:: 2\n");
  EXPECT_EQ(d->node.id[ida], nullptr);
  EXPECT_EQ(d->node.id[ida1], nullptr);
  EXPECT_EQ(d->node.id[idb], nullptr);
  EXPECT_EQ(d->node.current_node, keep);
  EXPECT_EQ(d->node.sel_count, 0);
}

TEST_F(Commands, DeleteOfABranchThatTakesASelectedLinkAlong) {
  NPnode* a = RootGlyph();
  NPnode* b = RootGlyph();
  NPnode* link = npNodeLink(nullptr, a, b, d);
  ASSERT_NE(link, nullptr);
  a->selected = link->selected = 1;  // the link goes with a; its own id must not be used afterwards
  Current(a);
  Cmd(kNPcmdDelete);
  // Deleting a takes the link with it but must leave b in the id table, with no child entry left
  // for the link.
  EXPECT_EQ(d->node.id[b->id], b);
  EXPECT_EQ(b->child_count, 0);
}

TEST_F(Commands, NewNodesByPickMode) {
  NPnode* g = RootGlyph();
  Current(g);
  std::string out = Cmd(kNPcmdNew);  // a root glyph: a new glyph on its grid, with one child
  NPnode* made = d->node.current_node;
  ASSERT_NE(made, g);
  // In glyph mode the new node's place depends on the current node: from a root glyph the result
  // is a sibling on the grid, from a deeper node it is a child.
  EXPECT_EQ(made->parent, d->node.grid);
  EXPECT_EQ(made->child_count, 1);
  EXPECT_EQ(out, "new glyph level: 1 id: " + std::to_string(made->id) + "\n");
  Current(made->child[0]);
  out = Cmd(kNPcmdNew);  // below a root: a child of the current node
  EXPECT_EQ(made->child[0]->child_count, 1);
  // The posted level counts from 1 at the root, so a glyph two steps below it reports 3.
  EXPECT_NE(out.find("new glyph level: 3"), std::string::npos);
  d->mouse.pick_mode = 1;
  int cams = d->node.camera->child_count;
  EXPECT_NE(Cmd(kNPcmdNew).find("new camera level: 1"), std::string::npos);
  EXPECT_EQ(d->node.camera->child_count, cams + 1);
  // A new camera must become both the current node and the current camera; otherwise the camera
  // commands and the attribute commands would act on different nodes.
  EXPECT_EQ(d->node.current_cam, d->node.current_node);
}

TEST_F(Commands, SelectionCommands) {
  NPnode* a = RootGlyph();
  NPnode* a1 = Glyph(a);
  NPnode* a2 = Glyph(a);
  NPnode* b = RootGlyph();
  b->aux_b.x = 1.0f;
  Current(a);
  EXPECT_EQ(Cmd(kNPcmdSelectAll), "Select All\n");
  EXPECT_TRUE(a->selected && a1->selected && b->selected);
  // The command toggles: with everything selected already, the same key clears the selection.
  EXPECT_EQ(Cmd(kNPcmdSelectAll), "Select None\n");
  EXPECT_FALSE(a->selected || a1->selected || b->selected);
  Cmd(kNPcmdSelectToggle);
  EXPECT_TRUE(a->selected);
  // The selection moves down a level: the children are selected and the parent is dropped.
  // Inverting it afterwards therefore brings back a and b and drops a1 and a2.
  Cmd(kNPcmdSelectChildren);  // a selected and current: fans out
  EXPECT_FALSE(a->selected);
  EXPECT_TRUE(a1->selected && a2->selected);
  Mods(false, false, true);
  EXPECT_EQ(Cmd(kNPcmdSelectAll), "Invert Selection\n");
  EXPECT_TRUE(a->selected && b->selected);
  EXPECT_FALSE(a1->selected || a2->selected);
  Mods(false, false, false);
  Cmd(kNPcmdSelectNone);
  EXPECT_EQ(Cmd(kNPcmdSelectBranchAll), "Select Branch ALL\n");
  // Branch selection takes the root glyphs, including b, which has no children, and leaves a1 out.
  EXPECT_TRUE(a->selected && b->selected);
  EXPECT_FALSE(a1->selected);
  EXPECT_EQ(Cmd(kNPcmdSelectLeafAll), "Select Leaf ALL\n");
  EXPECT_TRUE(a1->selected && a2->selected);
  EXPECT_EQ(Cmd(kNPcmdSelectLeafTips), "err 3041 - unknown branchCat\nSelect Leaf Tips\n");
  EXPECT_EQ(Cmd(kNPcmdHighlight), "Highlight Selection: OFF\n");
}

// The tree is a with children a1 and a2, and a21 below a2. Left and right move between siblings,
// up goes to the parent and down to a child.
TEST_F(Commands, NavigationUpDownAndAcross) {
  NPnode* a = RootGlyph();
  NPnode* a1 = Glyph(a);
  NPnode* a2 = Glyph(a);
  NPnode* a21 = Glyph(a2);
  Current(a21);
  Cmd(kNPcmdNodeUp);
  EXPECT_EQ(d->node.current_node, a2);
  Cmd(kNPcmdNodeLeft);
  EXPECT_EQ(d->node.current_node, a1);
  Cmd(kNPcmdNodeRight);
  EXPECT_EQ(d->node.current_node, a2);
  Cmd(kNPcmdNodeDown);
  EXPECT_EQ(d->node.current_node, a21);
  Mods(true, false, false);
  Cmd(kNPcmdNodeUp);  // Shift: to the trunk
  EXPECT_EQ(d->node.current_node, a);
  Mods(false, false, false);
  NPnode* leaf = Glyph(a1);
  Current(leaf);
  // Down from a glyph without children reports an error and leaves the current node where it was.
  EXPECT_NE(Cmd(kNPcmdNodeDown).find("err 4474 - missing child"), std::string::npos);
  EXPECT_EQ(d->node.current_node, leaf);
  EXPECT_EQ(Cmd(kNPcmdNodeUpStop), "");
}

TEST_F(Commands, TabFromTheMainGridEntersTheFirstDataRoot) {
  // Right after start-up or a load the root index still points at the fixed roots.
  NPnode* a = RootGlyph();
  RootGlyph();
  // The command is the same from glyph mode and from grid mode, and both must arrive at the first
  // data root.
  for (int pick : {3, 2}) {
    // The index is reset in each round, because the command in the round before may have moved it.
    d->node.root_index = 0;
    d->mouse.pick_mode = pick;
    Current(d->node.grid);
    std::string out = Cmd(kNPcmdGlyphMode);
    EXPECT_EQ(d->node.current_node, a) << pick << out;
    EXPECT_EQ(out.find("err"), std::string::npos) << out;
  }
}

}  // namespace
