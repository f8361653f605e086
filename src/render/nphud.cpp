// The heads-up display. Sections: constant tables, item looks and defaults, text update, drawing
// (selection rectangle, frame rate, item column, time slider, console).
#include "render/nphud.h"
#include <GL/gl.h>
#include <FTGL/ftgl.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include "core/npdata.h"
#include "device/npdof.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nptagrec.h"
#include "render/npgeometry.h"
#include "render/nptag.h"

// FTGL declares its C interface inside namespace FTGL when compiled as C++.
using namespace FTGL;

namespace {

// ---- Constant tables ------------------------------------------------------------------------------

constexpr int kNPconsoleMenuMode = 5;      // database console: the console shows 40 lines, no column

// Box and text colours of a label.
struct NPhudLook {
  NPubyteRGBA box, text;
};
constexpr NPhudLook kNPlookCamera = {{25, 25, 180, 85}, {0, 127, 255, 200}};
constexpr NPhudLook kNPlookGrid = {{88, 88, 0, 85}, {255, 255, 0, 220}};
constexpr NPhudLook kNPlookTag = {{88, 25, 88, 85}, {200, 0, 255, 220}};
constexpr NPhudLook kNPlookGlyph = {{127, 0, 0, 85}, {255, 0, 0, 200}};
constexpr NPhudLook kNPlookPlain = {{0, 0, 0, 85}, {127, 127, 127, 127}};
constexpr NPhudLook kNPlookActive = {{0, 100, 0, 127}, {0, 255, 0, 200}};    // tool button in use
constexpr NPubyteRGBA kNPaxisActive = {0, 100, 0, 127};   // axis the drag and rate commands act on
constexpr NPubyteRGBA kNPaxisFixed = {127, 127, 127, 127};  // axis held by a rod or pin parent
constexpr NPubyteRGBA kNPaxisOff = {0, 0, 0, 85};

// Labels of the tool buttons 15..26 and the Tag button 27.
constexpr const char* kNPhudButtonLabel[] = {"Select Region", "Create", "Link", "Combo", "Move", "Rotate",
                                             "Size", "Topo", "Geometry", "Color", "Texture", "Hide", "Tag"};

// Compass sectors: the first test that matches wins (headings above 337.5 or below 22.5 are N).
struct NPcompassSector {
  float above;
  const char* format;
};
constexpr NPcompassSector kNPcompass[] = {
    {292.5f, "   %6.2f NW   "}, {247.5f, "   %6.2f W    "}, {202.5f, "   %6.2f SW   "},
    {157.5f, "   %6.2f S    "}, {112.5f, "   %6.2f SE   "}, {67.5f, "   %6.2f E    "},
    {22.5f, "   %6.2f NE   "}};

// Camera mouse-mode names of the mode item ("mode: Cam" for the others).
constexpr const char* kNPcamModeLabel[] = {"mode: Cam", "mode: Cam Look", "mode: Cam Fly", "mode: Cam XY",
                                           "mode: Cam Zoom"};

// Item column and frame-rate boxes: fixed bounds, so labels line up whatever their text.
constexpr float kNPitemBounds[6] = {-4.0f, -10.0f, 0.0f, 300.0f, 28.0f, 0.0f};
constexpr float kNPitemBoxW = 300.0f, kNPitemBoxH = 38.0f;
constexpr float kNPfpsBounds[6] = {-4.0f, -6.0f, 0.0f, 200.0f, 26.0f, 0.0f};
constexpr float kNPfpsBoxW = 200.0f, kNPfpsBoxH = 32.0f;
constexpr float kNPfpsLoadW = 520.0f;   // added width while the load figures follow the frame rate
constexpr int kNPitemFont = 9, kNPfpsFont = 8;

// Console geometry in console font units.
constexpr float kNPconsoleLineStep = 39.6f;
constexpr float kNPconsoleWidth = 1596.3038f;
constexpr float kNPconsoleCharStep = 19.828798f;

void npHudLook(NPnode* node, const NPhudLook& look) {
  if (!node) return;
  node->color = look.text;
  if (node->tag) node->tag->box_color = look.box;
}

void npHudFixBox(NPtagDraw* t, const float* bounds, float w, float h, int font) {
  memcpy(t->bounds, bounds, sizeof t->bounds);
  t->box_width = w;
  t->box_height = h;
  t->font_index = font;
  t->fixed_box = 1;
}

bool npHudCameraMode(const NPdata* data) {
  int cm = data->mouse.cam_mode;
  return data->mouse.pick_mode == 1 || (cm >= kNPcamLook && cm <= kNPcamZoom);
}

// The drag and rate readout mode: Ratio / Scale labels instead of coordinates.
bool npHudScaling(const NPnode* n, const NPdata* data) {
  if (!n) return false;
  if (n->scale_rate.x != 0.0f || n->scale_rate.y != 0.0f || n->scale_rate.z != 0.0f) return true;
  if (data->mouse.tool == kNPtoolSize && n != data->node.current_cam) return true;
  int tool = data->mouse.tool;
  return data->mouse.right_down && data->mouse.pick_mode == 3 && (tool == kNPtoolCombo || tool == kNPtoolCreate) &&
         n->branch_level > 1;
}

// A world coordinate that would print as "-0.00" is stored as 0.
float npHudZeroSmall(float* v) {
  if (*v >= -0.0001f && *v <= 0.0f) *v = 0.0f;
  return *v;
}

}  // namespace

