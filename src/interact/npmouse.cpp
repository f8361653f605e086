// Mouse tools, picking and region selection. Contents: tool table; defaults; show tool; button
// events (click detection, region rectangle, picking, click creation, camera modes); motion, passive
// motion and wheel; pick; tool action; hide branches; GLUT callbacks.
#include "interact/npmouse.h"
#include <GL/freeglut.h>
#include <cstdio>
#include "console/npconsolekey.h"
#include "core/npdata.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "interact/nphudclick.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nptagrec.h"
#include "render/npframe.h"
#include "render/nphud.h"

namespace {

// ---- Tool table ----------------------------------------------------------------------------------

constexpr int kNPtoolHelpMax = 3;
// Rows are read by tool number, as kNPtools[tool]. A help list shorter than kNPtoolHelpMax is
// filled up with null pointers by the initialiser, and that is what ends the loop in npShowTool.
struct NPtoolDesc {
  const char* name;
  const char* help[kNPtoolHelpMax];  // posted in order (kind 10); null ends the list
  int left, right;                   // commands of a click on a node, 0 none
};
// Row order must follow the kNPtool constants, since nothing here ties a row to its tool except
// its position. A pair of zeros means that npToolAction handles the clicks itself or that they do
// nothing.
constexpr NPtoolDesc kNPtools[kNPtoolCount] = {
    {"None", {}, 0, 0},
    {"Select   ", {"", "L-drag to Select Region"}, 0, 0},
    {"Create",
     {"L-drag or R-drag objects (same as Combo Tool), mouse-drag background for Camera",
      "L-click creates New node, R-click to Delete"},
     0, 0},
    {"Link", {"", "L-click to Select A then Select B, R-click to Cancel (re-select A)"}, 0, 0},
    {"Combo",
     {"L-drag background for Camera Examiner XY, L+R-drag for XZ, R-drag for Fly",
      "L-click select, R-click multiple, L/R/L+R-drag to move, rotate, scale, ratio"},
     0, 0},
    {"Move", {"", "L-drag Move in XY, R-drag for XZ"}, 0, 0},
    {"Rotate", {"", "L-drag Rotate XY, R-drag for Z"}, 0, 0},
    {"Size", {"", "L-drag Scale XYZ axes or R-drag for torus Ratio"}, 0, 0},
    {"Topo", {"", "L-click next Topo type, R-click previous"}, kNPcmdTopoNext, kNPcmdTopoPrev},
    {"Geometry", {"Geometry does not effect Topology", "L-click next Geometry type, R-click previous"},
     kNPcmdGeometryNext, kNPcmdGeometryPrev},
    {"Color", {"", "L-click next Color index, R-click previous"}, kNPcmdColorNext, kNPcmdColorPrev},
    {"Texture", {""}, kNPcmdTextureNext, kNPcmdTexturePrev},
    {"Hide", {"", "'~' key to Show ALL, '4' Hide ALL at branch level > 1", "L-click Show branches, R-click Hide branches"},
     0, 0},
    {"Tag Style", {"", "L-click select, R-click hides Tag"}, 0, 0},
    {"Alpha", {"", "L-click reduces Alpha tranparency color, R-click increases opacity"}, kNPcmdAlphaDown,
     kNPcmdAlphaUp},
    {"Channel", {"", "L-click next Channel, R-click previous"}, kNPcmdChannelNext, kNPcmdChannelPrev},
    {"Freeze", {"", "L-click Freezes node, R-click un-Freezes"}, kNPcmdFreeze, kNPcmdFreeze},
    {"Set High", {"", "L-click to Set Upper Limit, R-click clears Setpoint"}, kNPcmdSetUpperLimit,
     kNPcmdUpperLimitOff},
    {"Set Low", {"", "L-click to Set Lower Limit, R-click clears Setpoint"}, kNPcmdSetLowerLimit,
     kNPcmdLowerLimitOff},
};

constexpr double kNPclickTime = 0.45;     // seconds between press and release of a click
constexpr float kNPclickSlack = 20.0f;    // squared pixels of travel that make a gesture a drag
// The HUD tool panel: a Select press inside it starts a hidden rectangle.
constexpr int kNPpanelX0 = 6, kNPpanelX1 = 149, kNPpanelY0 = 21, kNPpanelY1 = 379;

// Console mode 3 stands for tag editing; picks, HUD clicks, tool changes and the tool name all ask
// through here.
bool npEditingTag(NPdata* data) { return data->console.mode == 3; }

// Writes the rectangle bounds into the mouse pointer node.
void npRegionBounds(NPdata* data) {
  NPmouseData& m = data->mouse;
  NPnode* box = data->tool.select_box;
  if (!box) return;
  // The region corners are kept in the order they were dragged, so the larger coordinate is chosen
  // for each axis. A drag from x 300 to x 120 gives set_hi.x 300 and set_lo.x 120.
  box->set_hi.x = (float)(m.region_x0 > m.region_x1 ? m.region_x0 : m.region_x1);
  box->set_lo.x = (float)(m.region_x0 < m.region_x1 ? m.region_x0 : m.region_x1);
  box->set_hi.y = (float)(m.region_y0 > m.region_y1 ? m.region_y0 : m.region_y1);
  box->set_lo.y = (float)(m.region_y0 < m.region_y1 ? m.region_y0 : m.region_y1);
}

// Keeps region_active and the box's hide flag opposite to each other. The flag is set even when
// there is no box yet.
void npRegionShow(bool show, NPdata* data) {
  data->mouse.region_active = show;
  if (data->tool.select_box) data->tool.select_box->hide = !show;
}

}  // namespace

