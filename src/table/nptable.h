// A table the user brought, kept as typed columns: one record per loaded table, made by the points
// loader and read by mapping, grouping and the picked row's panel. Layer 4: may touch node/ and below.
//
// How to use it
//   Building (one thread owns a table while it is built):
//     NPtable* t = npTableNew("airports.csv", 3);           // columns named next
//     npTableSetName(t, 0, "Name", 4); ...
//     npTableRowBegin(t);                                   // row 0, 1, 2 ... in order
//     npTableCell(t, 0, text, length, escaped, &number);    // any column order; unset cells are empty
//     npTableRowEnd(t);
//     npTableFinish(t);                                     // decides each column's kind
//   Reading (after npTableFinish; tables in the context are read under the scene lock):
//     int c = npTableFind(t, "name");                       // without case; -1 when absent
//     t->columns[c].kind                                    // kNPcolumnNumber or kNPcolumnText
//     float v; npTableNumber(t, c, row, &v)                 // false: empty or not a number
//     size_t n; const char* s = npTableText(t, c, row, &n)  // the raw cell (every column keeps it)
//     npTableMissing(t, c, row)                             // the cell is empty
//   Glyphs point at their row: node->np_table_id is the table's id and node->record_id is row + 1.
//     npTableOfNode(node, data) gives the table, npTableRowOfNode(node) the row (-1 none);
//     t->node_of_row[row] is the id of the row's glyph (0 none); npTableBindRow sets it.
//   The context's tables: npTableAdd (takes ownership, gives the id), npTableById, npTableActive.
//   Mapping roles onto glyphs (t->map[role], one pass over the rows): table/nptablemap.h
//   (npTableRowNodes gives each row's glyph; npTableMapSet, then npTableMapApply). A dataset save
//   keeps tables through table/nptablefile.h.
// Text is stored Arrow-like: per column one character buffer and rows + 1 offsets into it; numbers
// as one float per row beside a validity bitmap (bit set: the cell holds a number).
#pragma once
#include <cctype>
#include <cstddef>
#include <cstdint>

struct NPdata;
struct NPnode;

constexpr int kNPcolumnNameMax = 63;        // characters of a column name kept
constexpr int kNPtableColumnsMax = 4096;    // columns of a table
constexpr int kNPtableMax = 64;             // tables kept in the context at once

enum NPcolumnKind {
  kNPcolumnNumber = 1,   // most non-empty cells are numbers
  kNPcolumnText = 2,     // categories, names, dates and other text
};

struct NPcolumn {
  char name[kNPcolumnNameMax + 1];
  int kind;                    // kNPcolumnNumber or kNPcolumnText (0 until npTableFinish)
  float* values;               // number columns: one per row, NaN when not a number (null for text)
  uint8_t* valid;              // bitmap by row: number columns the cell is a number, text columns not empty
  uint32_t* offsets;           // rows + 1 offsets into text: the raw cell of row r is [offsets[r], offsets[r+1])
  char* text;                  // the cells' characters one after another (not terminated)
  uint64_t text_length, text_capacity;
  int64_t numbers;             // cells that are numbers
  int64_t missing;             // empty cells (counted by npTableFinish)
  int64_t non_numeric;         // cells that hold text which is not a number
  float lo, hi;                // range of the numbers (lo > hi when there are none)
};

// How one role (x, y, z, colour, size, label) reads the table.
enum NPmapRole { kNProleX, kNProleY, kNProleZ, kNProleColor, kNProleSize, kNProleLabel, kNProleCount };
enum NPscaleKind {
  kNPscaleLinear = 0,
  kNPscaleLog = 1,        // log10 of the value; values at or below 0 count as not numbers
  kNPscaleCategory = 2,   // text columns: one colour per category
};
enum NPcolorScale { kNPcolorSequential = 0, kNPcolorDiverging = 1, kNPcolorQualitative = 2 };

struct NPmapping {
  int column;        // -1: the role is not mapped
  int scale;         // NPscaleKind
  int colors;        // NPcolorScale of a colour mapping
  bool fixed;        // lo and hi were given by the user (values outside are clamped)
  bool guessed;      // chosen by the loader, not by the user
  bool as_is;        // an axis found by name: positions are the values themselves (1:1)
  float lo, hi;      // the data range mapped (after the log for log scales)
  float out_lo, out_hi;   // axes: the positions lo and hi land on; size: the radii
};

// Categories of a text column, the most frequent first.
constexpr int kNPcategoriesShown = 9;       // categories with a colour of their own; the rest are "other"
struct NPcategory {
  uint32_t first_row;   // a row holding it (its text is that row's cell)
  int64_t count;
};

struct NPtable {
  int id;                      // np_table_id of its glyphs (1 and up)
  char name[256];              // file name it came from
  int column_count;
  NPcolumn* columns;
  int64_t row_count;
  int64_t row_capacity;
  int32_t* node_of_row;        // id of each row's glyph, 0 none (left out, deleted)
  int64_t placed;              // rows that have a glyph
  int64_t left_out;            // rows left out for an empty or unreadable coordinate
  NPmapping map[kNProleCount]; // the mapping the glyphs show
  NPcategory* categories;      // the colour column's categories (text colouring), most frequent first
  int category_count;          // entries in categories (all of them; the first kNPcategoriesShown shown)
  int64_t color_missing;       // rows the colour mapping drew grey (empty or not a number)
  bool building;               // rows are still being added
  bool geo;                    // x and y are longitude and latitude (axis labels in degrees)
  bool z_height;               // z is a height beside longitude and latitude: scaled to a relief
  bool bind_pending;           // read back from a dataset: node_of_row is found from the scene when needed
  int32_t load_current;        // the glyph the load made current (its row is not shown until a pick; 0 none)
  struct NPtreeState* tree;    // the glyph tree its rows are grouped into (table/nptreescene.h), null: flat
  char tree_saved[256];        // grouping columns read back from a dataset, bound to its group glyphs when first needed
};