// ---- Pure helpers -------------------------------------------------------------------------------------

NPnode* npHudItem(int item, NPdata* data) {
  data = npData(data);
  if (item < 0 || item > kNPhudItemMax) return nullptr;
  return data->console.hud_item[item];
}

void npHudLabel(NPnode* node, const char* text, NPdata* data) {
  if (node && node->tag) npTagSetText(node->tag, text, data);
}

void npHudAxesPost(NPdata* data) {
  data = npData(data);
  const NPboolXYZ& a = data->tool.axis;
  char text[16];
  snprintf(text, sizeof text, "axes: %s%s%s", a.x ? "X" : "", a.y ? "Y" : "", a.z ? "Z" : "");
  if (!a.x && !a.y && !a.z) snprintf(text, sizeof text, "axes: None");
  npPostMsg(text, kNPmsgInfo, data);
}

void npHudCompass(char* out, size_t size, float h) {
  const char* format = "   %6.2f N    ";
  if (!(h > 337.5f || h < 22.5f)) {
    for (const NPcompassSector& s : kNPcompass) {
      if (h > s.above) {
        format = s.format;
        break;
      }
    }
  }
  snprintf(out, size, format, h);
}

float npHudColumnScale(int items, int height, float scale) {
  float column = 10.0f + 48.0f * static_cast<float>(items);
  float d = scale;
  if (column * d > static_cast<float>(height)) {
    float f = static_cast<float>(height) / column;
    d *= f < 0.25f ? 0.25f : f;
  }
  return d;
}

int npHudConsoleLineCount(int hud_level, int console_mode) {
  if (console_mode == kNPconsoleMenuMode) return kNPconsoleLineMax;
  switch (hud_level) {
    case 1: return 1;
    case 2: return 3;
    case 3: return kNPconsoleLineMax;
    default: return 0;
  }
}

int npHudColumnItems(NPnode** out, int max, NPdata* data) {
  data = npData(data);
  int n = 0;
  for (int i = kNPhudHeading; i <= kNPhudSave && n < max; i++) {
    if (i == kNPhudStylus && !data->stereo.active) continue;
    if (i == kNPhudDof && !data->win.spaceball_announced) continue;
    NPnode* item = npHudItem(i, data);
    if (item && item->tag) out[n++] = item;
  }
  return n;
}

