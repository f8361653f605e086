// Window and frame sub-record of the context: window settings, frame-loop state, GL settings, the
// camera-motion state and the per-frame drawing state (link queues, matrices, traversal stack).
// Plain data only; the render files own every field here.
#pragma once
#include "core/npconst.h"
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

// The shot of "--shot FILE" (media/npshot.h): asked for by the command line, drawn and written by
// the frame loop once the command line and its loads have ended.
struct NPshotState {
  int state;                        // 0 none, 1 waiting for the loads, 2 settling, 3 done
  int frames;                       // frames spent settling
  int format;                       // image format by the file's extension (npScreenWrite)
  char path[kNPmaxPath + 1];
};

// Camera motion state shared by the camera step, the mouse and the orbit.
struct NPcameraState {
  float fly_speed;           // world units per frame in Fly mode; the mouse resets it on every button event
  NPfloatXYZ orbit_target;   // world point an orbiting camera circles
  bool orbit_smooth;         // set by the first orbit target; the orbit then glides
  bool orbit_fixed;          // the target is a point of its own (a fitted view), not the current glyph
  float stereo_view_scale;   // scale.x * 0.4 / proximity.x of the current camera; 1.0 at start
};

// One point of the point batches: a glyph a few pixels across, drawn as one vertex of its colour
// (a plain point, or a shaded sphere sprite).
struct NPdetailPoint {
  float x, y, z;                    // world position
  unsigned char rgba[4];
};

// Where the last full scene drew a data root and how far its tree reaches (world units): what a
// reduced scene reads instead of the node.
struct NPdetailRootPlace {
  const NPnode* node;               // the root then (the entry is used only while it is the same)
  float x, y, z, reach;
};

// Point batches by size: plain points and sphere sprites, one batch per whole-pixel diameter.
constexpr int kNPpointKinds = 2;          // 0 plain points, 1 shaded sphere sprites
constexpr int kNPpointSizes = 16;         // diameters 1 .. 16 pixels

// One vertex of a batch of reduced glyphs: world position and normal, the glyph's colour.
struct NPdetailVertex {
  float x, y, z;
  float nx, ny, nz;
  unsigned char rgba[4];
};

// A shape at one reduced level as one indexed triangle list, and the batch of glyphs drawn with it:
// vertices are transformed on the CPU and drawn in one call per full buffer.
struct NPdetailMesh {
  float* vertex;                    // position and normal per vertex (6 floats)
  int vertex_count;
  unsigned short* index;            // triangle indices for a whole buffer of glyphs
  int index_count;                  // per glyph
  int glyphs_per_draw;              // glyphs one buffer holds (under 65,536 vertices)
  NPdetailVertex* batch;            // glyphs_per_draw * vertex_count vertices
  int batch_glyphs;                 // glyphs in the batch now
};

// Detail by screen size (render/npdetail.h): the setting, this frame's view figures, the point and
// mesh batches and the frame's counts.
struct NPdetailState {
  bool full_detail;                 // every glyph at full detail, nothing skipped (--full-detail)
  bool active;                      // the frame's figures below are set (inside a scene draw)
  float planes[6][4];               // clip planes of this frame in world coordinates (unit normals)
  float pixel_scale;                // pixels per world unit at eye distance 1
  bool pick_pixel;                  // the pick pass reads one pixel: only glyphs over it are drawn
  int pick_x, pick_y;               // that pixel (window coordinates, origin bottom left)
  NPdetailPoint* points[kNPpointKinds][kNPpointSizes];  // point batches by kind and diameter - 1
  int point_count[kNPpointKinds][kNPpointSizes];
  int point_capacity[kNPpointKinds][kNPpointSizes];
  unsigned int point_buffer;        // GL vertex buffer the batches are drawn from (0: none yet)
  unsigned int sprite_texture;      // shaded sphere of the sprites (0: none yet)
  float sprite_light[2][3];         // eye-space light directions it was shaded for
  bool reduced;                     // a reduced scene is drawn: a share of the glyphs, more points
  unsigned reduced_keep;            // glyphs whose id hash (24 bits) is below this are drawn
  NPdetailRootPlace* root_places;   // by root index, from the last full scene
  int root_place_capacity;
  bool recording;                   // this full scene records the places (the display call's draw)
  bool in_tree;                     // a root's descendants are being drawn (the share applies to them)
  int* near_roots;                  // roots the last full scene drew large (or reaching the eye)
  int near_count, near_capacity;
  int* share_order;                 // data root indexes by their hash, in 256 buckets
  int share_bucket[257];            // first entry of each bucket
  int share_roots;                  // the root count share_order was made for (0: none)
  int* reduced_list;                // this reduced scene's roots, in drawing order
  int reduced_count, reduced_capacity;
  NPdetailMesh sphere[3];           // solid sphere at the three reduced levels
  unsigned edits;                   // node.scene_edits at the start of the frame
  bool measuring;                   // the tree of a root is being measured (npDetailTreeBegin)
  bool tree_open;                   // it holds something without bounds (link, grid, model)
  NPmat4 tree_inverse;              // root frame from world
  float tree_shrink;                // 1 / the smallest scale of the root frame
  float tree_radius;                // largest reach so far, in the root frame
  int drawn[6];                     // glyphs this frame by level: full, three reduced, points, skipped
  bool point_error_posted;          // a point batch that could not grow is reported once
};

