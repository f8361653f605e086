// Node registry sub-record of the context: root list, id table, selection list, load state and the
// well-known and current nodes. Only pointers to nodes here; the node record itself is in npnode.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

struct NPdata;
struct NPnode;
struct NPspiralCache;

// One node the per-frame update visits while the scene has not changed: the root it hangs under
// (index in the root list) and its id (a link is listed once under each end).
struct NPupdateEntry {
  int root;
  int id;
};

struct NPnodeData {
  bool select_first_current;      // select-all/toggle-all makes the first node toggled on current
  NPnode** root;                  // kNPnodeMax root pointers; 0..3 fixed, 4.. data roots
  NPnode** id;                    // kNPnodeMax entries indexed by node id; null when unused
  NPnode** sel;                   // kNPnodeMax selection list
  void* load_map;                 // id map handle of the context-level load (loads keep their own)
  int* orphan_parent_id;
  int* orphan_id;
  int orphan_count;
  int sel_count;
  bool load_flags[3];             // three load-state flags
  int id_counter;                 // last id drawn by counting (kNPnodeMax - 1 once every id was drawn)
  // One byte per id, 1 while a node record holds the id (from the draw until the record is freed).
  // Once the counter has reached the end, ids whose byte is 0 (their node was deleted) are drawn
  // again; id_free counts them and id_reuse is where the next search begins.
  unsigned char* id_held;
  std::atomic<int> id_free;
  std::atomic<int> id_reuse;
  int max_id;                     // highest node id in use
  int root_count;
  int root_index;                 // current root index
  NPnode* camera;                 // main camera (root 1)
  NPnode* hud;                    // HUD root (root 2)
  NPnode* grid;                   // main grid (root 3)
  NPnode* clipboard;              // holds cut and copied branches; never attached
  NPnode* current_cam;
  NPnode* current_hud;
  NPnode* current_grid;
  NPnode* current_glyph;
  NPnode* current_node;
  NPnode* previous_node;
  NPnode* link_end;               // first end picked by the Link tool
  NPnode* link_entry;             // navigation: the end from which the current link was entered
  NPnode* load_grid;              // load target grid
  bool load_grid_received;        // the load target grid has received a grid row
  std::atomic<int> loads_in_flight;  // node table loads running; keeps the update off data roots
  std::atomic<int> lock_waiters;     // threads blocked on the scene lock; loaders let them in first
  std::recursive_mutex* scene_lock;  // the one scene lock; see npSceneLock
  NPspiralCache* spiral;          // glyph placement: grid cell orders per grid geometry (node/npspiral.h)
  std::atomic<unsigned> scene_edits;  // sections taken with npSceneLock, and npSceneTouch calls
  // The per-frame update of the data roots (node/npupdate.h): the nodes that still move, found by a
  // full pass whenever the scene may have changed, and refreshed a slice of roots per frame.
  NPupdateEntry* moving;          // in traversal order
  int moving_count;
  int moving_capacity;
  NPupdateEntry* moving_back;     // the previous frame's list while the new one is written
  int moving_back_capacity;
  bool moving_valid;              // the list reflects the scene as of update_edits
  bool moving_dense;              // most nodes move: every tree is passed over, without the list
  int dense_frames;               // frames since the list was last made in that case
  NPnode** dense;                 // that case: the listed nodes in memory order, stepped one after another
  int dense_count;
  int dense_capacity;
  unsigned update_edits;          // scene_edits when the last full pass ran
  unsigned motion_count;          // per-frame stamp of the update (NPnode.motion_stamp)
  unsigned motion_frames;         // frames whose update changed a node's drawn values (what is seen changed)
  bool motion_seen;               // this frame's update changed one (set while it runs)
  int sweep_root;                 // first root of the next slice checked in full
  int sweep_nodes;                // nodes the last full pass visited
  unsigned sel_edits;             // scene_edits when the frame last rebuilt the selection list
  bool sel_valid;
  // Called for every node about to be deleted, before it is freed: the channel layer drops its
  // subscription there. Set at start-up; null is skipped.
  void (*on_delete)(NPnode* node, NPdata* data);
};
