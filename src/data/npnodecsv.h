// The CSV node table: recognising table kinds from a file's first line, writing the node tree as
// rows (header, one row per node, links once under end A, 8 MiB chunks), and reading one row into a
// node through a load's id map (grid rule, packed tag mode, palette colour, legacy grid colours).
#pragma once
#include <cstddef>
#include <cstdint>
#include "node/npnode.h"
#include "types/nptextbuffer.h"

struct NPdata;
struct NPloadState;

constexpr size_t kNPcsvChunk = 8388608;   // the writer returns after the root that passes this size
constexpr size_t kNPnodeRowMax = 8192;     // longest row the writer can produce (94 columns)


// Recognises a table from the start of its text (after a byte-order mark, blanks and control
// characters). Sets *mapType (kNPmap*, 0 when unrecognised; texts under 40 characters post 3459)
// and, for node tables, *version (2, 3 or 4). Returns the position after the mark and the blanks.
size_t npCSVTableKind(const char* text, size_t length, int* mapType, int* version);

// Writes one row for node (with parent_id 0 when asRoot) into buffer, which holds at least
// kNPnodeRowMax bytes. Returns the characters written (terminated). Non-finite floats read 0.
size_t npNodeCSVRow(char* buffer, const NPnode* node, bool asRoot, NPdata* data);
// Appends the rows of node and its subtree (links only under their end A, reached from `from`;
// asRoot writes node itself with parent_id 0). Walks with an explicit stack. Returns characters
// appended, or 0 with an error posted when the buffer cannot grow.
size_t npNodeBranchCSV(NPtextBuffer* buffer, NPnode* node, NPnode* from, bool asRoot, NPdata* data);
// Writes the next chunk of the node table into buffer (emptied first): the header when *position
// is 0, then whole branches from root *position on until the chunk passes 8 MiB. *position moves
// past the last root written. Takes the scene lock per root. Returns the characters in buffer;
// a chunk of 8 MiB or less is the last one. With the save-selected flag, the roots are the
// selected branches; an empty selection writes nothing. A branch or list that could not be made
// in full marks the buffer failed.
size_t npNodeCSVWrite(NPtextBuffer* buffer, int* position, NPdata* data);
// True when a selected-branches save would write something (a selected node on a data root).
bool npNodeCSVHasSelection(NPdata* data);

// One parsed node row: the file's ids and the values of every stored column.
struct NPnodeRow {
  int32_t file_id;
  int32_t type;
  int32_t parent_file_id;
  int32_t tag_mode_packed;   // column 90 as read
  int32_t end_marker;        // column 94, 420 in a good row
  NPnode v;                  // stored columns in their record fields (pointers unused)
};
// Parses the 94 columns at *cursor into row without touching the scene (no lock, no allocation).
// Stops at the row's line end; the cursor is left there.
void npNodeRowParse(const char** cursor, int version, NPnodeRow* row);
// Copies the stored columns of a parsed row into the node (type, ids, links and tag untouched).
void npNodeStoreRow(NPnode* node, const NPnode& values);
// Turns a parsed row into a node through the load's id map: new or existing node, stored columns,
// then the grid rule, tag mode, palette colour, legacy grid colours and geometry offset. *status is
// -1 for a bad end marker (the node is kept as read). A row of a node in the scene returns with the
// scene lock held for the load (npMapImportNodeNew); the caller releases it with npLoadSceneLeave.
// A row of a fixed node (root 0, the main camera and its cameras, the main grid) is kept by the load
// (npLoadDefer) and stored when the load is published.
NPnode* npNodeFromRow(const NPnodeRow* row, int version, int* status, NPloadState* load, NPdata* data);
// Stores a parsed row into its node: the stored columns, then (for a good end marker) the grid
// rule, tag mode, palette colour, legacy grid colours and geometry offset; with post, a bad end
// marker posts 4257. Caller holds the scene lock when the node is in the scene.
void npNodeRowApply(NPnode* node, const NPnodeRow* row, int version, bool post, NPloadState* load, NPdata* data);
// True when the grid rule applies to the node of a good row: the main grid, the load target, or a grid.
bool npLoadGridRule(const NPnode* node, NPloadState* load, NPdata* data);
// npNodeRowParse and npNodeFromRow in one.
NPnode* npNodeFromCSVRow(const char** cursor, int version, int* status, NPloadState* load, NPdata* data);

// The packed tag-mode column: tag_mode + 16 box mode + 256 font index + 65536 (tag scale x 1000).
int32_t npTagModePack(const NPnode* node);
// Unpacks column 90 into the node's tag_mode and its tag's box mode, font index and scale
// (legacy meanings for version 2 files and values of 10 or less).
void npTagModeUnpack(NPnode* node, int32_t value, int version);