void npRegionEnd(NPdata* data) {
  data = npData(data);
  if (data->mouse.region_active || (data->tool.select_box && !data->tool.select_box->hide))
    npRegionShow(false, data);
}

namespace {

// Select tool press or release that is not a click.
void npRegionEvent(int state, int x, int y, NPdata* data) {
  NPmouseData& m = data->mouse;
  int h = data->win.height;
  if (state == GLUT_DOWN) {
    m.region_x0 = m.region_x1 = x;
    m.region_y0 = m.region_y1 = h - y;
    npRegionBounds(data);
    printf("%d  %d \n", x, y);
    fflush(stdout);
    bool in_panel = x >= kNPpanelX0 && x <= kNPpanelX1 && y >= kNPpanelY0 && y <= kNPpanelY1;
    npRegionShow(!in_panel, data);
    npPostMsgF(kNPmsgInfo, data, "Origin X: %4d  Y: %d", x, m.region_y0);
    return;
  }
  m.region_x1 = x;
  m.region_y1 = h - y;
  if (state == GLUT_UP) m.region_shift = data->key.shift;
  npRegionShow(true, data);
  npPostMsgF(kNPmsgInfo, data, "Region W: %4d  H: %d", m.region_x1 - m.region_x0, m.region_y1 - m.region_y0);
  npRegionBounds(data);
}

// Combo-style selection: left deselects all unless the node is selected, then selects it; right
// toggles it.
void npComboSelect(NPnode* n, bool left, NPdata* data) {
  if (left) {
    if (!n->selected) npNodeSelectNone(data);
    n->selected = 1;
  } else {
    n->selected = n->selected ? 0 : 1;
  }
}

void npLinkTool(NPnode* n, NPdata* data) {
  NPnodeData& nd = data->node;
  // A link cannot be an end of another link. An end A that was already chosen survives the
  // mistake, so the user has to pick only B again.
  if (n->type == kNPnodeLink) {
    npPostMsg("Cannot link to a link!!", kNPmsgInfo, data);
    if (nd.link_end) {
      npPostMsg("Re-pick B", kNPmsgInfo, data);
    } else {
      npPostMsg("Choose (new) link end A", kNPmsgInfo, data);
      nd.link_end = nullptr;
    }
    return;
  }
  // The tool's whole state is link_end: null means the next node becomes A, otherwise the next
  // node becomes B.
  if (!nd.link_end) {
    nd.link_end = n;
    npPostMsg("Link end A chosen, now pick B", kNPmsgInfo, data);
    return;
  }
  NPnode* a = nd.link_end;
  NPnode* link = npNodeLink(nullptr, a, n, data);
  if (link) npPostMsgF(kNPmsgInfo, data, "Created link id: %d from: %d to: %d", link->id, a->id, n->id);
  npPostMsg("Choose (new) link end A", kNPmsgInfo, data);
  // Cleared whether or not npNodeLink gave a link, so the next click starts a new pair.
  nd.link_end = nullptr;
}

void npTagTool(NPnode* n, bool left, NPdata* data) {
  NPmouseData& m = data->mouse;
  if (left) {
    // Must be worked out before tag_mode and tag_click_id change below. On a node with tag_mode 0
    // and box_mode 0, the first click turns the tag on, the second sets box_mode 1, the third 2
    // and the fourth 1 again. A click on another node starts the count over.
    bool second = m.tag_click_id == n->id && n->tag_mode != 0;
    if (n->tag_mode == 0) n->tag_mode = 1;
    if (second && n->tag) n->tag->box_mode = n->tag->box_mode == 1 ? 2 : 1;
    m.tag_click_id = n->id;
    return;
  }
  n->tag_mode = 0;
  m.tag_click_id = 0;
  if (npEditingTag(data)) npConsoleTagEditEnd(data);
  npHudToolLineUpdate(data);
}

// Creation by a click on the background with the Create tool (left release).
void npClickCreate(NPdata* data) {
  NPnodeData& nd = data->node;
  NPnode* cur = nd.current_node;
  NPnode* made = nullptr;
  // This case returns before the scene guard is taken, because dispatched commands take the lock
  // themselves.
  if (cur && cur == nd.current_glyph && cur->branch_level != 1) {
    npCommandDispatch(kNPcmdNew, data);
    return;
  }
  NPsceneGuard guard(data);
  if (cur && cur == nd.current_glyph) {
    made = npNodeNew(cur->type, cur, data);
  } else {
    // With no current glyph to build on, a pair is made: a glyph on the current grid, or on the
    // default grid when none is current, and a second glyph on the first. The first one becomes
    // the current node and is the one reported.
    NPnode* grid = nd.current_grid ? nd.current_grid : nd.grid;
    made = npNodeNew(kNPnodeGlyph, grid, data);
    if (made) npNodeNew(kNPnodeGlyph, made, data);
  }
  if (!made) return;
  npSelectNode(made, data);
  const char* what = made->type == kNPnodeGlyph ? "New glyph" : made->type == kNPnodeGrid ? "New grid" : "New node";
  npPostMsgF(kNPmsgInfo, data, "%s level: %d id: %d", what, made->branch_level, made->id);
}

// Camera modes of a press that picked nothing, and the object-drag modes of one that did.
void npMouseModes(int button, int state, NPdata* data) {
  NPmouseData& m = data->mouse;
  NPnodeData& nd = data->node;
  if (state == GLUT_DOWN) {
    if (m.picked_id) {
      if (button == GLUT_LEFT_BUTTON) m.cam_mode = m.right_down ? kNPcamDragRight : kNPcamDragLeft;
      else if (button == GLUT_RIGHT_BUTTON) m.cam_mode = kNPcamDragRight;
      return;
    }
    if (button != GLUT_LEFT_BUTTON && button != GLUT_RIGHT_BUTTON) return;
    if (m.left_down && m.right_down) {
      m.cam_mode = kNPcamZoom;
      // A framed view (Home) keeps its centre; otherwise the zoom closes in on the current node.
      if (!data->win.cam.orbit_fixed || !nd.current_cam || nd.current_cam->proximity.x == 0.0f) npSetCamTarget(data);
    } else if (m.left_down) {
      m.cam_mode = kNPcamXY;
    } else if (m.cam_mode <= kNPcamFly) {
      m.cam_mode = kNPcamFly;
      if (nd.current_cam) nd.current_cam->proximity.x = 0.0f;
    }
    if (m.cam_mode <= kNPcamZoom && nd.current_cam) npSelectNode(nd.current_cam, data);
    return;
  }
  if (m.left_down || m.right_down) return;
  int was = m.cam_mode;
  m.cam_mode = kNPcamNone;
  if (m.pick_mode == 1 || was == kNPcamLook || was == kNPcamFly) return;
  NPnode* back = (m.pick_mode == 2 || !nd.current_glyph) ? nd.current_grid : nd.current_glyph;
  if (!back) return;
  // Handing the current node back after a camera drag or a background click is no navigation: a
  // framed view's orbit centre stays where Home put it.
  NPcameraState& cs = data->win.cam;
  bool fixed = cs.orbit_fixed;
  NPfloatXYZ target = cs.orbit_target;
  npSelectNode(back, data);
  if (fixed) {
    cs.orbit_fixed = true;
    cs.orbit_target = target;
  }
}

}  // namespace

