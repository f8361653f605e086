// Tag records and the tag table: tag rows read from a tag file (or filled by the database and the
// issue feed), held until they are matched to nodes by (record_id, table id); the match makes a
// tag's title the text of the node's on-screen tag.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/npconst.h"

struct NPdata;
struct NPnode;
struct NPtextBuffer;

constexpr int kNPtagMax = kNPnodeMax - 1;         // the table refuses tags beyond 6,063,999
constexpr int kNPtagFileTitleMax = kNPtagTitleMax - 1;  // characters a title read from a file keeps

// One tag row.
struct NPtag {
  int32_t np_tag_id;                 // file column 1
  int32_t sort_key;                  // first sort key when matching; 0 for tags read from files
  int64_t record_id;                 // record the tag describes
  int32_t table_id;                  // table of that record
  int32_t title_length;              // characters in title
  char title[kNPtagTitleMax + 1];    // terminated
};

// Tags waiting to be matched. One table belongs to one load (or one generator run).
struct NPtagTable {
  NPtag** tags;                      // grows as tags are added, up to kNPtagMax
  int count;
  int capacity;
};

// A new, empty tag table, or null after posting 4278 ("npCalloc").
NPtagTable* npTagTableNew(NPdata* data);
// Frees every tag and the table itself (null is ignored).
void npTagTableFree(NPtagTable* table);
// Appends a tag; returns 0, or 4848 ("kNPtagMax", tag not added) at the limit, or 4849 when the
// array cannot grow. The table owns the tag only when 0 is returned.
int npTagTableAdd(NPtagTable* table, NPtag* tag);

// Reads one tag row at cursor (at most length characters) into a new tag added to table. The row
// is: np_tag_id, record_id, table_id, title, description. A quoted title may hold commas and line
// feeds (stored as carriage returns) and doubled quotes (stored as one). Sets *consumed to the
// characters read (up to the description). Returns the tag, or null when none could be made.
NPtag* npTagFromCSVRow(const char* cursor, size_t length, size_t* consumed, NPtagTable* table,
                       NPdata* data);
// Characters at the start of text taken by whole tag rows (at most maxRows of them; empty lines
// are taken but not counted), each with its line end; the line ends inside a quoted title belong
// to its row, as npTagFromCSVRow reads it. A row whose quoted title is still open at the end of
// text, or that has no line end yet, is left out, so that a block boundary never cuts a row. A
// title not closed within kNPtagQuoteScan characters ends its row at its first line end. text
// must be terminated at length.
constexpr size_t kNPtagQuoteScan = 65536;
size_t npTagRowsEnd(const char* text, size_t length, int maxRows);
// Reads every row of a block of whole lines into table; returns the number of tags read.
int npLoadTagBlock(const char* text, size_t length, NPtagTable* table, NPdata* data);

// Matches table against the nodes with the given ids (nodeIds null: every node of the id table)
// and empties the table: each node with a record_id takes the title of the tag with the same
// record_id and table id, others get "record: %lld". Takes the scene lock for short sections
// itself; the caller must not hold it across the call from another thread's point of view.
// Returns the number of matched nodes, or -1 when the node list could not be built (2997; the
// tags then stay in the table).
int npSyncTags(NPtagTable* table, const int* nodeIds, int nodeCount, NPdata* data);

// Appends the tag table text of the scene to out: one row per node with a record id and a tag
// (np_tag_id, record_id, table_id, title with doubled quotes, empty description). Takes the scene
// lock. Returns the bytes appended, 0 when the buffer could not grow.
size_t npTagTableCSV(NPtextBuffer* out, NPdata* data);

// Sets the text of a node's on-screen tag (at most kNPtagTitleMax characters). Caller holds the
// scene lock.
void npNodeSetTagTitle(NPnode* node, const char* text, size_t length, NPdata* data);
