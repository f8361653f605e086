// Command dispatcher: routing, the selection fan-out, and the node, selection, rate and attribute
// commands. Contents: routing tables; hide commands; fan-out; rate group; attribute group;
// selection-step group; node group (navigation, modes, create/delete/clipboard, selection).
#include "interact/npcommand.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "channel/npchannel.h"
#include "core/npdata.h"
#include "interact/npcmd.h"
#include "interact/npglobalcmd.h"
#include "interact/npmouse.h"
#include "media/nptexture.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/npnodetag.h"
#include "node/nppalette.h"
#include "node/nptagrec.h"
#include "node/nptopo.h"
#include "render/npfit.h"
#include "render/npframe.h"
#include "render/nphud.h"
#include "render/nptag.h"


namespace {

// ---- Routing tables ----------------------------------------------------------------------------

struct NPcmdRange {
  // Both ends are inclusive, so a single command is written with first equal to last, as in {4274,
  // 4274}.
  int first, last;
};

// File and service group, then the global group: handled once by npGlobalCommand.
constexpr NPcmdRange kNPglobalRanges[] = {
    {1000, 1004}, {1007, 1017}, {1019, 1020}, {4371, 4373},                            // file, service
    {1018, 1018}, {4242, 4243}, {4318, 4322}, {4326, 4328}, {4362, 4362}, {4366, 4366}, // global
};
// Node group: applied once to the current node.
constexpr NPcmdRange kNPnodeRanges[] = {
    {4253, 4265}, {4267, 4270}, {4274, 4274}, {4276, 4277}, {4279, 4291}, {4364, 4365}, {4374, 4374},
    {4380, 4381},
};

// Commands known to change only what the overlay shows (the HUD level, the console, the tool
// choice, the rate mode): they leave the kept scene image in use. Every other command counts as a
// change of the scene, so a command missing here only costs a redraw, never shows a stale image.
constexpr NPcmdRange kNPoverlayRanges[] = {
    {kNPcmdConsole, kNPcmdConsole}, {kNPcmdHUDLevel, kNPcmdHUDLevel},
    {kNPcmdToolNext, kNPcmdToolPrev}, {kNPcmdRateMode, kNPcmdRateMode},
};

// N is deduced from the array, so a routing table can gain or lose entries without a count to keep
// in step. An empty gap between two ranges simply fails the test, which is how numbers such as
// 4266 end up in the fan-out.
template <size_t N>
bool npInRanges(int c, const NPcmdRange (&r)[N]) {
  for (const NPcmdRange& x : r)
    if (c >= x.first && c <= x.last) return true;
  return false;
}

// Alt turns the translation rate commands into rotation rate commands (4292 + i -> entry i).
constexpr int kNPaltRate[12] = {4306, 4307, 4304, 4305, 4310, 4311, 4308, 4309, 4314, 4315, 4312, 4313};

// Axis flag cycle and its messages: XYZ -> XY -> X -> Y -> Z -> XYZ.
struct NPaxisStep {
  // from must match all three flags exactly; a combination that no entry lists is handled by
  // npAxesCommand after its search.
  NPboolXYZ from, to;
  const char* text;
};
// The step from Z back to XYZ has no entry: npAxesCommand falls back to XYZ whenever nothing
// matches, which closes the cycle and also brings any unlisted combination, such as YZ, back into
// it.
constexpr NPaxisStep kNPaxisCycle[] = {
    {{true, true, true}, {true, true, false}, "axes: XY"},
    {{true, true, false}, {true, false, false}, "axes: X"},
    {{true, false, false}, {false, true, false}, "axes: Y"},
    {{false, true, false}, {false, false, true}, "axes: Z"},
};

constexpr int kNPtopoLast = 13;      // topologies 1..13 are chosen by the commands
constexpr int kNPfontCount = 21;     // tag fonts 0..20
constexpr int kNPgeometryBuiltIn = 22;

// Null counts as neither, so callers may pass the current node without testing it first.
bool npIsGlyphOrLink(const NPnode* n) { return n && (n->type == kNPnodeGlyph || n->type == kNPnodeLink); }

// C++ keeps the sign of the left operand in %, so a step below lo gives a negative remainder that
// needs one more span. For topologies 1..13, v = 0 gives -1 % 13 = -1, then 12, and returns 13; v
// = 14 gives 13 % 13 = 0 and returns 1.
int npWrap(int v, int lo, int hi) {  // brings v into lo..hi by whole turns
  int span = hi - lo + 1;
  int r = (v - lo) % span;
  if (r < 0) r += span;
  return lo + r;
}

void npInfo(const char* text, NPdata* data) { npPostMsg(text, kNPmsgInfo, data); }

// Walks the id table: fn on every node in use.
template <typename Fn>
void npEachNode(NPdata* data, Fn fn) {
  // The upper bound is read once before the loop, so nodes that fn creates under a higher id are
  // not visited. Slots are read as the walk reaches them, and empty ones are skipped.
  NPnodeData& nd = data->node;
  if (!nd.id) return;
  // max_id is itself a valid index, hence the <= in the loop; the clamp to kNPnodeMax - 1 keeps
  // that last read inside the table.
  int top = nd.max_id < kNPnodeMax ? nd.max_id : kNPnodeMax - 1;
  for (int i = 0; i <= top; i++)
    if (nd.id[i]) fn(nd.id[i]);
}

// ---- Hide commands -----------------------------------------------------------------------------

void npHideAllCommand(int cmd, NPdata* data) {
  // These commands act once on the whole scene, so npFanOut sends them here before it looks at the
  // selection. Two levels are kept: the one in force and the one to return to after everything was
  // shown.
  NPtoolData& t = data->tool;
  if (cmd == kNPcmdTagHideAll) {
    npEachNode(data, [](NPnode* n) {
      if (n->type != kNPnodeHUD) n->tag_mode = 0;
    });
    return;
  }
  // Un-hide works as a switch between level 0 and the remembered level. From level 3 it saves 3
  // and goes to 0; given again at level 0 it falls through to the code below, which restores 3.
  if (cmd == kNPcmdUnhideAll && t.hide_level != 0) {
    t.hide_level_saved = t.hide_level;
    t.hide_level = 0;
    npInfo("Un-Hide ALL", data);
    npApplyHideLevel(data);
    return;
  }
  // kNPcmdHideLevel (and kNPcmdUnhideAll at level 0).
  if (t.hide_level != 0) t.hide_level += data->key.shift ? -1 : 1;
  else t.hide_level = t.hide_level_saved;
  if (t.hide_level < 0) t.hide_level = 0;
  npPostMsgF(kNPmsgInfo, data, "%s: %d", "Hide level", t.hide_level);
  npApplyHideLevel(data);
}

// ---- Rate group --------------------------------------------------------------------------------

// Stop: the component returns to 0 only while it still has the sign its start gave.
void npRateStop(float* v, bool positive) {
  // The sign test matters when two opposite keys overlap. If +x is held and -x is then pressed,
  // the rate is negative; releasing +x finds no positive rate and leaves the movement running
  // until -x is released.
  if (positive ? *v > 0.0f : *v < 0.0f) *v = 0.0f;
}

// Start and stop commands come in pairs from key press and release. In keydown mode a press sets
// the rate and its release clears it; in increment mode presses add up and releases do nothing.
void npRateCommand(int cmd, NPnode* n, NPdata* data) {
  // In camera mode (pick_mode 1) just the current camera may be driven, so a rate command that
  // arrives for another node is dropped.
  if (data->mouse.pick_mode == 1 && n != data->node.current_cam) return;
  bool shift = data->key.shift;
  // The table is indexed by the distance from kNPcmdMoveXPlus, so the twelve move commands must
  // stay consecutive and keep their start/stop order. Move Y plus is 4296, entry 4, which gives
  // 4310, spin X minus; its stop, 4297, gives 4311, so the pair stays a pair.
  if (data->key.alt && cmd >= kNPcmdMoveXPlus && cmd <= kNPcmdMoveZMinusStop) cmd = kNPaltRate[cmd - kNPcmdMoveXPlus];
  NPtoolData& t = data->tool;
  bool inc = t.rate_mode == 1;
  float step = shift ? t.rate_step_shift : t.rate_step;
  const float kInc = 0.05f;
  // Start command: keydown sets +-step, increment mode adds the table's +-0.05.
  auto start = [&](float* v, float keydown_sign, float inc_sign) {
    // Increment mode ignores the tool's step sizes and Shift. Two presses of +x from rest give
    // 0.10, and one press of -x then brings the rate back to 0.05.
    if (inc) *v += inc_sign * kInc;
    else *v = keydown_sign * step;
  };
  auto stop = [&](float* v, bool positive) {
    // In increment mode the release must not clear the rate, or the accumulated value would last
    // only as long as the key is down.
    if (!inc) npRateStop(v, positive);
  };
  NPfloatXYZ& tr = n->translate_rate;
  NPfloatXYZ& rr = n->rotate_rate;
  switch (cmd) {
    case kNPcmdMoveXPlus: start(&tr.x, 1, 1); break;
    case kNPcmdMoveXPlusStop: stop(&tr.x, true); break;
    case kNPcmdMoveXMinus: start(&tr.x, -1, -1); break;
    case kNPcmdMoveXMinusStop: stop(&tr.x, false); break;
    case kNPcmdMoveYPlus: start(&tr.y, 1, 1); break;
    case kNPcmdMoveYPlusStop: stop(&tr.y, true); break;
    case kNPcmdMoveYMinus: start(&tr.y, -1, -1); break;
    case kNPcmdMoveYMinusStop: stop(&tr.y, false); break;
    case kNPcmdMoveZPlus: start(&tr.z, 1, 1); break;
    case kNPcmdMoveZPlusStop: stop(&tr.z, true); break;
    case kNPcmdMoveZMinus: start(&tr.z, -1, -1); break;
    case kNPcmdMoveZMinusStop: stop(&tr.z, false); break;
    case kNPcmdSpinYMinus: start(&rr.y, -1, -1); break;
    case kNPcmdSpinYMinusStop: stop(&rr.y, false); break;
    case kNPcmdSpinYPlus: start(&rr.y, 1, 1); break;
    case kNPcmdSpinYPlusStop: stop(&rr.y, true); break;
    case kNPcmdSpinXPlus: start(&rr.x, 1, 1); break;
    case kNPcmdSpinXPlusStop: stop(&rr.x, true); break;
    case kNPcmdSpinXMinus: start(&rr.x, -1, -1); break;
    case kNPcmdSpinXMinusStop: stop(&rr.x, false); break;
    case kNPcmdSpinZMinus: start(&rr.z, -1, -1); break;
    case kNPcmdSpinZMinusStop: stop(&rr.z, false); break;
    case kNPcmdSpinZPlus: start(&rr.z, 1, 1); break;
    case kNPcmdSpinZPlusStop: stop(&rr.z, true); break;
    case kNPcmdScaleRate: {
      // kNPcmdTagViewMode (4243) lies in the global ranges, which npCommandOnNode does not serve,
      // so the command is handed back to the dispatcher instead of being handled here.
      if (!inc && data->key.alt && n->type == kNPnodeCamera) {
        npCommandDispatch(kNPcmdTagViewMode, data);
        break;
      }
      // Keydown mode replaces the rate with 0.003 or -0.003 on the flagged axes; increment mode
      // adds 0.0002 or -0.0002 to what is there. Axes that are not flagged keep their rate in both
      // modes.
      float d = inc ? 0.0002f : 0.003f;
      if (shift) d = -d;
      NPfloatXYZ& s = n->scale_rate;
      if (t.axis.x) s.x = inc ? s.x + d : d;
      if (t.axis.y) s.y = inc ? s.y + d : d;
      if (t.axis.z) s.z = inc ? s.z + d : d;
      break;
    }
    case kNPcmdScaleRateStop:
      // All three components are cleared, not just the flagged ones, so changing the axis flags
      // while the key is held cannot leave a component scaling on.
      if (!inc) n->scale_rate = {0.0f, 0.0f, 0.0f};
      break;
    default: break;
  }
}

// ---- Attribute group ---------------------------------------------------------------------------

void npTagShow(NPnode* n) {
  // A mode other than 0 is kept, unlike with kNPcmdTagShow, which forces 1. A camera tag that
  // npTagEditCommand set to 3 therefore survives a change of its font or box.
  if (n->tag_mode == 0) n->tag_mode = 1;
}

void npColorCommand(NPnode* n, bool next, NPdata* data) {
  bool shift = data->key.shift;
  if (data->key.alt) {
    // With Alt the palette changes and the color index stays, so the node takes the same index in
    // the neighboring palette. Shift has no effect on this branch.
    n->np_palette_id = npWrap(n->np_palette_id + (next ? 1 : -1), 0, kNPpaletteCount - 1);
    npPalettePostName(n->np_palette_id, data);
  } else {
    // Shift moves three entries at a time, and the wrap keeps the overshoot: 254 + 3 = 257 becomes
    // 1, not 0.
    int d = shift ? 3 : 1;
    n->np_color_id = npWrap(n->np_color_id + (next ? d : -d), 0, 255);
  }
  // The node's stored RGB is derived from the palette and color ids, so it has to be refreshed
  // after either id changes and before the message below prints it.
  npPaletteNodeColor(n);
  npPostMsgF(kNPmsgInfo, data, "palette_id: %3d color_id: %3d RGB: %3d %3d %3d", n->np_palette_id,
             n->np_color_id, n->color.r, n->color.g, n->color.b);
}

void npAlphaCommand(NPnode* n, bool up, NPdata* data) {
  int d = up ? 10 : -10;
  // The sum is clamped as an int before it is narrowed to uint8_t. An alpha of 250 raised by 10 is
  // 260, which becomes 255; narrowed first it would turn into 4 and the node would nearly vanish.
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  if (data->key.alt && data->key.shift) {
    // Alt with Shift steps the alternate color index within 0..127 and posts no message; it is
    // tested first because the plain Alt test below would also accept it.
    n->np_color_id_alt = npWrap(n->np_color_id_alt + (up ? 1 : -1), 0, 127);
  } else if (data->key.alt) {
    n->color_alpha_alt = (uint8_t)clamp(n->color_alpha_alt + d);
    npPostMsgF(kNPmsgInfo, data, "alpha_alt: %d", n->color_alpha_alt);
  } else {
    n->color.a = (uint8_t)clamp(n->color.a + d);
    npPostMsgF(kNPmsgInfo, data, "alpha: %d", n->color.a);
  }
}

int npGeometryCount(NPdata* data) {
  int c = data->win.geometry_count;
  return c > 0 ? c : kNPgeometryBuiltIn;  // the lists are built with the first frame
}

void npGeometryCommand(NPnode* n, int d, NPdata* data) {
  // The range follows the current geometry count, so it can grow once the lists exist. With the
  // built-in 22, stepping up from 21 gives 0 and stepping down from 0 gives 21.
  n->np_geometry_id = npWrap(n->np_geometry_id + d, 0, npGeometryCount(data) - 1);
  npNodeTagOffset(n);  // the tag sits on the new shape
  npPostMsgF(kNPmsgInfo, data, "geometry: %d", npNodeGeometryToFile(n->np_geometry_id));
}

// The choice runs over 1..13, so topology 0 is never set from here. The change goes through
// npTopoSet instead of a plain assignment to the id.
void npTopoCommand(NPnode* n, int d, NPdata* data) {
  npTopoSet(n, npWrap(n->np_topo_id + d, 1, kNPtopoLast), data);
}

// Sets the lower (hi false) or upper limit from translate on the flagged axes; Shift turns it off.
void npLimitCommand(NPnode* n, bool hi, bool off, NPdata* data) {
  // References pick the upper or lower pair once, so the rest of the function is the same for both
  // limits and writes straight into the node.
  NPboolXYZ& trig = hi ? n->trigger_hi : n->trigger_lo;
  NPfloatXYZ& set = hi ? n->set_hi : n->set_lo;
  const char* head = hi ? "Set Upper Limit " : "Set Lower Limit ";
  if (off) {
    // Only the triggers are cleared; the stored limit positions stay in the node.
    trig = {false, false, false};
    npPostMsgF(kNPmsgInfo, data, "%sOFF", head);
    return;
  }
  const NPboolXYZ& ax = data->tool.axis;
  char line[kNPmsgLengthMax];
  // snprintf returns the length the text would have needed, which can exceed the buffer. The test
  // in add stops further writes in that case; without it the remaining size would wrap to a huge
  // unsigned value.
  int len = snprintf(line, sizeof line, "%s", head);
  auto add = [&](const char* fmt, float v) {
    if (len < (int)sizeof line) len += snprintf(line + len, sizeof line - len, fmt, v);
  };
  // Axes that are not flagged keep the limit and trigger they had, so limits can be built up one
  // axis at a time: set X, change the axis flags, move the node, then set Y.
  if (ax.x) {
    set.x = n->translate.x;
    trig.x = true;
    add("x: %f   ", set.x);
  }
  if (ax.y) {
    set.y = n->translate.y;
    trig.y = true;
    add("y: %f   ", set.y);
  }
  if (ax.z) {
    set.z = n->translate.z;
    trig.z = true;
    add("z: %f   ", set.z);
  }
  npInfo(line, data);
}

void npSegmentsCommand(NPnode* n, NPdata* data) {
  bool shift = data->key.shift;
  if (data->key.alt) {
    // Alt changes the spacing in aux_a along 1, 2, 5 and then in fives. Upward from 0 it runs 1,
    // 2, 5, 10, 15; with Shift, 15 goes to 10, 5, 2 and 1, and it stays at 1. The step is chosen
    // by x while the fives count from z; storing one value in all three components makes the two
    // agree from then on.
    float s = n->aux_a.x, z = n->aux_a.z, v;
    if (!shift) v = s < 1 ? 1 : s < 2 ? 2 : s < 5 ? 5 : z + 5;
    else v = s <= 2 ? 1 : s <= 5 ? 2 : s <= 10 ? 5 : z - 5;
    n->aux_a = {v, v, v};
    npPostMsgF(kNPmsgInfo, data, "spacing x: %f  y: %f  z: %f", n->aux_a.x, n->aux_a.y, n->aux_a.z);
    return;
  }
  const NPboolXYZ& ax = data->tool.axis;
  // The count stops at 0 instead of going negative when Shift keeps stepping down.
  auto step = [&](int32_t* v) {
    *v += shift ? -1 : 1;
    if (*v < 0) *v = 0;
  };
  if (ax.x) step(&n->segments.x);
  if (ax.y) step(&n->segments.y);
  if (ax.z) step(&n->segments.z);
  npPostMsgF(kNPmsgInfo, data, "segments x: %d  y: %d  z: %d", n->segments.x, n->segments.y, n->segments.z);
}

void npAttributeCommand(int cmd, NPnode* n, NPdata* data) {
  bool shift = data->key.shift, alt = data->key.alt;
  // The tag record can be null. The tag mode is still changed then, while box, font and scale
  // changes are skipped along with their messages.
  NPtagDraw* tag = n->tag;
  switch (cmd) {
    case kNPcmdTagBox:
      npTagShow(n);
      if (tag) {
        // The style alternates between 1 and 2 once it has left 0: 0 goes to 1, 1 to 2, and 2 + 1
        // reaches the limit of 3 and returns to 1. Taking the tag away is left to the tag mode.
        tag->box_mode = tag->box_mode + 1 >= 3 ? 1 : tag->box_mode + 1;
        npPostMsgF(kNPmsgInfo, data, "%s: %d", "tag box style", tag->box_mode);
      }
      break;
    case kNPcmdTagFontNext:
    case kNPcmdTagFontPrev:
      npTagShow(n);
      if (tag) {
        tag->font_index = npWrap(tag->font_index + (cmd == kNPcmdTagFontNext ? 1 : -1), 0, kNPfontCount - 1);
        // The tag is measured again because the size of a text depends on its font; this must
        // follow the new index, not precede it.
        npTagMeasure(tag, data);
        npPostMsgF(kNPmsgInfo, data, "%s: %d", "tag font", tag->font_index);
      }
      break;
    case kNPcmdTagGrow:
      npTagShow(n);
      if (tag) {
        // Growing multiplies and shrinking divides by the same factor, so one of each returns to
        // the old scale, apart from rounding and the limits 0.001 and 32.
        tag->tag_scale = fminf(tag->tag_scale * 1.05f, 32.0f);
        npPostMsgF(kNPmsgInfo, data, "tag scale: %0.3f", tag->tag_scale);
      }
      break;
    case kNPcmdTagShrink:
      if (tag) {
        // Unlike growing, shrinking does not turn on a hidden tag.
        tag->tag_scale = fmaxf(tag->tag_scale / 1.05f, 0.001f);
        npPostMsgF(kNPmsgInfo, data, "tag scale: %0.3f", tag->tag_scale);
      }
      break;
    case kNPcmdTagHide: n->tag_mode = 0; break;
    case kNPcmdTagShow: n->tag_mode = 1; break;
    case kNPcmdTagMode:
      // Any mode other than 0 counts as shown and goes to 0, and coming back gives 1, so a mode of
      // 3 is not restored by pressing twice.
      n->tag_mode = n->tag_mode == 0 ? 1 : 0;
      npPostMsgF(kNPmsgInfo, data, "%s: %d", "tag mode", n->tag_mode);
      break;
    case kNPcmdColorNext: npColorCommand(n, true, data); break;
    case kNPcmdColorPrev: npColorCommand(n, false, data); break;
    case kNPcmdAlphaUp: npAlphaCommand(n, true, data); break;
    case kNPcmdAlphaDown: npAlphaCommand(n, false, data); break;
    case kNPcmdTextureNext:
      if (alt) {
        // Alt turns this key into a line width control limited to 1..10. It stops at both ends,
        // whereas kNPcmdLineWidth counts up by 1 and starts over at 0 once it passes 5.
        n->line_width += shift ? -1.0f : 1.0f;
        n->line_width = fmaxf(1.0f, fminf(10.0f, n->line_width));
        npPostMsgF(kNPmsgInfo, data, "line_width: %f\n", n->line_width);
        break;
      }
      // Steps through the registered textures' names (a texture opened later comes after the fonts'
      // GL names, so counting up from 1 would miss it).
      n->np_texture_id = npTextureStep(n->np_texture_id, shift ? -1 : 1, data);
      npPostMsgF(kNPmsgInfo, data, "textureID: %d", n->np_texture_id);
      break;
    case kNPcmdTexturePrev:
      n->np_texture_id = npTextureStep(n->np_texture_id, -1, data);
      npPostMsgF(kNPmsgInfo, data, "textureID: %d", n->np_texture_id);
      break;
    case kNPcmdFreeze:
      n->freeze = !n->freeze;
      // A frozen node stops receiving channel values; unfrozen, it is bound again.
      if (n->np_ch_in_id != 0) {
        // The node is unbound in both directions of the switch, so that unfreezing starts from an
        // unbound node and does not bind it a second time. Nodes with channel 0 skip both calls.
        npChUnsubscribeNode(n, data);
        if (!n->freeze) npChSubscribeNode(n, data);
      }
      npInfo(n->freeze ? "freeze" : "unfreeze", data);
      break;
    case kNPcmdChannelPrev:
    case kNPcmdChannelNext:
      npChSetNodeChannel(cmd, n, data);
      break;
    case kNPcmdHide:
      // The message is chosen before the flag flips, so it names the action about to happen: a
      // hidden node reports "Un-Hide".
      npInfo(n->hide ? "Un-Hide" : "Hide", data);
      n->hide = !n->hide;
      break;
    case kNPcmdPointSize:
      // Sizes run 0, 1, 2, 3, 4, 5 and then 0 again; there is no way back other than going round.
      n->point_size += 1.0f;
      if (n->point_size > 5.0f) n->point_size = 0.0f;
      break;
    case kNPcmdLineWidth:
      n->line_width += 1.0f;
      if (n->line_width > 5.0f) n->line_width = 0.0f;
      break;
    case kNPcmdSegments: npSegmentsCommand(n, data); break;
    case kNPcmdShader: n->np_material_id = npWrap(n->np_material_id + (shift ? -1 : 1), 0, 6); break;
    case kNPcmdGeometryNext:
      if (alt) {
        n->np_topo_id = npWrap(n->np_topo_id + (shift ? -1 : 1), 1, kNPtopoLast);
        npNodeTagOffset(n);
        npPostMsgF(kNPmsgInfo, data, "%s: %d", "topo: ", n->np_topo_id);
      } else {
        npGeometryCommand(n, shift ? -1 : 1, data);
      }
      break;
    case kNPcmdGeometryPrev: npGeometryCommand(n, -1, data); break;
    case kNPcmdTopoNext:
      if (alt) {
        // The facet cycles through 1..6: 6 + 1 reaches 7 and starts over at 1, and 0 is left at
        // the first press.
        n->subspace = n->subspace + 1 >= 7 ? 1 : n->subspace + 1;
        npPostMsgF(kNPmsgInfo, data, "facet: %d", n->subspace);
      } else {
        npTopoCommand(n, shift ? -1 : 1, data);
      }
      break;
    case kNPcmdTopoPrev: npTopoCommand(n, -1, data); break;
    case kNPcmdClearLimits:
      n->trigger_hi = {false, false, false};
      n->trigger_lo = {false, false, false};
      npInfo("Clear Limits", data);
      break;
    // Shift is passed as the off argument, so the same key sets the limit from the node's position
    // or, with Shift, switches it off.
    case kNPcmdSetLowerLimit: npLimitCommand(n, false, shift, data); break;
    case kNPcmdLowerLimitOff: npLimitCommand(n, false, true, data); break;
    case kNPcmdSetUpperLimit: npLimitCommand(n, true, shift, data); break;
    case kNPcmdUpperLimitOff: npLimitCommand(n, true, true, data); break;
    case kNPcmdRatio:
      n->ratio += shift ? -0.01f : 0.01f;
      n->ratio = fmaxf(0.01f, fminf(1.0f, n->ratio));
      npPostMsgF(kNPmsgInfo, data, "ratio: %f", n->ratio);
      break;
    default: break;  // 4346, 4347, 4356: no effect
  }
}

// ---- Selection-step group ----------------------------------------------------------------------

void npSelectStepCommand(int cmd, NPnode* n, NPdata* data) {
  switch (cmd) {
    case kNPcmdSelect: n->selected = 1; break;
    case kNPcmdDeselect: n->selected = 0; break;
    // The dispatcher routes this command to npCommandNode, since 4274 is in the node ranges. This
    // case serves direct calls of npCommandOnNode.
    case kNPcmdSelectToggle: n->selected = n->selected ? 0 : 1; break;
    case kNPcmdSelectChildren:
      // The selection moves instead of growing: with Shift from the node up to its parent,
      // otherwise down to all its children. A grid parent is refused, so stepping up stops at the
      // top glyph of a branch, and a node without children stays selected.
      if (data->key.shift) {
        NPnode* p = n->parent;
        if (p && p->type != kNPnodeGrid) {
          p->selected = 1;
          n->selected = 0;
        }
      } else if (n->child_count > 0) {
        n->selected = 0;
        for (int i = 0; i < n->child_count; i++)
          if (n->child[i]) n->child[i]->selected = 1;
      }
      break;
    default: break;
  }
}

// ---- Fan-out -------------------------------------------------------------------------------------

void npFanOut(int cmd, NPdata* data) {
  // Alt is tested before Shift so that Shift is still free to give the direction: Alt alone steps
  // the hide level up, Alt with Shift steps it down, and Shift alone un-hides everything.
  if (cmd == kNPcmdHide) {
    if (data->key.alt) cmd = kNPcmdHideLevel;
    else if (data->key.shift) cmd = kNPcmdUnhideAll;
  }
  if (cmd == kNPcmdTagHideAll || cmd == kNPcmdUnhideAll || cmd == kNPcmdHideLevel) {
    npHideAllCommand(cmd, data);
    return;
  }
  NPnodeData& nd = data->node;
  NPnode* current = nd.current_node;
  // The command goes to the whole selection only in glyph mode (pick_mode 3) with the current node
  // selected. Two cases take the selection regardless: the select tool, and selecting children,
  // which is meaningful only for selected nodes. With the select tool and nothing selected, the
  // command changes nothing.
  bool single = (!current || !current->selected || data->mouse.pick_mode != 3) && cmd != kNPcmdSelectChildren &&
                data->mouse.tool != kNPtoolSelect;
  if (single) {
    if (current) npCommandOnNode(cmd, current, data);
    return;
  }
  // The selection list is rebuilt here, not only once per frame, so that it never holds a node
  // deleted by an earlier command of the same frame.
  npFrameSelectionList(data);
  // The count is taken before the loop, so nodes that a command selects on the way, such as
  // children, are not processed in the same pass.
  int count = nd.sel_count;
  data->run.msg_filter_count = 0;
  for (int i = 0; i < count; i++) {
    NPnode* n = nd.sel[i];
    if (!n) continue;
    // Each node is made current while its command runs, because code reached from the command may
    // look at current_node. The write is direct, without npSelectNode, as it is only temporary.
    nd.current_node = n;
    npCommandOnNode(cmd, n, data);
    // The flag goes up after the current node's command has run, so during that command it is
    // still down; the counter holds how many nodes came before. Both are reset after the loop so
    // that later messages start from a clean state.
    if (n == current) data->run.msg_filter_flag = true;
    data->run.msg_filter_count++;
  }
  data->run.msg_filter_count = 0;
  data->run.msg_filter_flag = false;
  // Puts back the node that was current before the loop. This goes through npSelectNode, unlike
  // the temporary changes above, and null is restored directly.
  if (current) npSelectNode(current, data);
  else nd.current_node = nullptr;
}

// ---- Node group ----------------------------------------------------------------------------------

void npNodeUpCommand(NPnode* n, NPdata* data) {
  if (!n) {
    npPostErrType(4275, "npNodeUp", 1);
    return;
  }
  if (!data->key.shift) {
    if (n->parent) npSelectNode(n->parent, data);
    return;
  }
  while (n->branch_level >= 2 && n->parent) n = n->parent;
  // The climb ends at level 1 or where the parents run out. A level still above 1 means the parent
  // chain is shorter than the level claims; it is reported and the topmost node reached is
  // selected anyway.
  if (n->branch_level > 1) npPostErrValue(4274, "npNodeTrunk", n->id);
  npSelectNode(n, data);
}

// The first kNPfixedRoots entries of the root list are not data roots. The index is brought into
// the range behind them, and null is returned when that range is empty.
NPnode* npDataRootAt(int index, NPdata* data) {
  NPnodeData& nd = data->node;
  if (nd.root_count <= kNPfixedRoots) return nullptr;
  if (index < kNPfixedRoots) index = kNPfixedRoots;
  if (index >= nd.root_count) index = nd.root_count - 1;
  return nd.root[index];
}

void npNodeDownCommand(NPnode* n, NPdata* data) {
  NPnodeData& nd = data->node;
  if (!n) {
    npPostErrType(4472, "npNodeDown", 1);
    return;
  }
  if (data->key.shift) {
    NPnode* k = n;
    // In glyph mode the descent starts at the current data root, not at n, so Shift+down leads to
    // the end of that root's chosen path from anywhere.
    if (data->mouse.pick_mode == 3 && nd.root_count > kNPfixedRoots) k = npDataRootAt(nd.root_index, data);
    // Follows the chosen child at each level until a node without children. It stops at a link,
    // whose continuation is link_b and not its child list.
    while (k && k->child_count > 0 && k->type != kNPnodeLink) {
      int i = k->chosen_child;
      // A stale chosen index, for instance after children were deleted, falls back to the first
      // child for this step; the stored index is not corrected.
      if (i < 0 || i >= k->child_count) i = 0;
      NPnode* c = k->child[i];
      if (!c) {
        npPostErrType(3582, "node->childIndex", 1);
        break;
      }
      k = c;
    }
    if (k) npSelectNode(k, data);
    return;
  }
  NPnode* target = nullptr;
  if (n->type == kNPnodeLink) {
    // A link leads to its far end, link_b, unless it was entered from there, in which case it
    // leads back to its parent. That makes a link passable in both directions.
    target = nd.link_entry == n->link_b ? n->parent : n->link_b;
  } else if (n == nd.grid) {
    if (nd.root_count > kNPfixedRoots) {
      // root_index may be out of range for the present root list. A local copy is clamped to the
      // data roots, and only an index past the end is reported.
      int i = nd.root_index;
      if (i < kNPfixedRoots) i = kNPfixedRoots;
      if (i >= nd.root_count) {
        npPostErrValue(4473, "mainGridChildIndex", i);
        i = nd.root_count - 1;
      }
      target = nd.root[i];
    }
  } else if (n->child_count > 0) {
    int i = n->chosen_child;
    if (i < 0 || i >= n->child_count) i = 0;
    target = n->child[i];
  }
  if (!target) {
    npPostErrValue(4474, "missing child", nd.root_index);
    return;
  }
  npSelectNode(target, data);
}

void npNodeSideCommand(int cmd, NPnode* n, NPdata* data) {
  NPtoolData& t = data->tool;
  int step = 1;
  // Repeated Shift presses accelerate: the counter runs 2, 3, 4, giving steps of 2, 3, 4 to the
  // right and 4, 9, 16 to the left. Any press without Shift resets it to 1.
  if (!data->key.shift) {
    t.step_counter = 1;
  } else {
    t.step_counter++;
    step = cmd == kNPcmdNodeRight ? t.step_counter : t.step_counter * t.step_counter;
  }
  if (!n) return;
  NPnode* k = cmd == kNPcmdNodeRight ? npNodeRight(n, step, data) : npNodeDown(n, step, data);
  // When the walk ends on the same node nothing is selected again.
  if (k && k != n) npSelectNode(k, data);
}

void npCameraReset(NPnode* cam, NPdata* data) {
  NPnode* main = data->node.camera;
  // The main camera, and a camera that is not its child, get preset 0. Children get their position
  // plus one, limited to 4: the first child gets 1, the fourth and all later ones get 4.
  int i = 0;
  if (cam != main && cam->parent == main) i = npNodeChildIndex(cam, data) + 1;
  if (i < 0) i = 0;
  if (i > 4) i = 4;
  npCameraPreset(i, cam);
  // The rates are cleared too, or a camera that was moving would drift off the preset at once.
  cam->translate_rate = cam->rotate_rate = cam->scale_rate = {0.0f, 0.0f, 0.0f};
  cam->proximity.x = i == 0 ? 316.16f : 0.0f;
}

void npCameraModeCommand(NPdata* data) {
  NPnodeData& nd = data->node;
  NPmouseData& m = data->mouse;
  if (!nd.current_cam) {
    npPostErrValue(6451, "currentCam", 1);
    nd.current_cam = nd.camera;
  }
  NPnode* cam = nd.current_cam;
  if (!cam) return;
  if (data->key.shift) {
    npCameraReset(cam, data);
    npPostMsgF(kNPmsgInfo, data, "%s: %d", "Reset camera", cam->id);
  }
  if (m.tool == kNPtoolTag) m.tool = kNPtoolCombo;
  // The first press only enters camera mode and selects the current camera; later presses step to
  // another one.
  if (m.pick_mode != 1) {
    m.pick_mode = 1;
    npInfo("mode: Cam", data);
    npSelectNode(cam, data);
    return;
  }
  // The cycle runs from the main camera through its children in order and back. The main camera is
  // the default, so a missing next child, or a camera that hangs elsewhere, leads there.
  NPnode* main = nd.camera;
  NPnode* next = main;
  if (cam == main) {
    if (main->child_count > 0 && main->child[0]) next = main->child[0];
  } else if (cam->parent == main) {
    int i = npNodeChildIndex(cam, data);
    if (i >= 0 && i + 1 < main->child_count && main->child[i + 1]) next = main->child[i + 1];
  }
  npSelectNode(next, data);
}

// Alt+G: turns a glyph into a grid and a grid into a glyph. Other types are refused: a camera, HUD
// item or clipboard turned into a grid would lose the record its type depends on. The main grid is
// refused too: it holds every data root and is the scene's fixed grid.
void npConvertGridGlyph(NPnode* n, NPdata* data) {
  if (n == data->node.grid) {
    npPostMsgF(kNPmsgWarn, data, "%s: %d", "cannot convert main grid", n->id);
    return;
  }
  if (n->type == kNPnodeGrid) {
    n->type = kNPnodeGlyph;
    n->np_topo_id = kNPtopoPin;
    n->np_geometry_id = 16;
  } else if (n->type == kNPnodeGlyph) {
    n->type = kNPnodeGrid;
    n->np_topo_id = kNPtopoPlane;
    n->np_geometry_id = 21;
  } else {
    npPostMsgF(kNPmsgWarn, data, "%s: %d", "cannot convert type", n->type);
    return;
  }
  npNodeUpdateLevels(n);
  npNodeTagOffset(n);
  NPnodeData& nd = data->node;
  // current_grid must point to a grid and current_glyph must not, so whichever still names the
  // converted node is changed: the grid to the one the node now belongs to, the glyph to null.
  if (n->type == kNPnodeGlyph && nd.current_grid == n) nd.current_grid = npNodeGrid(n, data);
  if (n->type == kNPnodeGrid && nd.current_glyph == n) nd.current_glyph = nullptr;
  npNodePost(n, data);
}

// The grid after (or before) grid g in id order, wrapping; the main grid when g is not listed.
NPnode* npGridStep(NPnode* g, bool next, NPdata* data) {
  NPgridList* list = npGridList(data);
  NPnode* r = nullptr;
  if (list && list->count > 0) {
    for (int i = 0; i < list->count; i++) {
      if (list->grid[i] != g) continue;
      int j = npWrap(i + (next ? 1 : -1), 0, list->count - 1);
      r = list->grid[j];
      break;
    }
  }
  // The list is only a working copy of pointers; r refers to the node itself and stays usable
  // after the list is freed.
  npGridListFree(list);
  if (!r) {
    if (next) npPostErrType(4293, "npNodeGridNext", 1);
    else npPostErrType(4294, "npNodeGridPrev", 1);
    r = data->node.grid;
  }
  return r;
}

// Null gives the main grid, a grid gives itself, and any other node gives the grid it belongs to.
NPnode* npGridOf(NPnode* n, NPdata* data) {
  if (!n) return data->node.grid;
  return n->type == kNPnodeGrid ? n : npNodeGrid(n, data);
}

void npGridModeCommand(NPnode* n, NPdata* data) {
  NPmouseData& m = data->mouse;
  if (data->key.alt) {
    if (n) npConvertGridGlyph(n, data);
    return;
  }
  if (m.tool == kNPtoolTag) m.tool = kNPtoolCombo;
  NPnode* target;
  if (m.pick_mode == 2) {
    // In grid mode, a press on a grid steps to the next one, or the previous one with Shift. From
    // another kind of node the first press goes to that node's own grid.
    target = n && n->type == kNPnodeGrid ? npGridStep(n, !data->key.shift, data) : npGridOf(n, data);
  } else {
    m.pick_mode = 2;
    npInfo("mode: Grid", data);
    npHudToolLineUpdate(data);
    target = npGridOf(n, data);
  }
  if (target) npSelectNode(target, data);
}

void npGlyphModeCommand(NPnode* n, NPdata* data) {
  NPmouseData& m = data->mouse;
  NPnodeData& nd = data->node;
  if (m.tool == kNPtoolTag) m.tool = kNPtoolCombo;
  NPnode* target = nullptr;
  if (m.pick_mode == 3) {
    if (n && n->type == kNPnodeGrid) {
      target = npNodeGridEntry(n, data);
    } else if (n && n->type == kNPnodeGlyph) {
      target = data->key.shift ? npNodeDown(n, 1, data) : npNodeRight(n, 1, data);
    } else {
      npPostErrValue(6445, "unexpected type - id", n ? n->id : 0);
      target = nd.grid;
    }
  } else {
    // The old mode is kept because it decides where to go. Coming from camera mode the current
    // node is usually a camera, so the remembered glyph is used, or the current grid when there is
    // none.
    int was = m.pick_mode;
    m.pick_mode = 3;
    npInfo("mode: Glyph", data);
    npHudToolLineUpdate(data);
    if (was == 1) target = nd.current_glyph ? nd.current_glyph : nd.current_grid;
    else if (n && n->type == kNPnodeGrid) target = npNodeGridEntry(n, data);
    else if (npIsGlyphOrLink(n)) target = n;
    else npPostErrValue(6444, "invalid type id", n ? n->id : 0);
  }
  if (target) npSelectNode(target, data);
}

void npTagEditCommand(NPdata* data) {
  NPmouseData& m = data->mouse;
  NPnodeData& nd = data->node;
  if (m.tool != kNPtoolTag) {
    // Glyph mode has to be entered before the tool is set, because npGlyphModeCommand replaces the
    // tag tool with the combo tool. It may also select another node, which is why current_node is
    // read again below.
    if (m.pick_mode != 3) npGlyphModeCommand(nd.current_node, data);
    m.tool = kNPtoolTag;
    if (nd.current_cam && nd.current_cam->tag_mode == 0) nd.current_cam->tag_mode = 3;
    if (nd.current_node && nd.current_node->tag_mode == 0) npAttributeCommand(kNPcmdTagShow, nd.current_node, data);
  }
  npShowTool(data);
}

// New node by pick_mode.
void npNewCommand(NPnode* n, NPdata* data) {
  NPnodeData& nd = data->node;
  NPnode* made = nullptr;
  switch (data->mouse.pick_mode) {
    case 3: {
      if (!n) return;
      NPnode* p = n->parent;
      // A glyph below another glyph gets one new child. A grid, a node directly on a grid, or a
      // node without a parent takes the other branches.
      if (p && n->type != kNPnodeGrid && p->type != kNPnodeGrid) {
        made = npNodeNew(kNPnodeGlyph, n, data);
      } else if (data->key.shift) {
        made = npNodeNew(kNPnodeGlyph, n, data);
      } else {
        // Without Shift a new root glyph is made on the grid and given a child at once. The
        // message at the end reports the root; the result of the second creation is not checked.
        NPnode* grid = n->type == kNPnodeGrid ? n : (p ? p : nd.grid);
        made = npNodeNew(kNPnodeGlyph, grid, data);
        if (made) {
          npSelectNode(made, data);
          npNodeNew(kNPnodeGlyph, made, data);
        }
      }
      break;
    }
    case 2:
      if (n) made = npNodeNew(kNPnodeGrid, n, data);
      break;
    case 1:
      made = npNodeNew(kNPnodeCamera, nd.camera, data);
      if (made) npSelectNode(made, data);
      break;
    default: return;
  }
  if (!made) return;
  const char* what = made->type == kNPnodeGlyph  ? "new glyph"
                     : made->type == kNPnodeGrid ? "new grid"
                     : made->type == kNPnodeCamera ? "new camera"
                                                   : "new node";
  npPostMsgF(kNPmsgInfo, data, "%s level: %d id: %d", what, made->branch_level, made->id);
}

// Ids of the nodes a delete, cut or copy acts on: the selected root branches (selected nodes none
// of whose ancestors is selected) when n is selected, else n alone. Ids, not pointers: deleting one
// branch can delete a link listed later, and a stale id simply no longer resolves. Free with free().
int npEditRootIds(NPnode* n, int** out, NPdata* data) {
  NPnodeData& nd = data->node;
  // Every id from 0 to max_id could qualify, hence max_id + 1 entries; an unselected n needs one.
  int cap = n->selected ? (nd.max_id < kNPnodeMax ? nd.max_id + 1 : kNPnodeMax) : 1;
  int* ids = static_cast<int*>(npMalloc(sizeof(int) * (size_t)(cap > 0 ? cap : 1), 4496));
  *out = ids;
  // The caller receives null and a count of 0, so its loop does not run and free(NULL) does
  // nothing.
  if (!ids) return 0;
  if (!n->selected) {
    ids[0] = n->id;
    return 1;
  }
  int count = 0;
  npEachNode(data, [&](NPnode* k) {
    if (!k->selected || count >= cap || k->type == kNPnodeHUD || k == nd.clipboard) return;
    // If node 5, its child 6 and grandchild 7 are all selected, only 5 is listed, since its branch
    // already contains the others; listing them too would copy them twice. The climb ends at a
    // link, so a selection above the link does not cover the nodes below it.
    for (NPnode* p = k->parent; p; p = p->parent) {
      if (p->selected) return;
      if (p->type == kNPnodeLink) break;
    }
    ids[count++] = k->id;
  });
  return count;
}

void npDeleteCommand(NPnode* n, NPdata* data) {
  NPnodeData& nd = data->node;
  if (!n) return;
  npPostMsgF(kNPmsgInfo, data, "%s: %d", "Delete id", n->id);
  int* ids;
  int count = npEditRootIds(n, &ids, data);
  int deleted = 0;
  // Last to first: the root list is searched from its end and closed behind each removal, so
  // deleting every selected root stays linear instead of shifting the whole list each time.
  for (int i = count - 1; i >= 0; i--) {
    // An id that no longer resolves belonged to something removed with an earlier branch, and is
    // skipped.
    NPnode* r = npNodeById(ids[i], data);
    if (!r) continue;
    nd.link_end = nullptr;
    // The selection is moved away before the removal, so that current_node does not keep pointing
    // at the node being removed.
    if (r == nd.current_node) npSelectNodeRedirect(r, data);
    if (npNodeRemove(r, data) == 0) deleted++;
  }
  free(ids);
  if (count > 1 && deleted >= 2) npPostMsgF(kNPmsgInfo, data, "%s: %d", "Delete root count:", deleted);
  // The selection list holds node pointers, so it is rebuilt once the nodes are gone.
  npFrameSelectionList(data);
  npSetCamTarget(data);
}

// Cut (cut true) or copy into the clipboard, which holds only what was cut or copied last.
void npClipCommand(NPnode* n, bool cut, NPdata* data) {
  NPnodeData& nd = data->node;
  if (!n) {
    if (cut) npPostErrType(4512, "npNodeEditCut", 1);
    else npPostErrType(4531, "npNodeEditCopy", 1);
    return;
  }
  NPnode* clip = nd.clipboard;
  if (!clip) return;
  int* ids;
  int count = npEditRootIds(n, &ids, data);
  // The old clipboard content is dropped only when the first acceptable item turns up. A cut or
  // copy made up entirely of refused nodes leaves the clipboard as it was.
  bool cleared = false;
  int handled = 0;
  for (int i = 0; i < count; i++) {
    NPnode* r = npNodeById(ids[i], data);
    if (!r) continue;
    if (r->type == kNPnodeCamera) {
      npPostMsgF(kNPmsgWarn, data, "%s: %d", cut ? "cannot cut camera" : "cannot copy camera", r->id);
      continue;
    }
    // Cutting takes a node away from its parent, so a node without one is refused. Copying has no
    // such need, though the HUD and the main grid are skipped below for both.
    if (cut && !r->parent) {
      npPostMsgF(kNPmsgWarn, data, "%s: %d", "cannot cut main type", r->type);
      continue;
    }
    if (r->type == kNPnodeHUD || r == nd.grid) continue;
    if (!cleared) {
      npNodeRemoveChildren(clip, data);
      cleared = true;
    }
    NPnode* item = r;
    if (cut) {
      if (r == nd.current_node) npSelectNodeRedirect(r, data);
      // A cut moves the branch itself, so item stays r; a copy leaves r in place and puts a
      // duplicate in the clipboard.
      if (npNodeMove(clip, r, data) != 0) continue;
    } else {
      item = npNodeCopyBranch(r, data);
      if (!item || npNodeAttach(clip, item, data) != 0) {
        // A copy that could not be attached belongs to nobody, so it is removed here.
        if (item) npNodeRemove(item, data);
        continue;
      }
    }
    // The id walk in npEditRootIds excludes the clipboard node but not its children. Without
    // clearing the flag, the next cut, copy or delete would pick the clipboard item up as a
    // selected root.
    item->selected = 0;
    // With Shift the item's own position is replaced by the world position of r.
    if (data->key.shift) item->translate = r->world;
    handled++;
  }
  free(ids);
  npPostMsgF(kNPmsgInfo, data, "%s: %d", cut ? "Cut - root count" : "Copy - root count", handled);
  npFrameSelectionList(data);
  if (cut) npSetCamTarget(data);
}

void npPasteCommand(NPnode* n, NPdata* data) {
  NPnodeData& nd = data->node;
  if (!n) {
    npPostErrType(4494, "npNodeEditPaste", 1);
    return;
  }
  if (n->type != kNPnodeGrid && n->type != kNPnodeGlyph) {
    npPostMsgF(kNPmsgWarn, data, "%s: %d", "Cannot paste to type:", n->type);
    return;
  }
  NPnode* clip = nd.clipboard;
  if (!clip || clip->child_count == 0) {
    npPostMsg("Clipboard is empty", kNPmsgWarn, data);
    return;
  }
  // Clears the old selection so that just the pasted branches are selected afterwards. Going
  // through the command also posts its "Select None" message.
  npCommandNode(kNPcmdSelectNone, data);
  int pasted = 0;
  for (int i = 0; i < clip->child_count; i++) {
    // The clipboard keeps its items and hands out copies, so the same content can be pasted
    // repeatedly. A child that cannot be copied or attached is reported, and the rest still go
    // through.
    NPnode* copy = clip->child[i] ? npNodeCopyBranch(clip->child[i], data) : nullptr;
    if (!copy || npNodeAttach(n, copy, data) != 0) {
      if (copy) npNodeRemove(copy, data);
      npPostErr(4495, "clipboard failed child");
      continue;
    }
    copy->selected = 1;
    pasted++;
  }
  // The last entry of the root or child list is taken as the newest branch and made current.
  if (n == nd.grid && nd.root_count > kNPfixedRoots) npSelectNode(nd.root[nd.root_count - 1], data);
  else if (n != nd.grid && n->child_count > 0) npSelectNode(n->child[n->child_count - 1], data);
  npPostMsgF(kNPmsgInfo, data, "%s: %d", "Paste - root count", pasted);
  npFrameSelectionList(data);
}

// Branch and leaf scans: which glyphs a category takes.
enum { kNPcatBranchAll, kNPcatBranchTips, kNPcatLeafAll };
bool npInCategory(const NPnode* n, int cat) {
  if (n->type != kNPnodeGlyph) return false;
  // aux_b.x marks a childless glyph as a branch tip when it is 1 and as a leaf when it is 0. A
  // childless glyph with another value belongs to no category, while one with children counts as a
  // branch whatever the value.
  bool flag = n->aux_b.x == 1.0f;
  switch (cat) {
    case kNPcatBranchAll: return n->child_count > 0 || flag;
    case kNPcatBranchTips: return n->child_count == 0 && flag;
    default: return n->child_count == 0 && n->aux_b.x == 0.0f;
  }
}

void npSelectCategory(int cat, bool select, const char* text, NPdata* data) {
  NPnode* last = nullptr;
  npEachNode(data, [&](NPnode* n) {
    if (!npInCategory(n, cat)) return;
    n->selected = select ? 1 : 0;
    if (select) last = n;
  });
  NPnode* cur = data->node.current_node;
  // Makes a selected node current if the current one is not selected. npFanOut requires that in
  // glyph mode; otherwise the next command would reach the current node alone and pass over the
  // new selection.
  if (select && last && !(cur && cur->selected)) npSelectNode(last, data);
  npInfo(text, data);
}

void npSelectAllCommand(NPdata* data) {
  NPnodeData& nd = data->node;
  if (data->key.alt) {
    npInfo("Invert Selection", data);
    // The setting is forced on for this one call and then put back, so inverting does not change
    // the user's choice.
    bool keep = nd.select_first_current;
    nd.select_first_current = true;
    npNodeSelectToggle(data);
    nd.select_first_current = keep;
    return;
  }
  NPtoolData& t = data->tool;
  t.select_all = !t.select_all;
  if (t.select_all) {
    npNodeSelectAll(data);
    npInfo("Select All", data);
  } else {
    npNodeSelectNone(data);
    npInfo("Select None", data);
  }
}

void npAxesCommand(NPdata* data) {
  NPboolXYZ& a = data->tool.axis;
  for (const NPaxisStep& s : kNPaxisCycle) {
    if (a.x == s.from.x && a.y == s.from.y && a.z == s.from.z) {
      a = s.to;
      npInfo(s.text, data);
      return;
    }
  }
  a = {true, true, true};
  npInfo("axes: XYZ", data);
}

}  // namespace

