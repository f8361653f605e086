// Dataset loading: what a file is by its extension, opening it (images and models to their
// loaders, CSV tables to a loading thread), reading a table in 8 MiB blocks, turning node rows into
// nodes through the load's own id map, placing orphans, and the step after parsing (attach,
// channels, the node/tag handshake of a dataset folder).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "core/npconst.h"

struct NPdata;
struct NPmodel;
struct NPnode;
struct NPnodeRow;
struct NPpointsLoad;
struct NPtagTable;
struct NPloadParse;
struct NPloadDeferred;

constexpr size_t kNPloadBlock = 8388608;   // bytes read per block
constexpr size_t kNPloadKindBytes = 512;   // the first block reads at least this (the table kind)
constexpr int kNPloadSceneRun = 256;       // rows applied to nodes in the scene in one locked section
constexpr int kNPloadParseThreads = 4;     // most threads that parse one table's blocks (builder included)
constexpr double kNPloadProgressPeriod = 0.5;  // seconds between the progress lines of a long load

// File categories set by npFileKind.
enum {
  kNPfileCatUnknown = 0, kNPfileCatExecutable = 2, kNPfileCatSource = 3, kNPfileCatImage = 4,
  kNPfileCatTable = 5, kNPfileCatText = 6, kNPfileCatMarkup = 7, kNPfileCatModel = 8,
  kNPfileCatAudio = 9, kNPfileCatVideo = 11
};

// One table load: the file, and every piece of state that belongs to this load only (the id map
// and orphan lists of a node table, the tag table of a tag file), so that loads running at the same
// time never share them.
struct NPloadState {
  NPdata* data;
  FILE* file;
  char path[kNPmaxPath + 1];
  char dir[kNPmaxPath + 1];       // dataset folder (resolved, ends in "/"): pairs node and tag tables
  bool alt;                       // Alt was held when the file was opened
  int map_type;                   // kNPmap* of the table
  int version;                    // node table version (2, 3, 4)
  int row_count;
  int error_count;                // rows with a bad end marker or without a node
  int bad_end_count;              // rows with a bad end marker (the first three are posted)
  int64_t byte_count;
  bool loading_raised;            // this load counts in loads_in_flight
  bool group_pending;             // this node table counts as in progress in its folder's group
  bool kind_pending;              // this table counts in its folder's group until its kind is read
  bool kind_refused;              // the table was recognised and refused with its own error
  bool table_file;                // a kept table of a saved dataset (read whole, not in blocks)
  size_t block_size;              // bytes per read; 0 (or above kNPloadBlock) means kNPloadBlock
  int parse_threads;              // threads that parse a block; 0 means up to kNPloadParseThreads
  // Node table state, from the id map preparation to the end of npLoadSync.
  NPnode** id_map;                // kNPnodeMax entries by file id
  int* file_of;                   // kNPnodeMax entries by node id: the file id mapped to it
  int* orphan_id;                 // file ids of rows not yet placed
  int* orphan_parent_id;          // their parent file ids
  int orphan_count;
  int max_file_id;                // highest file id entered in the id map
  int target_grid_id;             // node id of the load target grid (0: the main grid)
  bool target_used;               // the first root grid row took the target grid
  int* node_ids;                  // after attaching: ids of this load's nodes (tag match)
  int node_id_count;
  NPtagTable* tags;               // tag table of a tag file load
  // Nodes built off the scene graph. A node table's new nodes are made where no other thread can
  // reach them (not in the id table, their roots not attached) and published at the end of the
  // table in a few short locked sections; rows that change nodes already in the scene (the fixed
  // nodes, children of cameras) are applied under the scene lock as they come.
  NPnode* target;                 // the load target grid, resolved when the id map is prepared
  int target_level;               // its branch level then
  int target_for;                 // the target_grid_id it was resolved for
  NPnode** made;                  // unpublished nodes of this load by id - made_first (null: none)
  int made_first;                 // id of made[0]
  int made_count;                 // entries in use (highest id made - made_first + 1)
  int made_capacity;
  int* root_ids;                  // ids of the unpublished nodes that hang under the target, in order
  int root_count;
  int root_capacity;
  bool scene_held;                // the loader holds the scene lock for rows of scene nodes
  bool scene_row;                 // the current row touched a node in the scene
  bool scene_fixed;               // the current row is one of a fixed node (its values wait, below)
  // Rows of the fixed nodes (default node, main camera and its cameras, the main grid as the load
  // target) are stored when the load is published, in file order, so that no row of a table needs a
  // locked section of its own.
  NPnode* cams[3];                // the main camera's cameras when the load began
  int cam_ids[3];
  NPloadDeferred* deferred;
  int deferred_count;
  int deferred_capacity;
  int scene_run;                  // rows applied in the current locked section
  NPloadParse* parse;             // parse threads and row buffers of this load
  // Progress of a long load: the log line and the HUD's figures.
  double progress_start;          // time the first row was read
  double progress_last;           // time of the last progress line
  int progress_rate;              // rows per second last added to the HUD's sum
  int progress_rows;              // rows last added to the HUD's sum
  NPpointsLoad* points;           // a plain table of points read as node rows (data/nppoints.h)
};

