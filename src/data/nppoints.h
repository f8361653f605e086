// Plain CSV tables of points: a header of the user's own (x, y, z; lon, lat and an optional height;
// size, colour, label and value columns) that is none of tavu's tables. Each row becomes one glyph
// on the load target grid, made through the node table's own row path (a parsed NPnodeRow applied
// by npNodeFromRow), so a points table loads with the same threads, blocks, batches and id map as a
// node table and saves as an ordinary dataset. RFC 4180 quoting (commas, doubled quotes and line
// feeds inside quotes), a byte-order mark, CRLF and empty cells are read; a row that cannot be read
// is a counted error and the rest loads. What needs the whole table (the value range that colours
// the glyphs, 0-1 or 0-255 colour, the glyph size when no size column gives it, showing labels) is
// applied once every row has been attached.
#pragma once
#include <cstddef>
#include <cstdint>

struct NPdata;
struct NPloadState;
struct NPnodeRow;
struct NPpointsLoad;

// A quoted cell not closed within this many characters ends its row at the first line end after
// its opening quote (and the row counts as an error), so one stray quote cannot swallow a block.
constexpr size_t kNPpointQuoteScan = 65536;

// Recognises the table at the start of a file's first block as the loader does: tavu's own tables
// first (npCSVTableKind), then a points header, which takes the load (load->points is set, the map
// type is the node table's and the version the current one). Returns the position inside the first
// line from which the loader skips the header.
size_t npLoadTableKind(NPloadState* load, const char* text, size_t length, int* mapType, int* version,
                       NPdata* data);
// True when the first line of text (after a byte-order mark and blanks) names coordinate columns:
// two of x, y, z, or lon and lat (names in any case, quoted or not).
bool npPointsHeader(const char* text, size_t length);
// Frees a points load (null is ignored).
void npPointsFree(NPpointsLoad* points);

// Parses the row at *cursor (the text ends at end, or earlier at a NUL) into row: a glyph of the
// load target grid with the next file id, its position, size, colour and record id; its label goes
// is kept for the finishing step. Leaves the cursor on the row's line end. Returns false, after posting
// the first errors of a load, when the row cannot be read (no node is made for it). Loader thread,
// rows in file order, no lock needed.
bool npPointsRowParse(const char** cursor, const char* end, NPpointsLoad* points, NPnodeRow* row,
                      NPdata* data);
// Characters at the start of text taken by whole rows (at most maxRows of them; empty lines are
// taken but not counted), each with its line end; line ends inside a quoted cell belong to its
// row. A row still open at the end of text is left out, so a block boundary never cuts a row.
size_t npPointsRowsEnd(const char* text, size_t length, int maxRows);

// After the rows are attached: the labels become the glyphs' tags (shown for small tables), colours
// (r, g, b scaled 0-1 or 0-255; otherwise the value column through the palette from its minimum to
// its maximum) and the glyph size from the data's spread when no size column gave one. Runs before
// the load's new nodes are published, so it takes no lock.
void npPointsFinish(NPloadState* load, NPdata* data);
// The last step of a points load, in place of the node/tag handshake of a dataset folder (the table
// is its own tag table): the view is asked to frame the data.
void npPointsSync(NPloadState* load, NPdata* data);

// Reads the cells of the CSV row at text (RFC 4180 as the points reader reads them: blanks around
// plain cells trimmed, quoted cells without their quotes), calling cell(ctx, k, begin, length,
// escaped) for each (escaped: doubled quotes stand for one) until it returns false. Returns the
// position of the row's end: its line end, a NUL or end.
using NPcsvCellFn = bool (*)(void* ctx, int k, const char* begin, size_t length, bool escaped);
const char* npCSVReadRow(const char* text, const char* end, NPcsvCellFn cell, void* ctx);
