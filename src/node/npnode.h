// The node record shared by cameras, grids, glyphs, links, HUD items and the clipboard; the node
// types, their data records and defaults; creation, numbering, attaching, links and the default scene.
// Navigation and editing are in node/npnodeops.h. None of these take the scene lock: see "Locking".
#pragma once
#include <cstdint>
#include "core/npconst.h"
#include "types/npvec.h"

struct NPdata;
struct NPtagDraw;

// Node types.
enum {
  kNPnodeDefault = 0,
  kNPnodeCamera = 1,
  kNPnodeVideo = 2,
  kNPnodeReserved3 = 3,
  kNPnodeReserved4 = 4,
  kNPnodeGlyph = 5,
  kNPnodeGrid = 6,
  kNPnodeLink = 7,
  kNPnodeReserved9 = 9,
  kNPnodeHUD = 10,
  kNPnodeClipboard = 11,
};

constexpr int kNPgeometryFileOffset = 9979;  // geometry ids 22 and up are stored in files as id + 9979
constexpr int kNPgeometryFileFirst = 22;     // first geometry id stored with the offset
constexpr int kNPfixedRoots = 4;             // roots 0..3: default node, main camera, HUD root, main grid
constexpr int kNPsegmentsMax = 1024;         // grid cells per side that drawing and placement use
constexpr int kNPgridLayersMax = 64;         // grid layers (segments.z) that drawing uses

// One node. Zero-filled at creation, then given the common defaults (npNodeDefaults).
// The persistent fields are the 52 columns of the node table, in record order.
struct NPnode {
  int32_t id;                 // unique in the process; index in the id table; 0 only while undoing a failed create
  int32_t type;               // kNPnode* type
  void* data;                 // type data record (NPcamera, NPvideo, zeroed words) or null; owned
  int32_t selected;           // 1 selected, else 0
  NPnode* parent;             // parent; roots 4.. point at the main grid; links: end A
  int32_t branch_level;       // 0 for grids and parentless nodes, else parent's level + 1
  NPnode* link_b;             // link end B; null for other types
  int32_t child_id;           // link read from a file: file id of end B until resolved
  int32_t np_tag_id;          // tag record associated by the node file
  NPtagDraw* tag;             // on-screen text tag, owned
  int32_t np_palette_id;      // palette deriving color from np_color_id
  int32_t np_ch_in_id;        // channel that drives this node
  int32_t np_ch_out_id;       // channel this node feeds
  int32_t ch_sync_time;       // channel synchronisation time
  int32_t np_palette_id_alt;  // alternate palette (grid lines)
  int32_t np_color_id_alt;    // alternate colour index (grid lines)
  NPfloatXYZ aux_a;           // grids: cell spacing x, y, z
  NPfloatXYZ aux_b;
  uint8_t color_alpha_alt;    // alternate alpha (grid lines)
  NPfloatXYZS rotate_vec;     // cameras: unit view direction and roll
  NPfloatXYZ scale;
  NPfloatXYZ translate;       // position in the parent's frame
  NPfloatXYZ rotate_rate;     // degrees added to rotate per frame
  NPfloatXYZ rotate;          // degrees
  NPfloatXYZ scale_rate;
  NPfloatXYZ translate_rate;
  NPfloatXYZ translate_vec;   // derived per-frame step
  int32_t np_material_id;
  int32_t np_geometry_id;
  float line_width;
  float point_size;
  float ratio;                // torus and rod thickness
  int32_t np_color_id;        // index into the palette
  NPubyteRGBA color;          // the colour drawn
  uint8_t color_fade;
  int32_t np_texture_id;      // 0 none
  bool hide;                  // not drawn
  bool freeze;                // not updated per frame
  int32_t np_topo_id;         // how children are placed on this node
  int32_t subspace;           // facet of the parent the node sits on
  NPboolXYZ trigger_hi;       // per axis: apply set_hi
  NPboolXYZ trigger_lo;       // per axis: apply set_lo
  NPfloatXYZ set_hi;
  NPfloatXYZ set_lo;
  NPfloatXYZ proximity;       // cameras: x is the orbit distance
  NPintXYZ segments;          // grids: cell counts; glyphs: slices and stacks
  int32_t tag_mode;           // 0 tag hidden
  int32_t np_format_id;
  int32_t np_table_id;        // source table of this node's record
  int64_t record_id;          // source record id; matches tags
  int32_t size;               // always kNPnodeRecordEnd (420)
  NPnode** child;             // child pointers in order of attachment, owned
  int32_t child_capacity;     // entries allocated in child
  int32_t child_count;        // entries in use
  int32_t chosen_child;       // child index last visited by navigation
  NPfloatXYZ screen;          // projected tag anchor: window pixels and depth
  NPfloatXYZ world;           // anchor point in world coordinates
  float sort_distance;        // reserved, stays 0
  int32_t hud_item;           // HUD nodes: item 0..28
  uint8_t link_queued;        // set while the link waits in the link draw queue
  uint8_t pick_color[3];      // id as R, G, B bytes
  NPfloatXYZ tag_offset;      // tag anchor relative to the node
  // Kept between frames by the per-frame update and the scene drawing (not stored in files).
  uint32_t motion_stamp;      // roots: update stamp of the last frame a node of the tree changed
  uint32_t bound_stamp;       // roots: update stamp when the drawing last measured the tree
  uint32_t bound_edits;       // roots: node.scene_edits then
  float bound_radius;         // roots: radius round the root's frame holding all the tree draws
  uint8_t bound_state;        // roots: 0 none, 1 measured, 2 the tree holds a link (never skipped whole)
  uint8_t bound_skips;        // roots: frames the tree has been skipped whole since it was measured
  uint8_t detail_last;        // level of detail the last frame drew the glyph at, plus 1 (0: none)
};