// What the kept scene image was drawn for besides the scene itself (render/npkeep.h).
struct NPkeepView {
  float view[16];                   // model-view of the camera look-at
  float projection[16];
  int viewport[4];
  bool selecting;                   // a region-selection box was shown (selection changes as it moves)
};

// The kept scene image and the frame budget of a changing view (render/npkeep.h).
struct NPkeepState {
  bool enabled;                     // the display call's own draw: only that one keeps or reduces
  unsigned int texture;             // GL texture holding the image (0: none yet)
  int tex_w, tex_h;                 // its size
  bool valid;                       // the texture holds the scene drawn for edits, moves and view
  bool reduced;                     // that image is a reduced scene
  unsigned edits;                   // node.scene_edits then
  unsigned moves;                   // node.motion_frames then
  NPkeepView view;
  double budget;                    // seconds a frame may take while the view changes (0.050)
  int rest_frames;                  // frames without a change before the full scene follows a reduced one
  int still;                        // frames since the last change
  double full_seconds;              // the last full scene draw with its capture
  double reduced_seconds;           // the last reduced one
  float keep_fraction;              // share of the glyphs a reduced scene draws
  long frames[3];                   // frames by what they showed: the kept image, a full scene, a reduced one
  int last;                         // what the last frame showed (0, 1, 2 as above; -1 none)
};

// What the frame loop calls in the input and console layers above it. Start-up sets them; a null
// entry is skipped (tests that run frame steps without those layers).
struct NPframeHooks {
  void (*register_input)(NPdata* data);                      // keyboard and mouse callbacks
  bool (*command_line)(NPdata* data);  // command-line flags: every frame from the sixth until done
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
  int fit_reserve_right;            // pixels at the right edge that Home and labels keep clear (a legend); 0
  float axes_names[3][4];           // the axes' column names drawn this frame (x0, y0, x1, y1): labels keep clear
  int axes_name_count;              // names in axes_names (0: no axes drawn)
  bool quit_requested;              // set by a signal; the frame loop leaves the main loop
  double lock_wait_frame;           // seconds this frame has waited for the scene lock so far
  double lock_wait_max;             // the longest wait of a whole frame since start (or reset)
  NPframeHooks hooks;

  // Frame loop.
  int reshape_count;                // reshape calls so far; "Resize" is posted from the fourth on
  bool blink;                       // console cursor blink phase (half-second)
  float console_pos_x, console_pos_y;        // console text position, default (5, 5)
  float console_origin_x, console_origin_y;  // console origin re-centred at every reshape

  // Camera.
  NPcameraState cam;
  double last_display;              // clock time the last display call ended (the hidden-window timer)
  NPshotState shot;                 // --shot: the frame written to a file before the program ends

  // Geometry display lists.
  unsigned int geometry_base;       // first list name of the 4096-list block; 0 = not built
  unsigned int geometry_lod_base;   // lists of the reduced levels of detail of the built-in shapes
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
  NPdetailState detail;             // detail by screen size
  NPkeepState keep;                 // the kept scene image and the frame budget
};
