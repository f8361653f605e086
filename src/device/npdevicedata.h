// Input device and stereo display sub-records of the context: the sixteen device records, the 3D
// mouse record, the stereo display's state record with its runtime binding, and the functions the
// stereo path calls in the input layer above it. Plain data only.
#pragma once
#include <cstdint>
#include "core/npconst.h"
#include "types/npmat.h"
#include "types/npvec.h"

struct NPdata;

struct NPdevice {
  int type;
  bool active;
  NPfloatXYZ translate, rotate;
  int buttons;
};

// The 3D mouse: zero at start-up, changed by its button callback and the HUD's 3D-mouse item.
struct NPdof {
  int32_t mode;      // 0 none yet, 1 camera, 2 grid (shown only), 3 edit
  int32_t nav_mode;  // camera sub-mode: 0 none yet, 2 orbit, 5 fly
  int32_t tool;      // edit tool: 0 none yet, 1 Combo, 2 Move, 3 Rotate, 4 Size, 5 Color
};

struct NPdeviceData {
  NPdevice device[kNPdeviceMax];
  int count;
  NPdof dof;
};

// One slot of a runtime call's argument block: the arguments follow one another, one slot each,
// outputs as addresses the runtime writes to. A slot is as wide as an address, so that handles and
// addresses fit on a 64-bit build (32 bits on a 32-bit build).
union NPzsArg {
  int32_t i;
  float f;
  void* p;
};

// The runtime's one entry point: (interface version, function number, argument block) -> runtime
// code, 0 for success.
using NPzsEntry = int32_t (*)(int32_t version, int32_t function, NPzsArg* block);

// The stylus pose as the runtime writes it: a time stamp, then the pose matrix (column-major).
struct NPzsPose {
  double time;
  float matrix[16];
};

// Stereo display state, allocated by the stereo start-up and freed at shutdown. The first field
// receives the runtime's context handle.
struct NPzSpace {
  void* context;              // runtime context handle
  void* display;              // display handle
  void* stereo_buffer;        // stereo buffer handle
  void* viewport;             // viewport handle
  void* frustum;              // the viewport's frustum handle
  void* stylus;               // stylus target handle
  NPmat4 camera_view;         // the camera's model-view matrix of this frame
  NPmat4 camera_view_inv;     // its inverse
  NPmat4 stylus_world;        // stylus pose in world coordinates: camera_view_inv * pose
  int display_x, display_y;   // the display's position
  NPzsPose pose;              // stylus pose of this frame, converted into camera space
  bool button[3];             // stylus button states of the last frame (0 left, 1 right, 2 mode)
  int beam_x[2], beam_y[2];   // window position of each eye's beam end (whole pixels, y from the bottom)
  float beam_depth[2];        // and its window depth
  bool beam_drawn;            // a right-eye beam end has been stored
  NPfloatXYZ beam_world;      // the beam end in world coordinates (last eye drawn)
};

// What the stereo path calls in the input layer above it. Start-up sets them; a null entry is skipped.
struct NPstereoHooks {
  int (*pick_read)(NPdata* data);          // id under the stereo pick position in the read buffer, 0 none
  int (*pick_end)(int id, NPdata* data);   // acts on the stereo pick as a mouse press does; the id found
  void (*mouse_button)(int button, int state, int x, int y, double now, NPdata* data);
  void (*mouse_motion)(int x, int y, NPdata* data);
  void (*grid_mode)(NPdata* data);         // the grid pick-mode command
  void (*show_tool)(NPdata* data);         // the tool announcement
};

struct NPstereoData {
  NPzSpace* zs;               // null unless the stereo display has been started
  bool active;                // stereo renders instead of the mono path
  void* library;              // the runtime library, while bound
  NPzsEntry entry;            // its entry point
  NPstereoHooks hooks;
};
