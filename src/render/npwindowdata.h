// Window and frame sub-record of the context: window settings, frame-loop state, GL settings, the
// camera-motion state and the per-frame drawing state (link queues, matrices, traversal stack).
// Plain data only; the render files own every field here.
#pragma once
#include "types/npmat.h"
#include "types/npvec.h"

struct NPconsoleData;
struct NPdata;
struct NPnode;

// One level of the scene traversal: the node, the next child to visit and the stride.
struct NPdrawFrame {
  NPnode* node;
  int next_child;          // index of the next child to visit
  int stride;              // child stride (subsampling)
  int topo;                // the node's topology, read once when the frame is entered
  NPmat4 model;            // world-from-node matrix after placement and surface offset
};

// Camera motion state shared by the camera step, the mouse and the orbit.
struct NPcameraState {
  float fly_speed;           // world units per frame in Fly mode; the mouse resets it on every button event
  NPfloatXYZ orbit_target;   // world point an orbiting camera circles
  bool orbit_smooth;         // set by the first orbit target; the orbit then glides
  float stereo_view_scale;   // scale.x * 0.4 / proximity.x of the current camera; 1.0 at start
};

// What the frame loop calls in the input and console layers above it. Start-up sets them; a null
// entry is skipped (tests that run frame steps without those layers).
struct NPframeHooks {
  void (*register_input)(NPdata* data);                      // keyboard and mouse callbacks
  void (*command_line)(int argc, char** argv, NPdata* data);  // deferred command-line flags
  void (*mouse_smooth)(NPdata* data);                        // per-frame mouse smoothing
  void (*console_frame)(NPconsoleData* console, NPdata* data);  // input into the ring while a console is open
  const char* (*tool_name)(int tool, NPdata* data);          // tool name for the HUD tool line
};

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
  int frame_count;                  // frames since start (display calls)
  bool quit_requested;              // set by a signal; the frame loop leaves the main loop
  NPframeHooks hooks;

  // Frame loop.
  int reshape_count;                // reshape calls so far; "Resize" is posted from the fourth on
  bool blink;                       // console cursor blink phase (half-second)
  float console_pos_x, console_pos_y;        // console text position, default (5, 5)
  float console_origin_x, console_origin_y;  // console origin re-centred at every reshape

  // Camera.
  NPcameraState cam;

  // Geometry display lists.
  unsigned int geometry_base;       // first list name of the 4096-list block; 0 = not built
  int geometry_count;               // callable geometries: 22 built in, models above
  float line_width_set;             // GL line width last set by the scene drawing

  // Scene drawing.
  bool highlight;                   // draw selection and current-node highlights (default on)
  int subsample_level;              // branch level thinned by subsample (default 1)
  NPnode** link_queue_a;            // links met once this frame (kNPnodeMax entries)
  NPnode** link_queue_b;            // links met twice this frame: both ends drawn
  int link_count_a, link_count_b;
  NPmat4 view;                      // camera look-at of this frame
  NPmat4 view_inverse;
  NPmat4 projection;                // read back once per frame for the point projection
  int viewport[4];
  NPdrawFrame* draw_stack;          // explicit traversal stack, so deep trees cannot overflow the C stack
  int draw_stack_capacity;
  bool depth_error_posted;          // a too-deep branch is reported once per run
};