// ---- Defaults ----------------------------------------------------------------------------------------

void npInitMouse(NPdata* data) {
  data = npData(data);
  NPtoolData& t = data->tool;
  npNodeDefaults(&t.select_box_node);
  // The box is a member of the tool data, so it needs no freeing, and the pointer is valid only as
  // long as the context stays where it is.
  t.select_box = &t.select_box_node;
  t.select_box->hide = true;
  npMouseDefaults(data);
}

void npMouseDefaults(NPdata* data) {
  data = npData(data);
  NPtoolData& t = data->tool;
  t.rate_mode = 0;
  t.rate_step = 0.05f;
  t.rate_step_shift = 0.5f;
  t.axis = {true, true, true};
  t.hide_level = 0;
  t.hide_level_saved = 2;
  NPmouseData& m = data->mouse;
  // npMouseSmooth averages the whole ring, so stale entries would keep showing up in the smoothed
  // motion until they were overwritten.
  for (int i = 0; i < kNPmouseRingMax; i++) m.ring_x[i] = m.ring_y[i] = 0.0f;
  m.ring_index = 0;
  m.delta = m.average = {0.0f, 0.0f, 0.0f};
}

// ---- Show tool -----------------------------------------------------------------------------------------

const char* npToolName(int tool, NPdata* data) {
  data = npData(data);
  if (tool < 0 || tool >= kNPtoolCount) return "Other";
  if (tool == kNPtoolTag && data && npEditingTag(data)) return "Tag Edit";
  return kNPtools[tool].name;
}