// ---- Public --------------------------------------------------------------------------------------

void npApplyHideLevel(NPdata* data) {
  // The hide flag is recomputed, not combined: a node hidden by hand is shown again if its level
  // does not qualify. At level 2, nodes of branch level 2 and deeper are hidden; level 0 shows all
  // in scope. Glyph mode limits the scope to glyphs and grid mode to grids.
  data = npData(data);
  int level = data->tool.hide_level;
  int mode = data->mouse.pick_mode;
  npEachNode(data, [&](NPnode* n) {
    if (mode == 3 && n->type != kNPnodeGlyph) return;
    if (mode == 2 && n->type != kNPnodeGrid) return;
    n->hide = level >= 1 && n->branch_level >= level;
  });
}

void npCommandOnNode(int cmd, NPnode* n, NPdata* data) {
  data = npData(data);
  if (!n) return;
  // The two tests rely on the constants being consecutive: 4292..4317 are rates and 4272..4275
  // selection steps. The rest goes to the attribute group, whose default ignores unknown numbers.
  if (cmd >= kNPcmdMoveXPlus && cmd <= kNPcmdScaleRateStop) npRateCommand(cmd, n, data);
  else if (cmd >= kNPcmdSelect && cmd <= kNPcmdSelectChildren) npSelectStepCommand(cmd, n, data);
  else npAttributeCommand(cmd, n, data);
}

