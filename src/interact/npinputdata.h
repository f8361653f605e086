// Keyboard and mouse sub-records of the context: modifier states, key map banks, mouse tool and
// camera modes, drag and region-selection state.
#pragma once
#include "types/npvec.h"

struct NPnode;

struct NPkeyData {
  bool shift, ctrl, alt, command;   // modifier states
  int layout;                       // key layout, 0 at start
  int map_down[4][256];             // key-down command banks (plain, shift, ctrl/alt, extra)
  int map_up[4][256];               // key-up command banks
};

struct NPmouseData {
  int cam_mode;                     // 0 at start
  int pick_mode;                    // 3 at start
  int tool;                         // 4 at start
  int x, y;                         // last position
  int button_state;
  bool drag;
  NPfloatXYZ delta, average;        // motion and smoothed motion
  bool region_active;
  int region_x0, region_y0, region_x1, region_y1;
};

// Carries the region-selection box, a node record kept outside the node tree.
struct NPtoolData {
  NPnode* select_box;
};
