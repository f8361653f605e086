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

constexpr size_t kNPloadBlock = 8388608;   // bytes read per block
constexpr size_t kNPloadKindBytes = 512;   // the first block reads at least this (the table kind)
constexpr int kNPloadBatch = 256;          // node rows parsed before one locked section applies them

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
  size_t block_size;              // bytes per read; 0 (or above kNPloadBlock) means kNPloadBlock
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
  NPnodeRow* batch;               // kNPloadBatch parsed rows
  NPpointsLoad* points;           // a plain table of points read as node rows (data/nppoints.h)
};

// Kind code of a path by its extension (lower-cased); sets *category when not null. A path longer
// than kNPmaxPath posts 2341 and gives 0; no "." gives 0 and no category.
int npFileKind(const char* path, int* category);

// Opens a file: images become textures, models are imported, CSV tables start a loading thread,
// a "tavu" batch file loads its dataset. Returns 0 when handled (also when nothing could be done),
// 1 when the file does not exist, 2 when it cannot be opened, 4372 when the load record cannot be
// allocated.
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
NPnode* npLoadTargetGrid(NPloadState* load, NPdata* data);

// The loading thread body (argument: NPloadState*, owned and freed by the thread).
void npLoadCSVThread(void* load);
// Reads the whole open file of load as the loading thread does, on the calling thread; frees load.
void npLoadCSVRun(NPloadState* load);

// Rows read from one block of whole lines, by the load's map type.
int npLoadBlock(NPloadState* load, const char* text, size_t length, NPdata* data);
// Node rows of one block, applied in batches under the scene lock. Returns the rows read.
int npLoadNodeBlock(const char* text, size_t length, int version, NPloadState* load, NPdata* data);
// The node for one node row, new or existing, entered in the load's id map; null after posting the
// row's error. Caller holds the scene lock.
NPnode* npMapImportNodeNew(NPloadState* load, int fileId, int type, int parentFileId, NPdata* data);
// Places the orphans once the whole table is read: links are connected, other nodes attached to
// their parents; rows whose parent is missing or inside their own branch are deleted with their
// subtree. Takes the scene lock per group of orphans.
void npLoadAttachOrphans(NPloadState* load, NPdata* data);
// The step after parsing: attach, current node, channels and the tag handshake (node tables); the
// tag handshake (tag tables); channel tables to the channel loader; 4367 for other tables.
void npLoadSync(NPloadState* load, NPdata* data);

// Waits until no CSV loading thread runs, at most timeout seconds. Returns 0, or 1 on time-out.
int npLoadWait(double timeout, NPdata* data);
// Frees the node/tag handshake records still waiting (context teardown).
void npLoadGroupsFree(NPdata* data);