// Null serves both for a bad index and for the end of a short list, so a caller can raise line
// until it gets null.
const char* npToolHelp(int tool, int line) {
  if (tool < 0 || tool >= kNPtoolCount || line < 0 || line >= kNPtoolHelpMax) return nullptr;
  return kNPtools[tool].help[line];
}

int npToolClickCommand(int tool, bool left) {
  if (tool < 0 || tool >= kNPtoolCount) return 0;
  return left ? kNPtools[tool].left : kNPtools[tool].right;
}

void npShowTool(NPdata* data) {
  data = npData(data);
  int tool = data->mouse.tool;
  // Ending the edit comes first, so that the name posted below and the indicator line already show
  // the new state.
  if (npEditingTag(data) && tool != kNPtoolTag) npConsoleTagEditEnd(data);
  if (tool == kNPtoolSelect) data->win.highlight = true;
  if (tool >= 0 && tool < kNPtoolCount) {
    bool tag_edit = tool == kNPtoolTag && npEditingTag(data);
    for (int i = 0; i < kNPtoolHelpMax && kNPtools[tool].help[i]; i++) {
      if (tag_edit && i > 0) break;  // the hint belongs to Tag Style only
      npPostMsg(kNPtools[tool].help[i], kNPmsgTool, data);
    }
  }
  npPostMsgF(kNPmsgInfo, data, "tool: %s", npToolName(tool, data));
  npHudToolLineUpdate(data);
}

// ---- Button events ----------------------------------------------------------------------------------