bool npHudColumnArea(float* right, float* bottom, NPdata* data) {
  data = npData(data);
  *right = *bottom = 0.0f;
  const NPconsoleData& c = data->console;
  if (!c.hud_show_items || c.hud_level <= 1 || c.mode == kNPconsoleMenuMode || data->win.height <= 0) return false;
  NPnode* items[kNPhudItemMax];
  int n = npHudColumnItems(items, kNPhudItemMax, data);
  if (n <= 0) return false;
  float d = npHudColumnScale(n, data->win.height, c.hud_item_scale);
  // Drawn from (6, 5 above the top) in steps of 48 item units; a box reaches 5 units past its bounds.
  *right = 6.0f + 0.9f * d * (kNPitemBounds[3] + 5.0f);
  float down = d * (48.0f * static_cast<float>(n) - kNPitemBounds[1] + 5.0f) - 5.0f;
  *bottom = static_cast<float>(data->win.height) - down;
  if (*bottom < 0.0f) *bottom = 0.0f;
  return true;
}

// ---- Item looks and defaults -----------------------------------------------------------------------

void npHudItemsInit(NPdata* data) {
  data = npData(data);
  NPconsoleData& c = data->console;
  if (c.hud_ready) return;
  c.hud_ready = true;
  c.hud_show_tags = c.hud_show_fps = c.hud_show_items = c.hud_show_slider = c.hud_show_console = true;
  c.hud_item_scale = 0.5f;
  const unsigned char text[4] = {255, 255, 255, 180}, back[4] = {0, 0, 0, 64};
  memcpy(c.hud_console_text, text, 4);
  memcpy(c.hud_console_back, back, 4);
  for (int i = 0; i <= kNPhudItemMax; i++) {
    NPnode* item = c.hud_item[i];
    if (!item || !item->tag) continue;
    item->tag->box_mode = 1;
    if (i == kNPhudFpsItem) {
      npHudFixBox(item->tag, kNPfpsBounds, kNPfpsBoxW, kNPfpsBoxH, kNPfpsFont);
      npHudLabel(item, "FPS:  0.00", data);
    } else if (i >= kNPhudHeading) {
      npHudFixBox(item->tag, kNPitemBounds, kNPitemBoxW, kNPitemBoxH, kNPitemFont);
      if (i >= kNPhudToolFirst && i <= kNPhudTag) npHudLabel(item, kNPhudButtonLabel[i - kNPhudToolFirst], data);
    } else {
      npHudLabel(item, "", data);  // items 0..5 carry no text
    }
  }
  npHudToolLineUpdate(data);
}

void npHudToolLineUpdate(NPdata* data) {
  data = npData(data);
  char text[64];
  const char* name = data->win.hooks.tool_name ? data->win.hooks.tool_name(data->mouse.tool, data) : "";
  snprintf(text, sizeof text, "tool: %s", name);
  npHudLabel(npHudItem(kNPhudTool, data), text, data);
}

// ---- Text update ------------------------------------------------------------------------------------