// Camera data record, one per camera node.
struct NPcamera {
  float fov;                  // vertical field of view, degrees (35.0)
  float aspect_ratio;         // width / height (1.7777778 until the first reshape)
  float clip_near;            // 0.2
  float clip_far;             // 2000.0
  float view_matrix[16];      // model-view matrix after the camera look-at, OpenGL column order
  float view_inverse[16];     // inverse of view_matrix, recomputed every mono frame
  NPfloatXYZ translate_prev;  // the camera's translate at the start of the last mono render
};

// Video data record: settings carried through files, no behaviour of their own.
struct NPvideo {
  int32_t format;             // 3
  int32_t interlaced;         // 0
  float aspect_ratio;         // 1.77778
  float frame_rate;           // 59.94
  int32_t color_space;        // 1
  int32_t width;              // 1280
  int32_t height;             // 720
  float f1, f2, f3, f4;       // 1.0, 1.0, 0.0, 1.0
  int32_t i1;                 // 0
};

// Type data records of the reserved types and the glyph: zeroed 32-bit words.
struct NPreserved3 { int32_t word[9]; };
struct NPreserved4 { int32_t word[4]; };
struct NPglyphData { int32_t word; };

// ---- Locking ----------------------------------------------------------------------------------
// Every function declared here and in npnodeops.h reads or writes the node graph and expects the
// caller to hold the scene lock (NPsceneGuard) around the whole group of operations, except
// npNodeDefaults, npNodePickColor, npGridSegments, npNodeGeometryToFile/FromFile and npCameraPreset,
// which touch only their argument.
// The start-up builders (npDefaultScene, npHudItemsCreate) run before other threads exist.

// Writes the common defaults into a zero-filled record (also used for records outside the tree).
void npNodeDefaults(NPnode* node);
// Stores the node's id as its pick colour (R = id >> 16, G = (id >> 8) & 255, B = id & 255).
void npNodePickColor(NPnode* node);
// The segments a grid is drawn and filled with: x and y held to 0..kNPsegmentsMax, z (layers) to
// 0..kNPgridLayersMax. The stored value stays as the file or the user set it; any larger grid
// would take seconds per frame to draw without showing more.
NPintXYZ npGridSegments(const NPnode* grid);
// Geometry id as stored in node files, and back.
int npNodeGeometryToFile(int geometry);
int npNodeGeometryFromFile(int geometry);
// Sets a camera's translate and rotate to preset n (clamped to 0..4): 0 for the main camera, 1..4 for
// the cameras under it by position. New cameras and the camera reset command both place them so.
void npCameraPreset(int n, NPnode* cam);