void npMouseButtonEvent(int button, int state, int x, int y, double now, NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPmouseData& m = data->mouse;
  m.x = x;
  m.y = y;
  m.button = button;
  m.button_state = state;
  m.average = {0.0f, 0.0f, 0.0f};
  data->win.cam.fly_speed = 0.0f;

  bool press = state == GLUT_DOWN;
  if (press) m.hud_press = false;  // until this press's pick finds a HUD item
  if (button == GLUT_LEFT_BUTTON || button == GLUT_RIGHT_BUTTON) {
    uint8_t& down = button == GLUT_LEFT_BUTTON ? m.left_down : m.right_down;
    double& t = button == GLUT_LEFT_BUTTON ? m.left_time : m.right_time;
    if (press) {
      down = 1;
      t = now;
      m.click = false;
      m.drag = false;
      m.drag_distance = 0.0f;
    } else {
      down = 0;
      m.click = now - t < kNPclickTime && !m.drag;
    }
  }

  bool pick = press && (button == GLUT_LEFT_BUTTON ? !m.right_down : button == GLUT_RIGHT_BUTTON && !m.left_down);
  if (m.tool == kNPtoolSelect && (button == GLUT_LEFT_BUTTON || button == GLUT_RIGHT_BUTTON)) {
    if (!m.click) {
      npRegionEvent(state, x, y, data);
      return;
    }
    npRegionShow(false, data);
    pick = true;  // a click with the Select tool picks on its release
  }

  // With the stereo display the pick happens in its next frame, from the stereo back buffers: a
  // press's camera and drag modes wait for that pick (npPickStereoEnd), never an earlier frame's id.
  bool deferred = false;
  if (pick) {
    int wy = data->win.height - y;
    if (data->stereo.active && !npPickLinkCancel(data)) {
      m.stereo_pick_x = x;
      m.stereo_pick_y = wy;
      m.stereo_pick_button = button;
      m.stereo_pick_press = press;
      data->win.pick_pass = 1;
      deferred = press;
    } else if (!data->stereo.active) {
      npPick(x, wy, data);
      npPickDone(data);
    }
  }

  if (m.click && m.create_request && !press) {
    m.click = false;
    m.create_request = false;
    if (button == GLUT_LEFT_BUTTON) npClickCreate(data);
    else if (button == GLUT_RIGHT_BUTTON) npCommandDispatch(kNPcmdDelete, data);
  }

  if ((button == GLUT_LEFT_BUTTON || button == GLUT_RIGHT_BUTTON) && !deferred) {
    // A press on a HUD item, and its release, change no node: the press only sets the drag mode,
    // the release hands back the current node it never took. Either counts as a change of the
    // scene only when what the scene draw reads moved after all.
    bool hud = m.hud_press;
    if (!press) m.hud_press = false;
    NPsceneInputs before = npSceneInputs(data);
    NPsceneGuard guard(data, !hud);
    npMouseModes(button, state, data);
    if (hud && npSceneInputs(data) != before) npSceneTouch(data);
  }
}

// ---- Motion and wheel ---------------------------------------------------------------------------------

void npMouseMotionEvent(int x, int y, NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPmouseData& m = data->mouse;
  float dx = (float)(x - m.x), dy = (float)(y - m.y);
  // Motion adds up here because several events may arrive in one frame; npMouseSmooth takes the
  // sum and resets it.
  m.delta.x += dx;
  m.delta.y += dy;
  m.x = x;
  m.y = y;
  // This sums the squares of the separate steps, not the straight distance from the press. One
  // step of 4 by 2 pixels gives 20 and is still a click, and one more pixel gives 21 and makes it
  // a drag. Slow travel in single pixels needs 21 steps.
  m.drag_distance += dx * dx + dy * dy;
  if (m.drag_distance > kNPclickSlack) {
    m.click = false;
    // A Create press that turns into a drag must not create or delete a node on its release.
    m.create_request = false;
    m.drag = true;
    m.drag_distance = 0.0f;
  }
  if (m.tool == kNPtoolSelect && (m.left_down || m.right_down)) {
    m.region_x1 = x;
    m.region_y1 = data->win.height - y;
    npRegionBounds(data);
  }
}

void npMouseWheelEvent(int direction, NPdata* data) {
  data = npData(data);
  if (!data) return;
  // In camera pick mode or during an XY camera drag the wheel drives the camera. Otherwise it
  // steps through the tools, without the guard, since the commands lock for themselves. Direction
  // 0 then does nothing.
  if (data->mouse.pick_mode == 1 || data->mouse.cam_mode == kNPcamXY) {
    NPsceneGuard guard(data);
    npCameraWheel(direction, data);
    return;
  }
  if (direction < 0) npCommandDispatch(kNPcmdToolNext, data);
  else if (direction > 0) npCommandDispatch(kNPcmdToolPrev, data);
}

// ---- Pick ----------------------------------------------------------------------------------------------

int npPickColorId(unsigned char r, unsigned char g, unsigned char b) {
  // Red is the high byte and blue the low one, so the colour 1, 2, 3 is id 65536 + 512 + 3 =
  // 66051.
  int id = r * 65536 + g * 256 + b;
  return id >= kNPnodeMax ? 0 : id;
}

void npPick(int x, int y, NPdata* data) {
  data = npData(data);
  if (npPickLinkCancel(data)) return;
  int id;
  {
    NPsceneGuard guard(data, false);  // the pick draws into the back buffer and reads it: no change
    id = npPickRender(x, y, data);
  }
  npPickId(id, data);
}

