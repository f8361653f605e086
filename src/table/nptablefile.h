// A kept table in a saved dataset's csv/ folder: its mapping (one "map" line per mapped role under a
// header that begins "np_table_map") and then every row of every column (under a header that begins
// "np_table_row", the row's number first). The dataset loader recognises it by its first header.
#pragma once
#include <cstddef>

struct NPdata;
struct NPtable;
struct NPtextBuffer;

constexpr const char kNPtableFileHeader[] = "np_table_map";
constexpr const char kNPtableRowsHeader[] = "np_table_row";

// True when text (after a byte-order mark) begins with the kept table's header.
bool npTableFileHeader(const char* text, size_t length);
// Appends the table's file text. False when the buffer could not grow (it is marked failed).
bool npTableFileWrite(const NPtable* t, NPtextBuffer* out);
// Reads a kept table file whole and adds the table to the context (scene lock taken): its id, rows,
// kinds and mapping as saved, so that the legend and axes show as before the save and `map` can use
// every column. Its glyphs come from the dataset's node table (np_table_id, record_id). Returns 0
// or a posted error code. Any thread.
int npTableFileLoad(const char* path, NPdata* data);
// The same from text already read (path names it in messages).
int npTableFileRead(const char* text, size_t length, const char* path, NPdata* data);