void npHudTextUpdate(NPdata* data) {
  data = npData(data);
  NPconsoleData& c = data->console;
  if (!c.hud_ready) npHudItemsInit(data);
  NPnode* n = data->node.current_node;
  if (!n) n = data->node.current_cam;
  char text[96];
  const NPmouseData& m = data->mouse;
  bool scaling = npHudScaling(n, data);

  if (n) {
    // Heading and tilt.
    if (c.hud_heading_flag)
      snprintf(text, sizeof text, "Heading: %6.2f", n->rotate.y);
    else
      npHudCompass(text, sizeof text, n->rotate.y);
    npHudLabel(npHudItem(kNPhudHeading, data), text, data);
    if (scaling)
      snprintf(text, sizeof text, "Ratio:  %7.2f", n->ratio);
    else if (c.hud_roll_flag)
      snprintf(text, sizeof text, "Roll:   %7.2f", n->rotate.z);
    else
      snprintf(text, sizeof text, "Tilt:   %7.2f", n->rotate.x);
    npHudLabel(npHudItem(kNPhudTilt, data), text, data);

    // X, Y, Z values.
    NPfloatXYZ v;
    const char* fmt[3];
    char prefix[8] = "";
    if (scaling) {
      v = n->scale;
      fmt[0] = "Scale X:%7.2f", fmt[1] = "Scale Y:%7.2f", fmt[2] = "Scale Z:%7.2f";
    } else if (m.tool == kNPtoolRotate && n->type != kNPnodeCamera) {
      v = n->rotate;
      fmt[0] = "RotateX:%7.2f", fmt[1] = "RotateY:%7.2f", fmt[2] = "RotateZ:%7.2f";
    } else {
      if (c.hud_local_coords) {
        v = n->translate;
        snprintf(prefix, sizeof prefix, "Local ");
      } else if (n->type == kNPnodeCamera) {
        // A camera is never drawn, so it has no drawn world position: its eye is its translate.
        v = n->translate;
        npHudZeroSmall(&v.x), npHudZeroSmall(&v.y), npHudZeroSmall(&v.z);
        snprintf(prefix, sizeof prefix, "World ");
      } else {
        npHudZeroSmall(&n->world.x), npHudZeroSmall(&n->world.y), npHudZeroSmall(&n->world.z);
        v = n->world;
        snprintf(prefix, sizeof prefix, "World ");
      }
      fmt[0] = "%sX:%7.2f", fmt[1] = "%sY:%7.2f", fmt[2] = "%sZ:%7.2f";
    }
    const float val[3] = {v.x, v.y, v.z};
    const bool axis[3] = {data->tool.axis.x, data->tool.axis.y, data->tool.axis.z};
    int ptopo = n->parent ? n->parent->np_topo_id : 0;
    bool pinned = n->type == kNPnodeGlyph && (ptopo == 5 || ptopo == 6 || ptopo == 13);
    for (int i = 0; i < 3; i++) {
      NPnode* item = npHudItem(kNPhudX + i, data);
      if (prefix[0])
        snprintf(text, sizeof text, fmt[i], prefix, val[i]);
      else
        snprintf(text, sizeof text, fmt[i], val[i]);
      npHudLabel(item, text, data);
      // A child of a pin or rod slides along its parent: its Z is held by the parent.
      if (item && item->tag)
        item->tag->box_color = (pinned && i == 2) ? kNPaxisFixed : axis[i] ? kNPaxisActive : kNPaxisOff;
    }
  }

  // Stereo stylus: the pick mode its third button steps (1 and 4 camera, 2 grid, 3 edit).
  int sm = m.pick_mode;
  const NPhudLook& slook = sm == 2 ? kNPlookGrid : sm == 3 ? kNPlookGlyph : kNPlookCamera;
  npHudLabel(npHudItem(kNPhudStylus, data),
             sm == 2 ? "ZS stylus: Grid" : sm == 3 ? "ZS stylus: Edit" : "ZS stylus: Cam", data);
  npHudLook(npHudItem(kNPhudStylus, data), slook);

  // 3D mouse.
  const NPdof& dm = data->devices.dof;
  const char* dof = "3Dmouse: ERR";
  const NPhudLook* dlook = &kNPlookGlyph;
  if (dm.mode == 1) {
    dof = dm.nav_mode == 5 ? "3Dmouse: Fly" : "3Dmouse: Orbit";
    dlook = &kNPlookCamera;
  } else if (dm.mode == 2) {
    dof = "3Dmouse: Grid";
    dlook = &kNPlookGrid;
  } else if (npDofToolLine(dm.tool)) {
    dof = npDofToolLine(dm.tool);
  }
  npHudLabel(npHudItem(kNPhudDof, data), dof, data);
  npHudLook(npHudItem(kNPhudDof, data), *dlook);

  // Pick mode.
  NPnode* mode = npHudItem(kNPhudMode, data);
  if (npHudCameraMode(data)) {
    int cm = m.cam_mode >= kNPcamLook && m.cam_mode <= kNPcamZoom ? m.cam_mode : 0;
    npHudLabel(mode, kNPcamModeLabel[cm], data);
    npHudLook(mode, kNPlookCamera);
  } else if (m.pick_mode == 2) {
    npHudLabel(mode, "mode: Grid", data);
    npHudLook(mode, kNPlookGrid);
  } else if (m.tool == kNPtoolTag) {
    npHudLabel(mode, "mode: Tag", data);
    npHudLook(mode, kNPlookTag);
  } else {
    npHudLabel(mode, "mode: Glyph", data);
    npHudLook(mode, kNPlookGlyph);
  }

  // Tool line and buttons.
  npHudToolLineUpdate(data);
  for (int i = kNPhudToolFirst; i <= kNPhudTag; i++) {
    int tool = i == kNPhudTag ? kNPtoolTag : i - (kNPhudToolFirst - 1);
    npHudLook(npHudItem(i, data), m.tool == tool ? kNPlookActive : kNPlookPlain);
  }
  NPnode* save = npHudItem(kNPhudSave, data);
  npHudLabel(save, c.hud_saving ? "Saving....." : "Save Selected", data);
  if (save && save->tag) save->tag->box_color = {0, 0, 0, static_cast<uint8_t>(c.hud_saving ? 255 : 127)};
}