int npPickStereo(NPdata* data) {
  data = npData(data);
  constexpr int kBlock = 20;
  // Zero-filled, so that a read that fails and writes nothing looks like black, meaning no pick.
  unsigned char px[kBlock * kBlock * 4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(data->mouse.stereo_pick_x, data->mouse.stereo_pick_y, kBlock, kBlock, GL_RGBA, GL_UNSIGNED_BYTE, px);
  for (int i = 0; i < kBlock * kBlock; i++) {
    const unsigned char* p = px + i * 4;
    // Alpha is ignored, so an opaque black background counts as empty. The rows run upwards from
    // the stored position, and the first coloured pixel ends the search, even if its colour
    // decodes to 0.
    if (p[0] || p[1] || p[2]) return npPickColorId(p[0], p[1], p[2]);
  }
  return 0;
}

int npPickStereoEnd(int id, NPdata* data) {
  data = npData(data);
  NPmouseData& m = data->mouse;
  npPickId(id, data);
  // Read before npPickDone, which sets picked_id to 0 in camera pick mode.
  int found = m.picked_id;
  npPickDone(data);
  bool press = m.stereo_pick_press;
  m.stereo_pick_press = false;
  int button = m.stereo_pick_button;
  // The button of the stored pick is tested, not that of the latest event, since other buttons may
  // have changed in between.
  bool still_down = button == GLUT_LEFT_BUTTON ? m.left_down : button == GLUT_RIGHT_BUTTON && m.right_down;
  // A press released before its pick was made has had its release already: no mode to enter.
  if (press && still_down) {
    NPsceneGuard guard(data);
    npMouseModes(button, GLUT_DOWN, data);
  }
  return found;
}

bool npPickLinkCancel(NPdata* data) {
  data = npData(data);
  NPmouseData& m = data->mouse;
  // A Link pick with the right button down can only be a cancel: a left press does not pick while
  // the right button is held.
  if (m.tool != kNPtoolLink || !m.right_down) return false;
  data->node.link_end = nullptr;
  m.picked_id = 0;
  npPostMsg("Cancelled, re-select link end A", kNPmsgInfo, data);
  return true;
}

void npPickDone(NPdata* data) {
  data = npData(data);
  NPmouseData& m = data->mouse;
  if (m.picked_id) {
    // A HUD item is never made current, so the target is the current node's again: only the
    // camera may glide, which the kept image sees by its view.
    NPsceneGuard guard(data, !m.hud_press);
    npSetCamTarget(data);
  }
  if (m.pick_mode == 1) m.picked_id = 0;
}

void npPickId(int id, NPdata* data) {
  data = npData(data);
  NPmouseData& m = data->mouse;
  NPnodeData& nd = data->node;
  if (id < 0 || id >= kNPnodeMax) id = 0;
  m.picked_id = id;
  if (id) {
    NPnode* n;
    {
      NPsceneGuard guard(data, false);
      n = npNodeById(id, data);
      m.hud_press = n && n->type == kNPnodeHUD;
      if (n) {
        if (npEditingTag(data)) npConsoleTagCommit(data);
        if (n->type != kNPnodeHUD) {
          npSceneTouch(data);  // a node of the scene becomes current and selected
          bool was_current = n == nd.current_node;
          npSelectNode(n, data);
          if (!was_current && !npEditingTag(data)) npNodePost(n, data);
        }
      }
    }
    // The tool action runs outside the lock: the commands it dispatches take it themselves, and
    // file commands (HUD items) must not wait for a loader while holding it. Nodes are deleted
    // only on this thread, so n stays valid.
    if (n) {
      npToolAction(n, data);
      if (npEditingTag(data)) npConsolePrompt(&data->console, data);
    } else {
      m.picked_id = 0;
    }
  }
  if (!m.picked_id && m.tool == kNPtoolCreate && !m.right_down && m.pick_mode != 1) m.create_request = true;
  data->win.pick_pass = 0;
}

// ---- Tool action ------------------------------------------------------------------------------------------

void npToolAction(NPnode* n, NPdata* data) {
  data = npData(data);
  if (!n) return;
  NPmouseData& m = data->mouse;
  if (n->type == kNPnodeHUD) {
    // A HUD item changes what the overlay shows; the commands it dispatches count for themselves,
    // and a tool, mode or current node it set directly counts here.
    NPsceneInputs before = npSceneInputs(data);
    if (m.tool == kNPtoolTag && npEditingTag(data)) npConsoleTagEditEnd(data);
    npHudItemClick(n, m.button, data);
    if (npSceneInputs(data) != before) npSceneTouch(data);
    return;
  }
  if (m.pick_mode == 1) return;
  bool left = m.button == GLUT_LEFT_BUTTON;
  bool dispatches = m.tool >= kNPtoolTopo && m.tool != kNPtoolHide && m.tool != kNPtoolTag;
  if (dispatches) {
    int cmd = m.tool < kNPtoolCount ? (left ? kNPtools[m.tool].left : kNPtools[m.tool].right) : 0;
    if (cmd) npCommandDispatch(cmd, data);
    return;
  }
  NPsceneGuard guard(data);
  switch (m.tool) {
    case kNPtoolSelect:
    case kNPtoolCombo:
    case kNPtoolMove:
    case kNPtoolRotate:
    case kNPtoolSize: npComboSelect(n, left, data); break;
    case kNPtoolCreate:
      if (!n->selected) npNodeSelectNone(data);
      m.create_request = true;
      break;
    case kNPtoolLink:
      if (left) npLinkTool(n, data);
      break;
    case kNPtoolHide:
      npHideBranches(!left, n, data);
      npPostMsg(left ? "Show Branches" : "Hide Branches", kNPmsgInfo, data);
      break;
    case kNPtoolTag: npTagTool(n, left, data); break;
    default: break;  // None
  }
}

// ---- Hide branches ---------------------------------------------------------------------------------------

void npHideBranches(bool hide, NPnode* n, NPdata* data) {
  data = npData(data);
  if (!n) return;
  // Must be found before the walk below overwrites the children's flags.
  bool all_hidden = true;
  for (int i = 0; i < n->child_count; i++)
    if (n->child[i] && !n->child[i]->hide) all_hidden = false;
  // Every descendant takes the flag; explicit stack, so any depth is fine. Links have no children.
  int cap = 64, top = 0;
  NPnode** stack = static_cast<NPnode**>(npMalloc(sizeof(NPnode*) * cap, 4490));
  if (!stack) return;
  auto push = [&](NPnode* k) {
    if (top == cap) {
      // The result goes into a separate pointer, so that when growing fails the old block can
      // still be used and freed. The stack grows from 64 to 128 entries and doubles again from
      // there.
      NPnode** grown = static_cast<NPnode**>(npRealloc(stack, sizeof(NPnode*) * cap * 2, 4491));
      if (!grown) return false;
      stack = grown;
      cap *= 2;
    }
    stack[top++] = k;
    return true;
  };
  for (int i = 0; i < n->child_count; i++)
    if (n->child[i]) push(n->child[i]);
  while (top > 0) {
    NPnode* k = stack[--top];
    k->hide = hide;
    if (k->type == kNPnodeLink) continue;
    for (int i = 0; i < k->child_count; i++)
      if (k->child[i] && !push(k->child[i])) break;
  }
  free(stack);
  // Hiding takes two steps. With a visible child, the first call hides the branches and leaves the
  // node shown; the second finds them all hidden and hides the node too. A node without children
  // is hidden at once, and showing always shows the node.
  n->hide = hide && all_hidden;
}

// ---- GLUT callbacks --------------------------------------------------------------------------------------

void npMouseEvent(int button, int state, int x, int y) {
  npMouseButtonEvent(button, state, x, y, npGetTime(), gData);
}

void npMouseMotion(int x, int y) { npMouseMotionEvent(x, y, gData); }

// Writes only the passive position. Motion without a button therefore adds nothing to delta and
// cannot move the camera or a node.
void npMousePosition(int x, int y) {
  NPdata* data = gData;
  if (!data) return;
  data->mouse.passive_x = x;
  data->mouse.passive_y = y;
  data->win.cursor_update = 1;
}

// The wheel number and the pointer position are ignored; only the direction counts.
void npMouseWheel(int, int direction, int, int) { npMouseWheelEvent(direction, gData); }

void npMouseNodeDeleted(const NPnode* node, NPdata* data) {
  data = npData(data);
  if (!data || !node || node->id <= 0) return;
  NPmouseData& m = data->mouse;
  if (m.picked_id == node->id) m.picked_id = 0;
  if (m.tag_click_id == node->id) m.tag_click_id = 0;
}
