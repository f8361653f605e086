// Mapping a table's columns onto its glyphs: which column drives x, y, z, colour, size and label,
// with which scale and range (the NPmapping record in nptable.h), and applying one role in one pass
// over the glyphs, so that the console's `map` changes a loaded scene in place.
#pragma once
#include <cstddef>
#include <cstdint>

struct NPdata;
struct NPnode;
struct NPtable;
struct NPmapRequest;

// Role by its word ("x", "y", "z", "color"/"colour", "size", "label"); -1 for any other word.
int npMapRoleByName(const char* word, size_t length);
const char* npMapRoleName(int role);
// Reads "COLUMN" or "COLUMN:log" (also ":lin") into a request. False for an empty name or an
// unknown suffix.
bool npMapRequestParse(const char* text, NPmapRequest* out);

// The column named `name` in t (without case). When there is none, posts one error line naming
// the columns that exist and returns -1.
int npTableMapFind(const NPtable* t, const char* name, NPdata* data);
// Sets role's mapping to column c (-1 clears it) with the scale (NPscaleKind; text columns always
// take categories) and, when fixed, the range lo..hi in data units; otherwise the range is the
// column's numbers (after the log). Axes land on the grid's extent, sizes between radii around
// `base` (the automatic size). Returns 0, or the error code it posted.
int npTableMapSet(NPtable* t, int role, int c, int scale, bool fixed, float lo, float hi, float base, NPdata* data);
// Applies role's mapping to the glyphs nodes[row] (null entries are skipped); positions, colour,
// size or label. Returns the glyphs it drew without a value (grey, hidden or the smallest size).
int64_t npTableMapApply(NPtable* t, int role, NPnode* const* nodes, NPdata* data);
// The value of row r for a role: f in 0..1 along the mapping's range (clamped); false when the cell
// gives none. Text columns give the category index in *category (0 the most frequent, -1 none).
bool npTableMapValue(const NPtable* t, int role, int64_t r, float* f);

// The automatic glyph radius of a set of points: 0.4 of the median distance from a point to its
// nearest neighbour (a sample of points, duplicates ignored), so that clusters stay apart; kept
// within 0.03% and 2% of the widest extent; 1 when every point is in one place.
float npTableAutoSize(NPnode* const* nodes, int64_t count);
// Sets every glyph's radius to the automatic size, unless a size column sizes it.
void npTableApplyAutoSize(NPtable* t, NPnode* const* nodes, NPdata* data);

// The glyph of each of t's rows, from the scene (null where a row has none or its glyph is gone);
// malloc'ed, row_count entries, null when out of memory. Scene lock held.
NPnode** npTableRowNodes(NPtable* t, NPdata* data);

// A plain table's mapping at the end of its load (the glyphs are not yet in the scene): the
// command line's requests, else the guesses the loader made (named axes 1:1, the value column,
// the label column by its name, else the first text column). guess_* are the loader's columns
// (-1 none); sized_by_name: a size column gives the glyphs' sizes as they are. Posts one line per
// mapped role naming its column.
void npTableMapLoad(NPtable* t, NPnode* const* nodes, const int guess[6], bool colours_given, bool sized_by_name,
                    NPdata* data);

// The console's `map ROLE COLUMN[:log] [MIN MAX]`: changes the active table's mapping and its
// glyphs in place (a scene change). args is the text after "map ". Returns 0 or a posted code.
int npTableMapCommand(const char* args, NPdata* data);
// The console's `row`: posts the current glyph's row as "column: value" lines.
int npTableRowPost(NPdata* data);
// The label column a table takes without a choice: a column named label, name, title, city or id,
// else the first text column; -1 none.
int npTableLabelGuess(const NPtable* t);

// ---- Ticks for the legend and the axes ----------------------------------------------------------------
constexpr int kNPticksMax = 16;
// Round values ("nice": 1, 2 or 5 times a power of ten apart) inside lo..hi, at most `most` of them
// (and at most kNPticksMax). Writes them to out and their step to *step. Returns how many.
int npTableTicks(double lo, double hi, int most, double* out, double* step);
// Ticks for a mapping's range: a log scale's ticks fall on powers of ten when it spans at least two.
struct NPmapping;
int npTableTicksFor(const NPmapping& m, double lo, double hi, int most, double* out, double* step);
// A tick's text: the value with as many decimals as the step needs; log scales (values are log10)
// show 10^v; geographic axes add degrees with E/W (x) or N/S (y).
void npTableTickText(double v, double step, int scale, int geoAxis, char* out, size_t size);
// The text of a data value in a mapping's units (a log scale's value shown as 10^v), 4 significant digits.
void npTableValueText(double v, int scale, char* out, size_t size);