// ---- Drawing ----------------------------------------------------------------------------------------

namespace {

void npHudSelectRect(NPdata* data) {
  const NPnode* box = data->tool.select_box;
  if (data->mouse.tool != kNPtoolSelect || !box || box->hide || data->win.pick_pass) return;
  float x0 = box->set_lo.x, y0 = box->set_lo.y, x1 = box->set_hi.x, y1 = box->set_hi.y;
  if (x1 < x0) std::swap(x0, x1);  // bounds in either order draw the same counter-clockwise quad
  if (y1 < y0) std::swap(y0, y1);
  float w = x1 - x0, h = y1 - y0;
  glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);
  glPushMatrix();
  glTranslatef(-0.5f * data->win.width + x0, -0.5f * data->win.height + y0, 0.0f);
  glColor4ub(64, 32, 0, 100);
  npGLRect(0.0f, 0.0f, w, h, GL_QUADS);
  glColor4ub(255, 255, 0, 100);
  npGLRect(1.0f, 2.0f, w - 2.0f, h - 1.0f, GL_LINE_LOOP);
  glPopMatrix();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void npHudFps(NPdata* data) {
  NPnode* fps = npHudItem(kNPhudFpsItem, data);
  if (!fps || !fps->tag) return;
  double dt = data->run.time_delta;
  char text[96];
  // While a long table loads, the rows read so far and their rate follow the frame rate.
  int rows = std::atomic_ref<int>(data->file.load_rows).load();
  int rate = std::atomic_ref<int>(data->file.load_rate).load();
  float extra = 0.0f;
  if (rows > 0) {
    snprintf(text, sizeof text, "FPS:%6.2f  rows loaded: %d  %d rows/s", dt != 0.0 ? 1.0 / dt : 0.0, rows, rate);
    extra = kNPfpsLoadW;
  } else {
    snprintf(text, sizeof text, "FPS:%6.2f", dt != 0.0 ? 1.0 / dt : 0.0);
  }
  npHudLabel(fps, text, data);
  float bounds[6];
  memcpy(bounds, kNPfpsBounds, sizeof bounds);
  bounds[3] += extra;
  npHudFixBox(fps->tag, bounds, kNPfpsBoxW + extra, kNPfpsBoxH, kNPfpsFont);
  fps->translate = {0.5f * data->win.width - 105.0f - 0.5f * extra, 0.5f * data->win.height - 18.0f, 0.0f};
  glPushMatrix();
  glTranslatef(fps->translate.x, fps->translate.y, 0.0f);
  glScalef(0.5f, 0.5f, 0.5f);
  npTagDraw(fps, data);
  glPopMatrix();
}

// Column height of the shown items in item units (10 + 48 per item).
float npHudColumnHeight(int items) { return 10.0f + 48.0f * static_cast<float>(items); }

void npHudColumn(NPdata* data) {
  NPnode* items[kNPhudItemMax];
  int n = npHudColumnItems(items, kNPhudItemMax, data);
  float d = npHudColumnScale(n, data->win.height, data->console.hud_item_scale);
  glPushMatrix();
  glTranslatef(6.0f - 0.5f * data->win.width, 0.5f * data->win.height + 5.0f, 0.0f);
  glScalef(0.9f * d, d, d);
  for (int i = 0; i < n; i++) {
    NPtagDraw* t = items[i]->tag;
    npHudFixBox(t, kNPitemBounds, kNPitemBoxW, kNPitemBoxH, kNPitemFont);
    glTranslatef(0.0f, -(t->box_height + 10.0f), 0.0f);
    npTagDraw(items[i], data);
  }
  glPopMatrix();
}

void npHudSlider(NPdata* data) {
  const NPconsoleData& c = data->console;
  NPnode* s = npHudItem(kNPhudSlider, data);
  if (!s || c.hud_track_frames <= 1) return;
  float w = static_cast<float>(data->win.width), h = static_cast<float>(data->win.height);
  bool current = data->node.current_node == s;
  if (!current)
    s->translate.x = 0.9f * (static_cast<float>(c.hud_track_frame) / static_cast<float>(c.hud_track_frames) * w - 0.5f * w);
  bool pick = data->win.pick_pass != 0;
  if (pick)
    glColor4ub(s->pick_color[0], s->pick_color[1], s->pick_color[2], 255);
  else if (current)
    glColor4ub(0, 255, 0, 127);
  else
    glColor4ub(50, 101, 101, 127);
  glPushMatrix();
  glTranslatef(0.9f * s->translate.x, 20.0f - 0.5f * h, 0.0f);
  glScalef(13.0f, 13.0f, 13.0f);
  npGeometryCall(npGeometryPickId(kNPgeoWireSphere, pick), data);
  glPopMatrix();
}

// Ring line k lines above the newest one (0 the newest), terminated.
void npHudConsoleLine(const NPconsoleData& c, int k, char* text) {
  int line = ((c.line_index - k) % kNPconsoleLineMax + kNPconsoleLineMax) % kNPconsoleLineMax;
  memcpy(text, c.lines[line], kNPconsoleCharMax);
  text[kNPconsoleCharMax] = '\0';
}

// Where character cell col of a console line starts: the advance of the text before it, so the cursor
// sits between the characters in any font.
float npHudConsoleCellX(FTGLfont* font, const char* text, int col) {
  int len = static_cast<int>(strlen(text));
  int in = col < 0 ? 0 : (col < len ? col : len);
  char prefix[kNPconsoleCharMax + 1];
  memcpy(prefix, text, static_cast<size_t>(in));
  prefix[in] = '\0';
  return ftglGetFontAdvance(font, prefix) + static_cast<float>(col > len ? col - len : 0) * kNPconsoleCharStep;
}

// The text cursor of the input (cursor_row lines above the newest line, cursor_col cells in): "_" in
// the blink phase; otherwise a selected input is highlighted line by line. Both XOR with the text.
void npHudConsoleCursor(const NPconsoleData& c, FTGLfont* font, int shown, bool blink) {
  char text[kNPconsoleCharMax + 1];
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_XOR);
  glColor4ub(255, 255, 255, 255);
  if (blink) {
    if (c.cursor_row >= 0 && c.cursor_row < shown) {
      npHudConsoleLine(c, c.cursor_row, text);
      glPushMatrix();
      glTranslatef(npHudConsoleCellX(font, text, c.cursor_col), kNPconsoleLineStep * static_cast<float>(c.cursor_row), 0.0f);
      ftglRenderFont(font, "_", FTGL::RENDER_FRONT);
      glPopMatrix();
    }
    glDisable(GL_COLOR_LOGIC_OP);
    return;
  }
  if (!c.selected) {
    glDisable(GL_COLOR_LOGIC_OP);
    return;
  }
  int lines = (static_cast<int>(strnlen(c.input, kNPconsoleInputMax)) + 1) / kNPconsoleCharMax + 1;  // ">" and the input
  int rows = lines < shown ? lines : shown;
  for (int pass = 0; pass < 2; pass++) {  // XOR fill, then darken
    if (pass == 1) {
      glDisable(GL_COLOR_LOGIC_OP);
      glColor4ub(0, 0, 0, 64);
    }
    for (int r = 0; r < rows; r++) {
      npHudConsoleLine(c, r, text);
      float x0 = r == lines - 1 ? npHudConsoleCellX(font, text, 1) : 0.0f;  // the first line starts with ">"
      float x1 = ftglGetFontAdvance(font, text), y = kNPconsoleLineStep * static_cast<float>(r);
      if (x1 > x0) npGLRect(x0, y - 9.9f, x1, y + 29.7f, GL_QUADS);
    }
  }
}

}  // namespace