// ---- Building --------------------------------------------------------------------------------------
// The finite number the whole text [b, e) holds (blanks around it and a leading "+" allowed): the
// one rule by which a cell is a number. False for empty text and any other text.
bool npTableParse(const char* b, const char* e, float* out);
// A table of `columns` unnamed columns, or null after posting when out of memory.
NPtable* npTableNew(const char* name, int columns);
void npTableFree(NPtable* t);
// Sets column c's name (blanks around it dropped, cut at kNPcolumnNameMax).
void npTableSetName(NPtable* t, int c, const char* name, size_t length);
// Starts the next row; false after posting when out of memory (the row is not added).
bool npTableRowBegin(NPtable* t);
// Stores a cell of the current row: its raw text (doubled quotes become one when escaped).
// Returns true and sets *number when the whole cell is a finite number. A column set twice in a
// row keeps the first text.
bool npTableCell(NPtable* t, int c, const char* text, size_t length, bool escaped, float* number);
// Ends the current row: cells not set are empty.
void npTableRowEnd(NPtable* t);
// Drops the current row instead (a line that holds no row): nothing of it is kept.
void npTableRowCancel(NPtable* t);
// After the last row: decides each column's kind (number when numbers are the larger part of its
// non-empty cells) and frees what the kind does not use.
void npTableFinish(NPtable* t);

// ---- Reading -----------------------------------------------------------------------------------------
// True when the n characters at s spell name, compared without case (ASCII letters).
bool npTableNameIs(const char* s, size_t n, const char* name);
// Calls word(begin, length) for each word of the n characters at s, in order, until it returns
// true; returns whether one did. Words split at anything but letters and digits, and where a
// lower-case letter meets a capital: "Airport Name", "station_id", "cityName", "OriginLatitude".
template <class F>
bool npTableNameWords(const char* s, size_t n, F word) {
  auto alnum = [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 0; i < n;) {
    while (i < n && !alnum(s[i])) i++;
    if (i == n) break;
    size_t b = i++;
    while (i < n && alnum(s[i]) && !(isupper(static_cast<unsigned char>(s[i])) && islower(static_cast<unsigned char>(s[i - 1]))))
      i++;
    if (word(s + b, i - b)) return true;
  }
  return false;
}
// The column named `name` (compared without case, blanks around it ignored); -1 when none.
int npTableFind(const NPtable* t, const char* name);
// The cell as a number; false when it is empty, text, or the column is a text column.
bool npTableNumber(const NPtable* t, int c, int64_t row, float* out);
// The raw cell text and its length (not terminated); "" for a row or column out of range.
const char* npTableText(const NPtable* t, int c, int64_t row, size_t* length);
bool npTableMissing(const NPtable* t, int c, int64_t row);
// The names of the columns of one kind (0: all), ", " between them, into out (terminated, cut).
void npTableColumnList(const NPtable* t, int kind, char* out, size_t size);
// Fills t->categories for text column c (most frequent first, ties in the order met). False when
// out of memory.
bool npTableCategories(NPtable* t, int c);

// ---- Glyphs and the context ------------------------------------------------------------------------
// Records that the glyph of id `node_id` shows row `row` (0: none).
void npTableBindRow(NPtable* t, int64_t row, int node_id);
// The table of a glyph (its np_table_id), null when it has none.
NPtable* npTableOfNode(const NPnode* node, NPdata* data);
// The row of a glyph in its table, -1 when out of range.
int64_t npTableRowOfNode(const NPnode* node, const NPtable* t);
// A load made `node` current (a dataset's node table, or a kept table read after it): when it is a
// glyph of a table, that table's row panel waits for the user's pick (load_current). Scene lock held.
void npTableLoadMadeCurrent(const NPnode* node, NPdata* data);
// Adds t to the context's tables (taking ownership) and makes it the active one. Its id is kept
// when it is free (a table read back from a dataset), else the next free one is given. Returns the
// id, 0 (t freed) when the list is full. Scene lock held.
int npTableAdd(NPtable* t, NPdata* data);
NPtable* npTableById(int id, NPdata* data);
// A table id no table of the context has (for a table whose glyphs are made before it is added).
// Scene lock held.
int npTableNewId(NPdata* data);
// The table whose mapping the legend and axes show: the last added, null when none.
NPtable* npTableActive(NPdata* data);
// True while some glyph of t's rows is still in the scene (a table read back waiting for its glyphs
// counts as having them). Looks at most at the first 64 bound rows. Scene lock held.
bool npTableHasGlyphs(const NPtable* t, NPdata* data);
// Frees every table of the context (shutdown).
void npTablesFree(NPdata* data);
// The glyph ids bound to t's rows are looked up again from the scene when glyphs came from a
// node table (a reopened dataset): every glyph whose np_table_id is t->id. Scene lock held.
void npTableBindScene(NPtable* t, NPdata* data);