void npCommandNode(int cmd, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  // Read once, before the command runs; the command may select, move or delete nodes, so this
  // pointer is not used after the switch.
  NPnode* n = nd.current_node;
  bool shift = data->key.shift;
  switch (cmd) {
    case kNPcmdNew: npNewCommand(n, data); break;
    case kNPcmdDelete: npDeleteCommand(n, data); break;
    case kNPcmdCut: npClipCommand(n, true, data); break;
    case kNPcmdCopy: npClipCommand(n, false, data); break;
    case kNPcmdPaste: npPasteCommand(n, data); break;
    case kNPcmdNodeUp: npNodeUpCommand(n, data); break;
    case kNPcmdNodeDown: npNodeDownCommand(n, data); break;
    case kNPcmdNodeRight:
    case kNPcmdNodeLeft: npNodeSideCommand(cmd, n, data); break;
    case kNPcmdCameraMode: npCameraModeCommand(data); break;
    case kNPcmdGridMode: npGridModeCommand(n, data); break;
    case kNPcmdGlyphMode: npGlyphModeCommand(n, data); break;
    case kNPcmdTagEdit: npTagEditCommand(data); break;
    case kNPcmdSelectToggle:
      if (n) n->selected = n->selected ? 0 : 1;
      break;
    case kNPcmdSelectAll: npSelectAllCommand(data); break;
    case kNPcmdSelectNone:
      npNodeSelectNone(data);
      npInfo("Select None", data);
      break;
    case kNPcmdSelectBranchAll: npSelectCategory(kNPcatBranchAll, true, "Select Branch ALL", data); break;
    case kNPcmdSelectBranchTips: npSelectCategory(kNPcatBranchTips, true, "Select Branch Tips", data); break;
    // Clearing uses the whole branch category, which includes the tips, so it undoes both branch
    // selections.
    case kNPcmdSelectBranchNone: npSelectCategory(kNPcatBranchAll, false, "Select Branch NONE", data); break;
    case kNPcmdSelectLeafAll: npSelectCategory(kNPcatLeafAll, true, "Select Leaf ALL", data); break;
    case kNPcmdSelectLeafTips:
      npPostMsg("err 3041 - unknown branchCat", kNPmsgErr, data);
      npInfo("Select Leaf Tips", data);
      break;
    case kNPcmdSelectLeafNone: npSelectCategory(kNPcatLeafAll, false, "Select Leaf NONE", data); break;
    case kNPcmdHighlight:
      if (data->key.alt) {
        if (n) n->selected = n->selected ? 0 : 1;
      } else {
        data->win.highlight = !data->win.highlight;
        npInfo(data->win.highlight ? "Highlight Selection: ON" : "Highlight Selection: OFF", data);
      }
      break;
    case kNPcmdAxes: npAxesCommand(data); break;
    case kNPcmdToolNext:
    case kNPcmdToolPrev: {
      int& tool = data->mouse.tool;
      // Tools cycle through 1..kNPtoolCount - 1 and leave out 0. Shift reverses the next command,
      // while the previous command goes back with or without it.
      if (cmd == kNPcmdToolNext && !shift) {
        if (++tool > kNPtoolCount - 1) tool = 1;
      } else {
        if (--tool < 1) tool = kNPtoolCount - 1;
      }
      npShowTool(data);
      break;
    }
    case kNPcmdRateMode:
      data->tool.rate_mode = data->tool.rate_mode ? 0 : 1;
      npInfo(data->tool.rate_mode ? "rate mode: increment" : "rate mode: keydown", data);
      break;
    case kNPcmdViewAll:
      npRegionEnd(data);
      npFitView(kNPfitAll, false, data);
      break;
    case kNPcmdViewSelected:
      npRegionEnd(data);
      npFrameSelectionList(data);  // what the rectangle selected this frame counts
      npFitView(kNPfitSelection, false, data);
      break;
    default: break;  // 4259, 4261, 4263, 4265 (arrow releases) and the unnamed constants: no effect
  }
  // current_node is read afresh because the command may have replaced it. Doing this once here
  // keeps current_grid right for all node commands that end on a grid.
  if (nd.current_node && nd.current_node->type == kNPnodeGrid) nd.current_grid = nd.current_node;
}