void npHudConsoleDraw(NPdata* data) {
  data = npData(data);
  const NPconsoleData& c = data->console;
  if ((c.hud_level == 0 && c.mode == 0) || data->win.pick_pass) return;
  int n = npHudConsoleLineCount(c.hud_level, c.mode);
  if (c.mode != 0) {  // an open console shows at least the lines of the input being typed
    int input = c.block_lines > 0 ? c.block_lines : 1;
    if (n < input) n = input < kNPconsoleLineMax ? input : kNPconsoleLineMax;
  }
  if (n <= 0) return;
  float w = static_cast<float>(data->win.width), h = static_cast<float>(data->win.height);
  float f = static_cast<float>(n) * kNPconsoleLineStep + 5.0f;
  NPnode* items[kNPhudItemMax];
  float column = npHudColumnHeight(npHudColumnItems(items, kNPhudItemMax, data));
  float x = data->win.console_pos_x - 0.5f * w, y = data->win.console_pos_y - 0.5f * h;
  if (h < (column + f) * 0.5f) x += 160.0f;  // keep clear of the item column
  glPushMatrix();
  glTranslatef(x, y, 0.0f);
  glScalef(0.405f, 0.45f, 0.45f);
  glColor4ubv(c.hud_console_back);
  npGLRect(0.0f, 0.0f, kNPconsoleWidth, f, GL_QUADS);
  glTranslatef(5.0f, 17.0f, 0.0f);
  auto* font = static_cast<FTGLfont*>(npFontHandle(0, data));
  if (font) {
    glColor4ubv(c.hud_console_text);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    for (int k = 0; k < n; k++) {
      char text[kNPconsoleCharMax + 1];
      npHudConsoleLine(c, k, text);
      if (!text[0]) continue;
      glPushMatrix();
      glTranslatef(0.0f, kNPconsoleLineStep * static_cast<float>(k), 0.0f);
      ftglRenderFont(font, text, FTGL::RENDER_FRONT);
      glPopMatrix();
    }
  }
  if (c.mode != 0 && c.visible && font) npHudConsoleCursor(c, font, n, data->win.blink);
  glPopMatrix();
}