// Creates a node of the type, attaches it to parent (links and the clipboard are not attached),
// numbers it, gives it its tag and type set-up. Returns the node, or null after posting the error;
// a failed creation leaves no node behind and its id is never given out again.
NPnode* npNodeNew(int type, NPnode* parent, NPdata* data);
// Attaches node under parent (null parent: a root while the fixed roots are being made, else held
// unlisted; the main grid: a data root). Returns 0, 2829 when the child array cannot grow, or 2830
// when parent is a link (links have no children).
int npNodeAttach(NPnode* parent, NPnode* node, NPdata* data);
// Recomputes branch_level for node and its subtree (links are leaves). Iterative: any depth.
void npNodeUpdateLevels(NPnode* node);
// Connects link (or a new link when null) from glyph/grid a to glyph/grid b. Returns the link, or
// null after posting the refusal; a refused link passed in is deleted.
NPnode* npNodeLink(NPnode* link, NPnode* a, NPnode* b, NPdata* data);
// Sets the child array to exactly n entries. Returns 0, or 4451 leaving the array unchanged.
int npNodeSetChildCapacity(NPnode* node, int n);
// One more than the largest record_id of all nodes; stored in node and returned.
int64_t npNodeNewRecordId(NPnode* node, NPdata* data);

// Numbering and release, shared by the node graph's own files (creation, default scene, deletion):
// draws the next id, stores it with the pick colour and enters the id table (0, or 4464 when the
// id space is exhausted); frees a node's tag, data record, child array and the record itself
// (the id-table entry is the caller's).
int npNodeNumber(NPnode* node, NPdata* data);
// Draws the next node id from the one counter (atomic: safe without the scene lock). Once the
// counter has reached the end of the id space, the ids of deleted nodes are drawn again; 0 when every
// id is held by a node. No id is held by two nodes at once.
int npNodeIdDraw(NPdata* data);
// True while an id can still be drawn (by counting, or a deleted node's).
bool npNodeIdsLeft(NPdata* data);
// Gives an id back once its node record is freed (npNodeFreeRecord does it).
void npNodeIdRelease(int id, NPdata* data);
// Sets the counter (and the highest id in use) back to the highest id still held, so that the ids
// above it are drawn by counting again: for a long-lived context whose scene is cleared between
// runs (the fuzz targets).
void npNodeIdRewind(NPdata* data);

// A node record for a loader that builds its nodes off the scene graph: defaults, a fresh id, pick
// colour, tag and type set-up, but no parent, no sibling placement (the caller stores the position)
// and no id-table entry, so no other thread can reach it. onMainGrid: it will be a data root.
// Cameras, HUD items and the clipboard are not made this way (4411). Needs no scene lock; the
// caller attaches it and enters it in the id table (under the lock) once it is complete.
NPnode* npNodeMake(int type, bool onMainGrid, NPdata* data);
// Frees a node record and gives its id back; the id-table entry and the links are the caller's.
void npNodeFreeRecord(NPnode* node, NPdata* data);

// Children a glyph places apart on its topology (npChildSpot): beyond these, positions repeat.
constexpr int kNPchildSpots = 266;
// The place a new glyph takes as the n-th child (n from 1) of a glyph: *x the column angle
// (-15 per child, not yet brought into -180..180), *y its ring. Past kNPchildSpots only *x is set
// and false is returned (y stays as it was).
bool npChildSpot(int n, double* x, double* y);
// v brought into -180 .. 180 by whole turns of 360.
double npWrap180(double v);

// Builds the default scene: default node, main camera with three child cameras, HUD root, main grid,
// clipboard (ids 1..8).
void npDefaultScene(NPdata* data);
// Creates the 29 HUD items and the extra HUD node under the HUD root (ids 9..38 at start-up).
void npHudItemsCreate(NPdata* data);