bool npCommandOverlayOnly(int cmd) { return npInRanges(cmd, kNPoverlayRanges); }

// Collects the values an overlay command can change although the scene depends on them.
// npCommandDispatch compares a snapshot from before the command with one from after it.
NPsceneInputs npSceneInputs(const NPdata* data) {
  const NPnodeData& nd = data->node;
  return NPsceneInputs{data->mouse.tool == kNPtoolSelect, data->mouse.pick_mode, data->win.highlight,
                       nd.current_node, nd.root_index};
}

int npCommandDispatch(int cmd, NPdata* data) {
  data = npData(data);
  // The result is 0 whether the command was refused or carried out, so callers learn nothing from
  // it.
  if (!data || !data->start.commands_accepted) return 0;
  bool overlay = npCommandOverlayOnly(cmd);
  NPsceneInputs before = npSceneInputs(data);
  if (npInRanges(cmd, kNPglobalRanges)) {
    // Not under the scene lock: file and preset commands may wait for loader threads that take it.
    npGlobalCommand(cmd, data);
    // Settings such as the background and the blend mode change what is seen.
    if (!overlay || npSceneInputs(data) != before) npSceneTouch(data);
    return 0;
  }
  NPsceneGuard guard(data, !overlay);
  // Commands in neither table, including numbers without a name, go to the fan-out.
  if (npInRanges(cmd, kNPnodeRanges)) npCommandNode(cmd, data);
  else npFanOut(cmd, data);
  // An overlay command normally keeps the scene image, but stepping the tool to or from
  // kNPtoolSelect changes what the scene shows. The comparison catches that; other commands were
  // already declared as changes through the guard's argument.
  if (overlay && npSceneInputs(data) != before) npSceneTouch(data);
  return 0;
}