// Kind code of a path by its extension (lower-cased); sets *category when not null. A path longer
// than kNPmaxPath posts 2341 and gives 0; no "." gives 0 and no category.
int npFileKind(const char* path, int* category);
// True for a file that a folder's load passes over without a word: a save's temporary ("*.tmp",
// left by a save that was cut off) and a model's companion file ("*.mtl", read by the importer
// with the model that names it).
bool npLoadPassedOver(const char* name);

// Opens a file: images become textures, models are imported, CSV tables start a loading thread,
// a "tavu" batch file loads its dataset. Returns 0 when handled (also when nothing could be done),
// 1 when the file does not exist, 2 when it cannot be opened, 4372 when the load record cannot be
// allocated; the last two count as failed loads (file.failed_loads), a missing file is left to the caller.
int npLoadFile(const char* path, NPdata* data);
// The image at path as a texture through the media layer's hook; 0 when it is not an image that
// could be loaded, or when no media layer is set.
int npLoadImageFile(const char* path, NPdata* data);
// The model at path through the media layer's hook; null when it could not be imported.
NPmodel* npLoadModelFile(const char* path, NPdata* data);

// A load record for path (file not opened), with the load target grid and Alt state taken from
// the context. Null after posting 4372.
NPloadState* npLoadStateNew(const char* path, NPdata* data);
// Frees the record and everything the load still holds (the file is closed if open).
void npLoadStateFree(NPloadState* load);
// Allocates the id map and orphan lists of a node table load (4207, 4208, 4209); 0 on success.
int npLoadPrepareIdMap(NPloadState* load, NPdata* data);
// The load target grid: the grid recorded when the load began, or the main grid when it is gone.
// Caller holds the scene lock, except after npLoadPrepareIdMap, which resolves it once for the load.
NPnode* npLoadTargetGrid(NPloadState* load, NPdata* data);

// The loading thread body (argument: NPloadState*, owned and freed by the thread).
void npLoadCSVThread(void* load);
// Reads the whole open file of load as the loading thread does, on the calling thread; frees load.
void npLoadCSVRun(NPloadState* load);

// Rows read from one block of whole lines, by the load's map type.
int npLoadBlock(NPloadState* load, const char* text, size_t length, NPdata* data);
// Node rows of one block: parsed on up to kNPloadParseThreads threads, turned into nodes in file
// order on the calling thread. New nodes stay unpublished (npLoadPublish); rows of nodes already in
// the scene take the scene lock. Returns the rows read.
int npLoadNodeBlock(const char* text, size_t length, int version, NPloadState* load, NPdata* data);
// The node for one node row, new or existing, entered in the load's id map; null after posting the
// row's error. A new node whose parent is a new node of the load, or the load target, is made off
// the graph; a row that reaches a node in the scene takes the scene lock (held until
// npLoadSceneLeave, so that the caller can store the row).
NPnode* npMapImportNodeNew(NPloadState* load, int fileId, int type, int parentFileId, NPdata* data);
// Takes the scene lock for a row that reaches a node in the scene; it stays held over the following
// rows of scene nodes (at most kNPloadSceneRun) so that a run of them is one section.
void npLoadSceneEnter(NPloadState* load, NPdata* data);
// Releases the scene lock taken for rows of scene nodes, if held.
void npLoadSceneLeave(NPloadState* load, NPdata* data);
// Keeps the row of a fixed node to be stored when the load is published (npLoadPublish). False when
// it cannot be kept: the caller stores it now, under the scene lock.
bool npLoadDefer(NPloadState* load, NPnode* node, const NPnodeRow* row, int version);
// True when node is a new node of the load not yet published.
bool npLoadPending(const NPloadState* load, const NPnode* node);
// Places the orphans once the whole table is read: links are connected, other nodes attached to
// their parents; rows whose parent is missing or inside their own branch are deleted with their
// subtree. Takes the scene lock per group of orphans.
void npLoadAttachOrphans(NPloadState* load, NPdata* data);
// Publishes the load's new nodes: enters them in the id table and attaches the ones that hang
// under the load target, in file order, in a few short locked sections. The node with id currentId
// (0: none) becomes the current node in the last section, if it is still in the scene.
void npLoadPublish(NPloadState* load, int currentId, NPdata* data);
// The step after parsing: attach, current node, channels and the tag handshake (node tables); the
// tag handshake (tag tables); channel tables to the channel loader; 4367 for other tables.
void npLoadSync(NPloadState* load, NPdata* data);

// Waits until no CSV loading thread runs, at most timeout seconds. Returns 0, or 1 on time-out.
int npLoadWait(double timeout, NPdata* data);
// Frees the node/tag handshake records still waiting (context teardown).
void npLoadGroupsFree(NPdata* data);
