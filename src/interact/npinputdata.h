// Keyboard, mouse and command sub-records of the context: modifier states, the key command tables,
// mouse tool and camera modes, click, drag and smoothing state, and the command state (rate mode,
// axis flags, hide level) that the dispatcher keeps for the run, and the tool and camera-mode values.
// Plain data only.
#pragma once
#include "node/npnode.h"
#include "types/npvec.h"

constexpr int kNPkeyTableCount = 8;     // command tables; table 1 key presses, table 3 releases
constexpr int kNPkeyTablePress = 1;
constexpr int kNPkeyTableRelease = 3;
constexpr int kNPmouseRingMax = 10;     // frames averaged by the mouse smoothing

// Mouse tools (NPmouseData.tool).
constexpr int kNPtoolCount = 19;
enum {
  kNPtoolNone = 0, kNPtoolSelect = 1, kNPtoolCreate = 2, kNPtoolLink = 3, kNPtoolCombo = 4,
  kNPtoolMove = 5, kNPtoolRotate = 6, kNPtoolSize = 7, kNPtoolTopo = 8, kNPtoolGeometry = 9,
  kNPtoolColor = 10, kNPtoolTexture = 11, kNPtoolHide = 12, kNPtoolTag = 13, kNPtoolAlpha = 14,
  kNPtoolChannel = 15, kNPtoolFreeze = 16, kNPtoolSetHigh = 17, kNPtoolSetLow = 18
};
// Camera modes (NPmouseData.cam_mode): the camera's mouse modes, then the object drags set by a
// press on a picked node.
enum { kNPcamNone = 0, kNPcamLook = 1, kNPcamFly = 2, kNPcamXY = 3, kNPcamZoom = 4 };
enum { kNPcamDragLeft = 5, kNPcamDragRight = 6 };

struct NPkeyData {
  bool shift, ctrl, alt, command;   // modifier states, as last reported by GLUT
  int layout;                       // key layout setting, 0 at start; the key codes do not depend on it
  int map_down[4][256];             // unused layout banks, kept zero
  int map_up[4][256];
  int table[kNPkeyTableCount][256]; // key code -> command constant, 0 none
  int held_release[256];            // key code -> the stop its press owes to its release, 0 none
  uint8_t held_mods[256];           // the modifiers at that press: bit 0 Shift, bit 1 Alt
};

struct NPmouseData {
  int cam_mode;                     // 0 at start; 5 object drag (left), 6 object drag (right or both)
  int pick_mode;                    // 1 camera, 2 grid, 3 glyph (3 at start)
  int tool;                         // mouse tool 0..18 (4, Combo, at start)
  int x, y;                         // position of the last button or drag event
  int button_state;                 // last GLUT button state (0 down, 1 up)
  bool drag;                        // the gesture travelled more than the click slack since the press
  NPfloatXYZ delta, average;        // raw motion since the last frame, smoothed motion
  bool region_active;               // the region rectangle is shown
  bool region_shift;                // Shift as it was when the rectangle was let go: it deselects
  int region_x0, region_y0, region_x1, region_y1;   // rectangle origin and far corner, y from the bottom

  int passive_x, passive_y;         // last motion without buttons
  uint8_t left_down, right_down;    // button states
  bool click;                       // the last release was a click (short, no travel)
  double left_time, right_time;     // press times, seconds
  float drag_distance;              // squared motion steps since the last press or restart
  bool create_request;              // background click with the Create tool
  int picked_id;                    // node id of the last pick, 0 none
  bool hud_press;                   // the button held down was pressed on a HUD item
  float ring_x[kNPmouseRingMax];    // last ten per-frame raw motions
  float ring_y[kNPmouseRingMax];
  int ring_index;
  int stereo_pick_x, stereo_pick_y; // pick position handed to the stereo path
  int stereo_pick_button;           // button of the press waiting for the stereo path's pick
  bool stereo_pick_press;           // a press waits for it: its camera and drag modes follow the pick
  int tag_click_id;                 // node last clicked with the Tag tool (second click steps the box)
  int button;                       // button of the last button event (0 left, 2 right)
};

// Command and tool state kept for the run.
struct NPtoolData {
  NPnode* select_box;               // mouse pointer node: set_hi/set_lo x,y hold the rectangle bounds
  NPnode select_box_node;           // its record, kept outside the node tree
  int rate_mode;                    // 0 keydown, 1 increment
  float rate_step;                  // 0.05
  float rate_step_shift;            // 0.5
  NPboolXYZ axis;                   // axis flags, all on at start
  int hide_level;                   // 0 none
  int hide_level_saved;             // remembered hide level, 2 at start
  bool select_all;                  // select-all toggle
  int step_counter;                 // sibling step growth with Shift
  bool display_flag;                // toggled by 4318, read by nothing
};