// The HUD's frame: overlay units (window pixels at kNPhudViewScale), blending on, no lighting or depth.
static bool npHudBegin(NPdata* data) {
  const NPconsoleData& c = data->console;
  if (!c.hud_ready) npHudItemsInit(data);
  if (data->win.height <= 0) return false;
  glPushMatrix();
  float s = kNPhudViewScale / static_cast<float>(data->win.height);
  glScalef(s, s, s);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  return true;
}

void npHudDrawTags(NPdata* data) {
  data = npData(data);
  if (!npHudBegin(data)) return;
  if (data->console.hud_show_tags) npTagsDraw(data);
  else data->tags.screen_count = 0;
  glPopMatrix();
}

void npHudDrawOverlay(NPdata* data) {
  data = npData(data);
  const NPconsoleData& c = data->console;
  if (!npHudBegin(data)) return;
  npHudSelectRect(data);
  if (c.hud_level > 0) {
    if (c.hud_show_fps) npHudFps(data);
    if (c.hud_show_items && c.hud_level > 1 && c.mode != kNPconsoleMenuMode) npHudColumn(data);
    if (c.hud_show_slider) npHudSlider(data);
  }
  // An open console is drawn at every HUD level, so what is typed is never hidden.
  if ((c.hud_level > 0 && c.hud_show_console) || c.mode != 0) npHudConsoleDraw(data);
  glPopMatrix();
}

void npHudDraw(NPdata* data) {
  data = npData(data);
  npHudDrawTags(data);
  npHudDrawOverlay(data);
}
