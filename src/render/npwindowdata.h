// Window and frame sub-record of the context: window settings, frame-loop state and GL settings.
#pragma once
#include "types/npvec.h"

struct NPnode;

struct NPwindowData {
  int id;                           // GLUT window id
  char title[128];
  int width, height;                // current size from the last reshape
  int window_size_x, window_size_y; // windowed size (window_size_xy)
  int position_x, position_y;       // position_xy
  int windowed_x, windowed_y;       // windowed position remembered for full screen
  int fullscreen;
  bool stereo;
  int alpha_mode;
  int subsample;
  int screenshot;                   // 0 none, 1 snapshot, 2 high resolution
  int pick_pass;                    // non-zero while rendering for picking
  int shade_model;                  // 1 smooth
  int normalize;                    // 0 off, 1 on next frame, 2 on
  int cursor_update;
  bool spaceball_announced;
  int frame_count;                  // frames since start
  bool quit_requested;              // set by a signal; the frame loop leaves the main loop
};
