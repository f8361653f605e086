// HUD item clicks.
#include "interact/nphudclick.h"
#include <cstdio>
#include "core/npdata.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "interact/npmouse.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "render/nphud.h"

namespace {
// Turns a click on a HUD node into a state change or a command, chosen by the node's hud_item. The
// tool buttons form one id range handled ahead of the switch, which takes the remaining items.
// Some cases write the mouse, console or device state directly, while others go through
// npCommandDispatch and may then read the state it left.
constexpr int kNPerrHudItem = 6649;
}  // namespace

void npHudItemClick(NPnode* item, int button, NPdata* data) {
  data = npData(data);
  if (!item) return;
  NPconsoleData& c = data->console;
  NPmouseData& m = data->mouse;
  bool right = button == 2;
  int id = item->hud_item;
  if (id >= kNPhudToolFirst && id <= kNPhudToolLast) {
    // The first button in the range gives tool 1 and the sixth gives 6, Rotate, so the buttons
    // must keep the order of the tool values.
    m.tool = id - (kNPhudToolFirst - 1);
    if (m.pick_mode == 1) npCommandDispatch(kNPcmdGlyphMode, data);
    npShowTool(data);
    return;
  }
  switch (id) {
    case kNPhudSlider:
      npPostMsg("Time Scrub", kNPmsgInfo, data);
      npSelectNode(item, data);
      break;
    case kNPhudHeading:
      c.hud_heading_flag = !c.hud_heading_flag;
      c.hud_local_coords = c.hud_heading_flag;
      npPostMsg(c.hud_heading_flag ? "Display Heading" : "Display Compass", kNPmsgInfo, data);
      break;
    case kNPhudTilt: {
      // The message follows the old value: a flag that was set is cleared and posts "Display
      // Tilt".
      bool was = c.hud_roll_flag;
      c.hud_roll_flag = !was;
      npPostMsg(was ? "Display Tilt" : "Display Ratio", kNPmsgInfo, data);
      break;
    }
    case kNPhudX: data->tool.axis.x = !data->tool.axis.x; npHudAxesPost(data); break;
    case kNPhudY: data->tool.axis.y = !data->tool.axis.y; npHudAxesPost(data); break;
    case kNPhudZ: data->tool.axis.z = !data->tool.axis.z; npHudAxesPost(data); break;
    case kNPhudStylus:
      // Cycles 1 to 4 and back to 1, never reaching 0.
      m.pick_mode = m.pick_mode + 1 >= 5 ? 1 : m.pick_mode + 1;
      npShowTool(data);
      break;
    case kNPhudDof: {
      NPdof& dof = data->devices.dof;
      // A left click swaps mode between 1 and 3. A right click depends on that mode: in 1 it swaps
      // nav_mode between 5 and 2, otherwise it steps tool through 1 to 5.
      if (!right) {
        dof.mode = dof.mode == 1 ? 3 : 1;
      } else if (dof.mode == 1) {
        dof.nav_mode = dof.nav_mode == 5 ? 2 : 5;
      } else {
        dof.tool = dof.tool + 1 >= 6 ? 1 : dof.tool + 1;
      }
      break;
    }
    case kNPhudMode: {
      const char* name;
      // Successive clicks go from camera to grid, glyph, Tag and back to camera.
      if (m.pick_mode == 1) {
        npCommandDispatch(kNPcmdGridMode, data);
      } else if (m.pick_mode == 2) {
        npCommandDispatch(kNPcmdGlyphMode, data);
      } else if (m.tool != kNPtoolTag) {
        npCommandDispatch(kNPcmdTagEdit, data);
      } else {
        npCommandDispatch(kNPcmdCameraMode, data);
      }
      // Read again after the dispatch, which may have changed mode and tool. Glyph mode with a
      // tool other than Tag leaves the name empty.
      if (m.pick_mode == 1) name = "Camera";
      else if (m.pick_mode == 2) name = "Grid";
      else if (m.tool == kNPtoolTag) name = "Tag";
      else name = "";
      char text[32];
      snprintf(text, sizeof text, "mode: %s", name);
      npPostMsg(text, kNPmsgInfo, data);
      npHudLabel(item, text, data);
      break;
    }
    case kNPhudTool:
      if (m.pick_mode != 1) npCommandDispatch(kNPcmdGlyphMode, data);
      // Tool 0 is skipped both ways: right from 1 goes to 18, left from 18 goes to 1.
      if (right)
        m.tool = m.tool - 1 <= 0 ? kNPtoolCount - 1 : m.tool - 1;
      else
        m.tool = m.tool + 1 >= kNPtoolCount ? 1 : m.tool + 1;
      if (m.pick_mode == 1) npCommandDispatch(kNPcmdGlyphMode, data);
      npShowTool(data);
      break;
    case kNPhudTag: npCommandDispatch(kNPcmdTagEdit, data); break;
    case kNPhudSave: {
      npPostMsg("Save Selected Items", kNPmsgInfo, data);
      // Alt and hud_saving are forced on only around the dispatch. The real Alt state is put back
      // afterwards, or later commands would act as if Alt were held.
      bool alt = data->key.alt;
      data->key.alt = true;
      c.hud_saving = true;
      npCommandDispatch(kNPcmdSaveScene, data);
      c.hud_saving = false;
      data->key.alt = alt;
      break;
    }
    default: npPostErr(kNPerrHudItem, "unknown HUD item"); break;
  }
}
