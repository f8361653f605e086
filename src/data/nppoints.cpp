// Plain CSV tables of points.
// Contents: column names and colour names; cells (quoted and plain); the header; recognition and the
// points load record; rows; whole-row cuts for the block reader; the finishing step; the tag match.
#include "data/nppoints.h"
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/npdata.h"
#include "data/npload.h"
#include "data/npnodecsv.h"
#include "data/nppaths.h"
#include "data/nptagtable.h"
#include "node/npnode.h"
#include "node/npnodetag.h"
#include "node/nppalette.h"
#include "table/nptable.h"
#include "table/nptablefile.h"
#include "table/nptablemap.h"
#include "table/nptreescene.h"
#include "types/npparse.h"
#include "types/nptypes.h"

namespace {

// ---- Column names and colour names -------------------------------------------------------------

enum NPpointRole {
  kRoleNone, kRoleX, kRoleY, kRoleZ, kRoleLon, kRoleLat, kRoleHeight, kRoleSize, kRoleR, kRoleG, kRoleB,
  kRoleColor, kRoleLabel, kRoleValue, kRoleCount
};

struct NPpointName {
  const char* name;   // lower case
  int role;
};
constexpr NPpointName kNPpointNames[] = {
    {"x", kRoleX},          {"y", kRoleY},           {"z", kRoleZ},
    {"lon", kRoleLon},      {"lng", kRoleLon},       {"long", kRoleLon},       {"longitude", kRoleLon},
    {"lat", kRoleLat},      {"latitude", kRoleLat},
    {"height", kRoleHeight}, {"alt", kRoleHeight},   {"altitude", kRoleHeight}, {"elevation", kRoleHeight},
    {"size", kRoleSize},    {"scale", kRoleSize},
    {"r", kRoleR},          {"red", kRoleR},         {"g", kRoleG},            {"green", kRoleG},
    {"b", kRoleB},          {"blue", kRoleB},
    {"color", kRoleColor},  {"colour", kRoleColor},
    {"label", kRoleLabel},  {"name", kRoleLabel},    {"title", kRoleLabel},
};

// Column names that number rows or places rather than measure anything: never the colouring value.
constexpr const char* kNPpointIdNames[] = {"id",  "index",    "idx",      "row",      "#",           "record_id",
                                           "zip", "zipcode",  "zip_code", "postcode", "postal_code", "fips"};

struct NPcolorName {
  const char* name;
  uint8_t r, g, b;
};
constexpr NPcolorName kNPcolorNames[] = {
    {"black", 0, 0, 0},         {"white", 255, 255, 255},  {"red", 255, 0, 0},          {"green", 0, 128, 0},
    {"lime", 0, 255, 0},        {"blue", 0, 0, 255},       {"yellow", 255, 255, 0},     {"cyan", 0, 255, 255},
    {"aqua", 0, 255, 255},      {"magenta", 255, 0, 255},  {"fuchsia", 255, 0, 255},    {"orange", 255, 165, 0},
    {"purple", 128, 0, 128},    {"violet", 238, 130, 238}, {"pink", 255, 192, 203},     {"brown", 165, 42, 42},
    {"gray", 128, 128, 128},    {"grey", 128, 128, 128},   {"silver", 192, 192, 192},   {"gold", 255, 215, 0},
    {"navy", 0, 0, 128},        {"teal", 0, 128, 128},     {"olive", 128, 128, 0},      {"maroon", 128, 0, 0},
    {"darkred", 139, 0, 0},     {"darkgreen", 0, 100, 0},  {"darkblue", 0, 0, 139},     {"lightblue", 173, 216, 230},
    {"lightgreen", 144, 238, 144}, {"lightgray", 211, 211, 211}, {"lightgrey", 211, 211, 211},
    {"darkgray", 169, 169, 169}, {"darkgrey", 169, 169, 169}, {"beige", 245, 245, 220}, {"tan", 210, 180, 140},
    {"coral", 255, 127, 80},    {"salmon", 250, 128, 114}, {"khaki", 240, 230, 140},    {"indigo", 75, 0, 130},
    {"turquoise", 64, 224, 208}, {"crimson", 220, 20, 60},
};

// Palette rules the points keep to: the value colouring runs through a 128-colour palette, the
// current node's or else the rainbow heatmap (2); black is colour 18 of the 20 distinct colours, so
// that a black glyph (0, 0, 0) reads back black rather than taking its palette colour.
constexpr int kNPpointPaletteDefault = 2;
constexpr int kNPpointPaletteSteps = kNPpaletteLarge;
constexpr int kNPpointBlackIndex = 18;
// Packed tag mode of a point glyph: hidden, box mode 2, font 0, tag scale 1.0 (shown by setting
// tag_mode 1 when the table has labels; the label layout keeps them from overlapping).
constexpr int32_t kNPpointTagHidden = 16 * 2 + 65536 * 1000;
// Errors posted per load before they are only counted.
constexpr int kNPpointErrorsPosted = 3;
// Data rows read at open time to find the value column.
constexpr int kNPpointSampleRows = 64;

inline bool npIsLineEnd(char c) { return c == '\n' || c == '\r'; }
inline bool npIsBlank(char c) { return c == ' ' || c == '\t'; }
inline char npLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ---- Cells -------------------------------------------------------------------------------------

// One cell of a row. Plain cells are [begin, end) with blanks trimmed; a quoted cell is the text
// between its quotes, where doubled quotes (escaped) stand for one.
struct NPcell {
  const char* begin;
  const char* end;
  bool escaped;   // holds doubled quotes: copy it with npCellCopy
  bool broken;    // an unclosed quote or text after the closing quote
};

// The closing quote of the quoted cell opened at q (q points at the opening quote), or null when
// it is not closed within kNPpointQuoteScan characters or before end. *escaped is set when the
// cell holds doubled quotes.
const char* npQuoteClose(const char* q, const char* end, bool* escaped) {
  const char* limit = (static_cast<size_t>(end - q) > kNPpointQuoteScan) ? q + kNPpointQuoteScan : end;
  for (const char* p = q + 1; p < limit; p++) {
    if (*p == '\0') return nullptr;
    if (*p != '"') continue;
    if (p + 1 < end && p[1] == '"') {
      *escaped = true;
      p++;
      continue;
    }
    return p;
  }
  return nullptr;
}

// First line end (or NUL, or end) at or after p.
const char* npLineEndFrom(const char* p, const char* end) {
  while (p < end && !npIsLineEnd(*p) && *p != '\0') p++;
  return p;
}

// Reads the cell at p; returns the character that ends it: the "," before the next cell, the
// row's line end, a NUL or end. A quote left open ends the row at the first line end after it.
const char* npReadCell(const char* p, const char* end, NPcell* cell) {
  *cell = NPcell{p, p, false, false};
  while (p < end && npIsBlank(*p)) p++;
  if (p < end && *p == '"') {
    bool escaped = false;
    const char* close = npQuoteClose(p, end, &escaped);
    if (!close) {
      cell->broken = true;
      cell->begin = cell->end = p;
      return npLineEndFrom(p, end);
    }
    cell->begin = p + 1;
    cell->end = close;
    cell->escaped = escaped;
    p = close + 1;
    while (p < end && npIsBlank(*p)) p++;
    if (p < end && *p != ',' && !npIsLineEnd(*p) && *p != '\0') {
      cell->broken = true;
      while (p < end && *p != ',' && !npIsLineEnd(*p) && *p != '\0') p++;
    }
    return p;
  }
  const char* b = p;
  while (p < end && *p != ',' && !npIsLineEnd(*p) && *p != '\0') p++;
  const char* e = p;
  while (e > b && npIsBlank(e[-1])) e--;
  cell->begin = b;
  cell->end = e;
  return p;
}

// Copies the cell's text into out (at most max characters, terminated): doubled quotes become
// one and line feeds carriage returns, as titles of tag files are kept. Returns the characters.
size_t npCellCopy(const NPcell& c, char* out, size_t max) {
  size_t n = 0;
  for (const char* p = c.begin; p < c.end && n < max; p++) {
    char ch = *p;
    if (ch == '"' && c.escaped && p + 1 < c.end && p[1] == '"') p++;
    out[n++] = ch == '\n' ? '\r' : ch;
  }
  out[n] = '\0';
  return n;
}

bool npCellEmpty(const NPcell& c) {
  const char* b = c.begin;
  const char* e = c.end;
  while (b < e && npIsBlank(*b)) b++;
  return b == e;
}

// Reads a finite number from the whole cell (blanks around it allowed, a leading "+" too).
// Returns false for an empty cell or any other text.
bool npCellNumber(const NPcell& c, float* out) { return npTableParse(c.begin, c.end, out); }

// A colour name or "#rrggbb" / "#rgb" (any case). Returns false when it names no colour.
bool npCellColor(const NPcell& c, uint8_t rgb[3]) {
  char s[32];
  const char* b = c.begin;
  const char* e = c.end;
  while (b < e && npIsBlank(*b)) b++;
  while (e > b && npIsBlank(e[-1])) e--;
  size_t n = static_cast<size_t>(e - b);
  if (n == 0 || n >= sizeof s) return false;
  for (size_t i = 0; i < n; i++) s[i] = npLower(b[i]);
  s[n] = '\0';
  if (s[0] == '#') {
    auto hex = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      return -1;
    };
    if (n == 7 || n == 4) {
      int step = n == 7 ? 2 : 1;
      for (int k = 0; k < 3; k++) {
        int hi = hex(s[1 + k * step]), lo = step == 2 ? hex(s[2 + k * step]) : hi;
        if (hi < 0 || lo < 0) return false;
        rgb[k] = static_cast<uint8_t>(hi * 16 + lo);
      }
      return true;
    }
    return false;
  }
  // Spaces, "-" and "_" in a name are ignored ("light blue", "dark-green").
  size_t k = 0;
  for (size_t i = 0; i < n; i++)
    if (s[i] != ' ' && s[i] != '-' && s[i] != '_') s[k++] = s[i];
  s[k] = '\0';
  for (const NPcolorName& cn : kNPcolorNames) {
    if (!strcmp(cn.name, s)) {
      rgb[0] = cn.r;
      rgb[1] = cn.g;
      rgb[2] = cn.b;
      return true;
    }
  }
  return false;
}

// Calls fn(k, cell) for the cells of the row at c (k counts from 0) until fn returns false or the row
// ends. Returns the character after the last cell read: the row's line end, a NUL or end.
template <typename F>
const char* npForEachCell(const char* c, const char* end, F fn) {
  for (int k = 0; c < end; k++) {
    NPcell cell;
    const char* next = npReadCell(c, end, &cell);
    bool more = fn(k, cell);
    c = next;
    if (!more || c >= end || *c != ',') break;
    c++;
  }
  return c;
}

// ---- Header --------------------------------------------------------------------------------------

constexpr int kNPpointColumnsMax = 4096;   // header columns looked at; later ones are ignored

// Reads the first line's names into the roles (first column of a name wins). Returns the columns.
// Words of a longer name that give its column a place on a map when no column has the plain name:
// "latitude_deg", "OriginLatitude", "start lng", "elevation_ft".
constexpr NPpointName kNPpointNameWords[] = {
    {"lon", kRoleLon},       {"lng", kRoleLon},       {"longitude", kRoleLon},  {"lat", kRoleLat},
    {"latitude", kRoleLat},  {"alt", kRoleHeight},    {"altitude", kRoleHeight}, {"elevation", kRoleHeight},
    {"height", kRoleHeight},
};

// The map role a word of name gives it (words split at blanks, "_", "-", "." and lower-to-upper case
// changes), kRoleNone when none.
int npNameWordRole(const char* s, size_t n) {
  int role = kRoleNone;
  npTableNameWords(s, n, [&role](const char* b, size_t k) {
    for (const NPpointName& w : kNPpointNameWords)
      if (npTableNameIs(b, k, w.name)) {
        role = w.role;
        return true;
      }
    return false;
  });
  return role;
}

int npHeaderRoles(const char* text, size_t length, int col[kRoleCount], uint8_t* roles, bool* idLike) {
  size_t start = npSkipBOM(text, length);
  start += npSkipSpace(text + start, length - start);
  const char* p = text + start;
  const char* end = text + length;
  for (int r = 0; r < kRoleCount; r++) col[r] = -1;
  int columns = 0;
  int byWord[kRoleCount];   // the first column whose name holds a map word, per role
  for (int& w : byWord) w = -1;
  npForEachCell(p, end, [&](int c, const NPcell& cell) {
    char name[64];
    size_t n = npCellCopy(cell, name, sizeof name - 1);
    while (n > 0 && npIsBlank(name[n - 1])) name[--n] = '\0';
    const char* s = name;
    while (*s && npIsBlank(*s)) s++;
    size_t len = strlen(s);
    int role = kRoleNone;
    for (const NPpointName& pn : kNPpointNames)
      if (npTableNameIs(s, len, pn.name)) role = pn.role;
    bool id = false;
    for (const char* in : kNPpointIdNames) id = id || npTableNameIs(s, len, in);
    if (len > 3 && npTableNameIs(s + len - 3, 3, "_id")) id = true;
    if (role != kRoleNone && col[role] >= 0) role = kRoleNone;   // a repeated name: the first wins
    if (role != kRoleNone) col[role] = c;
    if (role == kRoleNone && !id) {
      int w = npNameWordRole(s, len);
      if (w != kRoleNone && byWord[w] < 0) byWord[w] = c;
      // Another longitude or latitude (a flight's destination, say) places something too: it is
      // never the guessed colouring value, though it can be mapped.
      id = w == kRoleLon || w == kRoleLat;
    }
    if (roles) roles[c] = static_cast<uint8_t>(role);
    if (idLike) idLike[c] = id;
    columns = c + 1;
    return columns < kNPpointColumnsMax;
  });
  // Longitude and latitude from words of longer names, both or neither; a height with them.
  bool plain = col[kRoleLon] >= 0 || col[kRoleLat] >= 0 || col[kRoleX] >= 0 || col[kRoleY] >= 0;
  if (!plain && byWord[kRoleLon] >= 0 && byWord[kRoleLat] >= 0) {
    for (int r : {kRoleLon, kRoleLat, kRoleHeight}) {
      if (byWord[r] < 0 || col[r] >= 0) continue;
      col[r] = byWord[r];
      if (roles) roles[byWord[r]] = static_cast<uint8_t>(r);
    }
  }
  return columns;
}

// Names the table's columns after the first line's cells.
void npHeaderNames(const char* text, size_t length, NPtable* t) {
  size_t start = npSkipBOM(text, length);
  start += npSkipSpace(text + start, length - start);
  npForEachCell(text + start, text + length, [&](int c, const NPcell& cell) {
    if (c >= t->column_count) return false;
    char name[kNPcolumnNameMax + 1];
    size_t n = npCellCopy(cell, name, kNPcolumnNameMax);
    npTableSetName(t, c, name, n);
    return true;
  });
}

bool npRolesNameCoordinates(const int col[kRoleCount]) {
  int xyz = (col[kRoleX] >= 0) + (col[kRoleY] >= 0) + (col[kRoleZ] >= 0);
  return xyz >= 2 || (col[kRoleLon] >= 0 && col[kRoleLat] >= 0);
}

}  // namespace

// ---- The points load record --------------------------------------------------------------------

struct NPpointsLoad {
  int columns;                  // header columns read
  uint8_t* role;                // role of each column
  int col[kRoleCount];          // column of each role, -1 none
  int cx, cy, cz;               // columns giving x, y and z (-1: 0)
  int palette;                  // palette of the value colouring
  bool by_value;                // colour by the value column (no colour columns)
  bool value_pending;           // the first block held no whole row: the first row picks the column
  bool* id_like;                // columns that number rows (never the value)
  bool rgb;                     // r, g, b columns colour the glyphs
  int64_t row_number;           // data rows met so far (the file id and record id of the next is +1)
  int good_rows;                // rows that gave a glyph
  int errors;                   // rows that could not be read, and unreadable cells
  int blank_rows;               // rows left out for an empty x or y
  bool z_relief;                // z is a height scaled to a relief (the view looks from above)
  // Per file id (1..row_number), what the finishing step needs.
  float* value;                 // colouring value, NaN when the cell was empty or unreadable
  float* rgb_raw;               // r, g, b as read (NaN when not given)
  uint8_t* scale_given;         // 1: the size column gave this row's scale
  int64_t capacity;             // entries allocated in the arrays above
  float value_lo, value_hi;     // range of the colouring value
  float rgb_hi;                 // largest r, g or b read
  NPfloatXYZ lo, hi;            // range of the positions
  bool labels;                  // the table has a label column
  char* label_text;             // the labels one after another (not terminated)
  int64_t label_length, label_capacity;
  int64_t* label_at;            // per file id: start in label_text, -1 without a label
  int32_t* label_size;          // per file id: characters of the label
  NPnode glyph;                 // the stored columns of a default point glyph
  char label[kNPtagTitleMax + 1];
  NPtable* table;               // every column of every row, kept for mapping and the picked row
  int table_id;                 // its id once it is the context's
};

namespace {

// Posts a row's error while the load has posted fewer than kNPpointErrorsPosted; the caller counts
// the row once.
void npPointError(const NPpointsLoad* p, int code, int64_t row, const char* what, NPdata* data) {
  if (p->errors < kNPpointErrorsPosted)
    npPostMsgF(kNPmsgErr, data, "err %d - point row %lld: %s", code, static_cast<long long>(row), what);
}

// Grows the per-row arrays to hold file id `id`. Returns false after posting when out of memory.
bool npPointsReserve(NPpointsLoad* p, int64_t id) {
  if (id < p->capacity) return true;
  int64_t want = p->capacity ? p->capacity * 2 : 4096;
  while (want <= id) want *= 2;
  if (p->by_value) {
    auto* v = static_cast<float*>(npRealloc(p->value, sizeof(float) * static_cast<size_t>(want), 4705));
    if (!v) return false;
    p->value = v;
  }
  if (p->rgb) {
    auto* v = static_cast<float*>(npRealloc(p->rgb_raw, sizeof(float) * 3 * static_cast<size_t>(want), 4706));
    if (!v) return false;
    p->rgb_raw = v;
  }
  auto* s = static_cast<uint8_t*>(npRealloc(p->scale_given, static_cast<size_t>(want), 4707));
  if (!s) return false;
  p->scale_given = s;
  if (p->labels) {
    auto* at = static_cast<int64_t*>(npRealloc(p->label_at, sizeof(int64_t) * static_cast<size_t>(want), 4713));
    if (!at) return false;
    p->label_at = at;
    auto* size = static_cast<int32_t*>(npRealloc(p->label_size, sizeof(int32_t) * static_cast<size_t>(want), 4714));
    if (!size) return false;
    p->label_size = size;
  }
  p->capacity = want;
  return true;
}

// Appends a label to the label text and returns its start, or -1 when memory runs out.
int64_t npPointsKeepLabel(NPpointsLoad* p, const char* text, size_t n) {
  if (p->label_length + static_cast<int64_t>(n) > p->label_capacity) {
    int64_t want = p->label_capacity ? p->label_capacity * 2 : 65536;
    while (want < p->label_length + static_cast<int64_t>(n)) want *= 2;
    auto* grown = static_cast<char*>(npRealloc(p->label_text, static_cast<size_t>(want), 4715));
    if (!grown) return -1;
    p->label_text = grown;
    p->label_capacity = want;
  }
  int64_t at = p->label_length;
  memcpy(p->label_text + at, text, n);
  p->label_length += static_cast<int64_t>(n);
  return at;
}

// The first column without a role (and not a row number) whose cells in the first rows are all
// numbers, at least one of them given; -1 when there is none, -2 when text holds no whole row.
int npFindValueColumn(const NPpointsLoad* p, const char* text, size_t length, const bool* idLike) {
  const char* end = text + length;
  const char* row = text + npSkipBOM(text, length);
  row = npLineEndFrom(row, end);
  std::vector<int> numeric(static_cast<size_t>(p->columns), 0);   // 0 unseen, 1 numbers, -1 text
  int whole = 0;
  for (int n = 0; n < kNPpointSampleRows && row < end; n++) {
    while (row < end && npIsLineEnd(*row)) row++;
    if (row >= end || *row == '\0') break;
    if (npPointsRowsEnd(row, static_cast<size_t>(end - row), 1) == 0) break;   // cut by the block end
    whole++;
    row = npForEachCell(row, end, [&](int k, const NPcell& cell) {
      if (k < p->columns && p->role[k] == kRoleNone && !idLike[k] && !npCellEmpty(cell)) {
        float v;
        int& state = numeric[static_cast<size_t>(k)];
        if (cell.broken || !npCellNumber(cell, &v)) state = -1;
        else if (state == 0) state = 1;
      }
      return true;
    });
  }
  for (int k = 0; k < p->columns; k++)
    if (numeric[static_cast<size_t>(k)] == 1) return k;
  return whole ? -1 : -2;
}

// Picks the value column from the first row when the first block held none (see npFindValueColumn).
void npPickValueColumn(NPpointsLoad* p, const char* c, const char* end) {
  p->value_pending = false;
  p->by_value = false;
  npForEachCell(c, end, [&](int k, const NPcell& cell) {
    float v;
    if (k < p->columns && p->role[k] == kRoleNone && !p->id_like[k] && !cell.broken && npCellNumber(cell, &v)) {
      p->col[kRoleValue] = k;
      p->role[k] = kRoleValue;
      p->by_value = true;
      return false;
    }
    return true;
  });
}

// The stored columns of a default point glyph: a sphere on the load target grid, tag hidden.
void npPointGlyph(NPnode* g) {
  *g = NPnode{};
  npNodeDefaults(g);
  g->type = kNPnodeGlyph;
  g->branch_level = 1;
  g->np_topo_id = 2;       // sphere: a plain dot at its coordinates
  g->np_geometry_id = 3;   // solid sphere
  npNodeTagOffset(g);
}

// Opens a points load on the table whose first block is text: reads the header's roles, finds
// the value column and picks the palette. Returns false (nothing allocated) when out of memory.
bool npPointsOpen(NPloadState* s, const char* text, size_t length, NPdata* data) {
  auto* p = static_cast<NPpointsLoad*>(npCalloc(1, sizeof(NPpointsLoad), 4701));
  if (!p) return false;
  p->role = static_cast<uint8_t*>(npCalloc(kNPpointColumnsMax, 1, 4702));
  p->id_like = static_cast<bool*>(npCalloc(kNPpointColumnsMax, sizeof(bool), 4703));
  if (!p->role || !p->id_like) {
    npPointsFree(p);
    return false;
  }
  p->columns = npHeaderRoles(text, length, p->col, p->role, p->id_like);
  if (!data->table.keep_off) {
    p->table = npTableNew(npFileNameFromPath(s->path), p->columns);
    if (!p->table) {
      npPointsFree(p);
      return false;
    }
    npHeaderNames(text, length, p->table);
  }
  bool geo = p->col[kRoleX] < 0 && p->col[kRoleY] < 0;
  p->cx = geo ? p->col[kRoleLon] : p->col[kRoleX];
  p->cy = geo ? p->col[kRoleLat] : p->col[kRoleY];
  p->cz = p->col[kRoleZ] >= 0 ? p->col[kRoleZ] : (geo ? p->col[kRoleHeight] : -1);
  // Axes the command line maps take their columns (scaled to the grid when the load finishes).
  int* axis[3] = {&p->cx, &p->cy, &p->cz};
  for (int a = 0; a < 3; a++) {
    const char* want = data->table.request[a].column;
    int c = want[0] ? npTableFind(p->table, want) : -1;
    if (c < 0) continue;
    *axis[a] = c;
    if (p->role[c] == kRoleNone || p->role[c] == kRoleValue) p->role[c] = static_cast<uint8_t>(kRoleX + a);
  }
  p->rgb = p->col[kRoleR] >= 0 || p->col[kRoleG] >= 0 || p->col[kRoleB] >= 0;
  if (!p->rgb && p->col[kRoleColor] < 0) {
    int v = npFindValueColumn(p, text, length, p->id_like);
    if (v >= 0) {
      p->col[kRoleValue] = v;
      p->role[v] = kRoleValue;
      p->by_value = true;
    } else if (v == -2) {
      p->by_value = p->value_pending = true;
    }
  }
  p->value_lo = INFINITY;
  p->value_hi = -INFINITY;
  p->rgb_hi = 0.0f;
  p->lo = {INFINITY, INFINITY, INFINITY};
  p->hi = {-INFINITY, -INFINITY, -INFINITY};
  npPointGlyph(&p->glyph);
  {
    NPsceneGuard hold(data);
    NPnode* current = data->node.current_node;
    int palette = current ? current->np_palette_id : 0;
    p->palette = npPaletteSize(palette) == kNPpaletteLarge ? palette : kNPpointPaletteDefault;
  }
  p->labels = p->col[kRoleLabel] >= 0 && !p->table;
  npPointsFree(s->points);
  s->points = p;
  npPrintF("points table: %d columns, x: %d y: %d z: %d%s%s%s\n", p->columns, p->cx + 1, p->cy + 1, p->cz + 1,
           p->col[kRoleLabel] >= 0 ? ", labels" : "", p->rgb || p->col[kRoleColor] >= 0 ? ", colours" : "",
           p->by_value ? ", coloured by value" : "");
  return true;
}

// The first rows of the table at text as a table of their own: the header's names, the cells of up
// to kNPpointSampleRows rows, the column kinds decided. Null when out of memory.
NPtable* npPointsSample(const char* text, size_t length, int columns) {
  NPtable* t = npTableNew("", columns);
  if (!t) return nullptr;
  npHeaderNames(text, length, t);
  const char* end = text + length;
  const char* row = npLineEndFrom(text + npSkipBOM(text, length), end);
  for (int n = 0; n < kNPpointSampleRows && row < end; n++) {
    while (row < end && npIsLineEnd(*row)) row++;
    if (row >= end || *row == '\0' || npPointsRowsEnd(row, static_cast<size_t>(end - row), 1) == 0) break;
    if (!npTableRowBegin(t)) break;
    row = npForEachCell(row, end, [&](int k, const NPcell& cell) {
      float v;
      if (k < columns) npTableCell(t, k, cell.begin, static_cast<size_t>(cell.end - cell.begin), cell.escaped, &v);
      return true;
    });
    npTableRowEnd(t);
  }
  npTableFinish(t);
  return t;
}

// True (the table refused, s->kind_refused) when the command line maps an axis to a column that
// holds text in the sample's rows (dates, names): such an axis would place no row, so the one error
// the mapping gives stands for an error per row and an empty picture.
bool npPointsAxisText(NPloadState* s, NPtable* sample, NPdata* data) {
  if (!sample || sample->row_count == 0) return false;
  for (int role : {kNProleX, kNProleY, kNProleZ}) {
    const char* want = data->table.request[role].column;
    int c = want[0] ? npTableFind(sample, want) : -1;
    if (c < 0 || sample->columns[c].kind != kNPcolumnText) continue;
    npTableMapSet(sample, role, c, kNPscaleLinear, false, 0, 0, 0, data);
    s->kind_refused = true;
    return true;
  }
  return false;
}

// A table that names its coordinate columns, refused when the command line maps an axis to a text
// column (see npPointsAxisText).
bool npPointsAxesRefused(NPloadState* s, const char* text, size_t length, NPdata* data) {
  const NPmapRequest* req = data->table.request;
  if (!req[kNProleX].column[0] && !req[kNProleY].column[0] && !req[kNProleZ].column[0]) return false;
  int col[kRoleCount];
  int columns = npHeaderRoles(text, length, col, nullptr, nullptr);
  NPtable* t = columns > 0 ? npPointsSample(text, length, columns) : nullptr;
  bool refused = npPointsAxisText(s, t, data);
  npTableFree(t);
  return refused;
}

// A table that names no coordinate columns: it loads as points when the command line maps x and y
// to two of its columns that hold numbers. Otherwise, when its first rows hold two or more number
// columns, it is refused with one error that names them and the flags that would map them; with a
// single number column, with one error that says a picture needs two and names a column to group
// by, if any (s->kind_refused).
bool npPointsMappedAxes(NPloadState* s, const char* text, size_t length, NPdata* data) {
  int col[kRoleCount];
  int columns = npHeaderRoles(text, length, col, nullptr, nullptr);
  if (columns < 1) return false;
  NPtable* t = npPointsSample(text, length, columns);
  if (!t) return false;
  const NPmapRequest* req = data->table.request;
  bool mapped = req[kNProleX].column[0] && req[kNProleY].column[0] && npTableFind(t, req[kNProleX].column) >= 0 &&
                npTableFind(t, req[kNProleY].column) >= 0;
  if (npPointsAxisText(s, t, data) || mapped) {
    bool refused = s->kind_refused;
    npTableFree(t);
    return !refused;
  }
  int numbers[2] = {-1, -1}, count = 0;
  for (int c = 0; c < columns; c++)
    if (t->columns[c].kind == kNPcolumnNumber) {
      if (count < 2) numbers[count] = c;
      count++;
    }
  auto flagName = [](const char* name, char* out, size_t size) {   // quoted when it holds blanks
    snprintf(out, size, strpbrk(name, " \t") ? "\"%s\"" : "%s", name);
  };
  if (count >= 2 && t->row_count > 0) {
    char list[768];
    npTableColumnList(t, kNPcolumnNumber, list, sizeof list);
    char fx[80], fy[80];
    flagName(t->columns[numbers[0]].name, fx, sizeof fx);
    flagName(t->columns[numbers[1]].name, fy, sizeof fy);
    npPostMsgF(kNPmsgErr, data,
               "err %d - no coordinate columns (x, y or longitude, latitude); number columns: %s; map two of them, "
               "e.g. --x %s --y %s",
               6941, list, fx, fy);
    s->kind_refused = true;
  } else if (count == 1 && t->row_count > 0) {
    int byText = -1;
    for (int c = 0; c < columns && byText < 0; c++)
      if (t->columns[c].kind == kNPcolumnText) byText = c;
    char group[120] = "";
    if (byText >= 0) {
      char ft[80];
      flagName(t->columns[byText].name, ft, sizeof ft);
      snprintf(group, sizeof group, ", or group the rows: --tree %s", ft);
    }
    npPostMsgF(kNPmsgErr, data,
               "err %d - no coordinate columns (x, y or longitude, latitude) and one number column: %s; a picture "
               "needs two, e.g. x and y columns%s",
               7800, t->columns[numbers[0]].name, group);
    s->kind_refused = true;
  }
  npTableFree(t);
  return false;
}

}  // namespace

// True when the first line names at least two columns (a table of the user's own).
static bool npPointsAnyHeader(const char* text, size_t length) {
  int col[kRoleCount];
  return npHeaderRoles(text, length, col, nullptr, nullptr) >= 2;
}

size_t npLoadTableKind(NPloadState* s, const char* text, size_t length, int* mapType, int* version,
                       NPdata* data) {
  data = npData(data);
  // Texts this short are never one of tavu's tables; npCSVTableKind reports them as unknown.
  constexpr size_t kTavuTableMin = 40;
  size_t pos = 0;
  int type = kNPmapNull, ver = 0;
  if (text && s && npTableFileHeader(text, length)) {   // a kept table: read whole by its own reader
    s->table_file = true;
    if (mapType) *mapType = kNPmapNull;
    if (version) *version = 0;
    return 0;
  }
  if (text && length >= kTavuTableMin) pos = npCSVTableKind(text, length, &type, &ver);
  // A table without coordinate columns is read as points too when its rows are to be grouped into
  // trees (the groups give the places), and is then not refused for want of them.
  bool grouped = false;
  if (type == kNPmapNull && text && s) {
    NPsceneGuard hold(data);
    grouped = data->table.tree_request[0] != '\0';
  }
  if (type == kNPmapNull && text && s &&
      ((npPointsHeader(text, length) && !npPointsAxesRefused(s, text, length, data)) ||
       (!s->kind_refused && ((grouped && npPointsAnyHeader(text, length)) || npPointsMappedAxes(s, text, length, data)))) &&
      npPointsOpen(s, text, length, data)) {
    type = kNPmapNode;
    ver = 4;
    pos = npSkipBOM(text, length);
  } else if (type == kNPmapNull && !(s && s->kind_refused) && (!text || length < kTavuTableMin)) {
    pos = npCSVTableKind(text, length, &type, &ver);
  }
  if (mapType) *mapType = type;
  if (version) *version = ver;
  return pos;
}

bool npPointsHeader(const char* text, size_t length) {
  if (!text) return false;
  int col[kRoleCount];
  npHeaderRoles(text, length, col, nullptr, nullptr);
  return npRolesNameCoordinates(col);
}

void npPointsFree(NPpointsLoad* p) {
  if (!p) return;
  free(p->role);
  free(p->id_like);
  free(p->value);
  free(p->rgb_raw);
  free(p->scale_given);
  free(p->label_text);
  free(p->label_at);
  free(p->label_size);
  npTableFree(p->table);
  free(p);
}

// ---- Rows --------------------------------------------------------------------------------------------

bool npPointsRowParse(const char** cursor, const char* end, NPpointsLoad* p, NPnodeRow* row, NPdata* data) {
  data = npData(data);
  const char* c = *cursor;
  if (!p) return false;
  int64_t number = p->row_number + 1;
  if (p->value_pending) npPickValueColumn(p, c, end);
  float xyz[3] = {0.0f, 0.0f, 0.0f};
  float size = 0.0f, value = NAN, rgb[3] = {NAN, NAN, NAN};
  bool sized = false, named = false, any = false, bad = false, lost = false, blankAxis = false;
  uint8_t color[3] = {0, 0, 0};
  p->label[0] = '\0';
  bool labelled = false;
  NPtable* t = p->table;
  bool kept = t && npTableRowBegin(t);
  if (t && !kept) {   // out of memory: the load goes on without its table
    npTableFree(t);
    p->table = t = nullptr;
  }
  c = npForEachCell(c, end, [&](int k, const NPcell& cell) {
    int role = k < p->columns ? static_cast<int>(p->role[k]) : static_cast<int>(kRoleNone);
    float cellValue = 0.0f;
    bool isNumber = false;
    if (kept && k < p->columns)
      isNumber = npTableCell(t, k, cell.begin, static_cast<size_t>(cell.end - cell.begin), cell.escaped, &cellValue);
    else isNumber = npCellNumber(cell, &cellValue);
    bool empty = !cell.broken && npCellEmpty(cell);
    if (!empty) any = true;
    else if (k == p->cx || k == p->cy) blankAxis = true;   // left out, never placed at 0
    if (cell.broken) {
      if (!bad) npPointError(p, 4708, number, "quote not closed or text after a closing quote", data);
      bad = true;
      lost = true;
    } else if (!empty && role != kRoleNone) {
      float v = 0.0f;
      switch (role) {
        case kRoleLabel:   // labels come from the kept table when there is one
          if (p->labels) {
            npCellCopy(cell, p->label, kNPtagFileTitleMax);
            labelled = true;
          }
          break;
        case kRoleColor:
          if (npCellColor(cell, color)) {
            named = true;
          } else {
            if (!bad) npPointError(p, 4709, number, "unknown colour", data);
            bad = true;
          }
          break;
        default:
          v = cellValue;
          if (!isNumber) {
            bool coordinate = k == p->cx || k == p->cy || k == p->cz;
            if (!bad) npPointError(p, 4710, number, coordinate ? "coordinate is not a number" : "cell is not a number", data);
            bad = true;
            if (coordinate) lost = true;
            break;
          }
          if (k == p->cx) xyz[0] = v;
          else if (k == p->cy) xyz[1] = v;
          else if (k == p->cz) xyz[2] = v;
          else if (role == kRoleSize) {
            if (v >= 0.0f) {
              size = v;
              sized = true;
            } else {
              if (!bad) npPointError(p, 4711, number, "negative size", data);
              bad = true;
            }
          } else if (role == kRoleR) rgb[0] = v;
          else if (role == kRoleG) rgb[1] = v;
          else if (role == kRoleB) rgb[2] = v;
          else if (role == kRoleValue) value = v;
          break;
      }
    }
    return true;
  });
  *cursor = c;
  if (!any && !bad) {   // a row of empty cells holds no point
    if (kept) npTableRowCancel(t);
    return false;
  }
  if (kept) npTableRowEnd(t);
  p->row_number = number;
  if (bad) p->errors++;
  // Cells a short row does not reach are empty too.
  if (p->cx >= 0 && !lost && !blankAxis && t && npTableMissing(t, p->cx, number - 1)) blankAxis = true;
  if (p->cy >= 0 && !lost && !blankAxis && t && npTableMissing(t, p->cy, number - 1)) blankAxis = true;
  if (blankAxis) p->blank_rows++;
  if (lost || blankAxis) return false;
  if (number >= kNPnodeMax || !npPointsReserve(p, number)) {
    npPointError(p, 4712, number, "too many rows", data);
    if (!bad) p->errors++;
    return false;
  }
  p->good_rows++;
  // The row as a node table row of a root glyph: the file id and record id are the row's number.
  row->file_id = static_cast<int32_t>(number);
  row->type = kNPnodeGlyph;
  row->parent_file_id = 0;
  row->end_marker = kNPnodeRecordEnd;
  row->tag_mode_packed = kNPpointTagHidden;
  NPnode& v = row->v;
  v = p->glyph;
  v.translate = {xyz[0], xyz[1], xyz[2]};
  if (sized) v.scale = {size, size, size};
  v.record_id = number;
  if (named) {
    v.color = {color[0], color[1], color[2], 255};
    if (!color[0] && !color[1] && !color[2]) v.np_color_id = kNPpointBlackIndex;
  }
  p->scale_given[number] = sized ? 1 : 0;
  if (p->by_value) {
    p->value[number] = value;
    if (!std::isnan(value)) {
      if (value < p->value_lo) p->value_lo = value;
      if (value > p->value_hi) p->value_hi = value;
    }
  }
  if (p->rgb) {
    for (int i = 0; i < 3; i++) {
      p->rgb_raw[number * 3 + i] = rgb[i];
      if (!std::isnan(rgb[i]) && rgb[i] > p->rgb_hi) p->rgb_hi = rgb[i];
    }
  }
  for (int i = 0; i < 3; i++) {
    float* lo = &p->lo.x + i;
    float* hi = &p->hi.x + i;
    if (xyz[i] < *lo) *lo = xyz[i];
    if (xyz[i] > *hi) *hi = xyz[i];
  }
  if (p->labels) {
    size_t n = labelled ? strlen(p->label) : 0;
    p->label_at[number] = labelled ? npPointsKeepLabel(p, p->label, n) : -1;
    p->label_size[number] = static_cast<int32_t>(n);
  }
  return true;
}

const char* npCSVReadRow(const char* text, const char* end, NPcsvCellFn fn, void* ctx) {
  if (!text || !fn) return text;
  return npForEachCell(text, end, [&](int k, const NPcell& cell) {
    return fn(ctx, k, cell.begin, static_cast<size_t>(cell.end - cell.begin), cell.escaped);
  });
}

size_t npPointsRowsEnd(const char* text, size_t length, int maxRows) {
  if (!text) return 0;
  const char* end = text + length;
  // Without quotes every line end closes a row.
  if (!memchr(text, '"', length)) {
    if (maxRows == INT32_MAX) {
      for (size_t i = length; i > 0; i--)
        if (npIsLineEnd(text[i - 1])) return i;
      return 0;
    }
  }
  size_t taken = 0;
  int rows = 0;
  const char* p = text;
  while (p < end && rows < maxRows) {
    if (npIsLineEnd(*p)) {
      p += npLineLength(p, static_cast<size_t>(end - p));
      taken = static_cast<size_t>(p - text);
      continue;
    }
    // Walk the row's cells; a quoted cell may hold line ends.
    const char* c = p;
    bool open = false;
    while (c < end) {
      while (c < end && npIsBlank(*c)) c++;
      if (c < end && *c == '"') {
        bool escaped = false;
        const char* close = npQuoteClose(c, end, &escaped);
        if (!close) {
          // Still open at the end of text: the rest of the row comes later. Open beyond the scan
          // limit: the row ends at the first line end after the quote, as the row reader reads it.
          if (static_cast<size_t>(end - c) <= kNPpointQuoteScan) {
            open = true;
            break;
          }
          c = npLineEndFrom(c, end);
          break;
        }
        c = close + 1;
      }
      while (c < end && *c != ',' && !npIsLineEnd(*c) && *c != '\0') c++;
      if (c < end && *c == ',') {
        c++;
        continue;
      }
      break;
    }
    if (open || c >= end) break;   // no line end yet: the row is not whole
    c += *c == '\0' ? 1 : npLineLength(c, static_cast<size_t>(end - c));
    p = c;
    taken = static_cast<size_t>(p - text);
    rows++;
  }
  return taken;
}

// ---- After the rows ------------------------------------------------------------------------------

namespace {

// Sphere radius for glyphs that no size column sized: about a third of the typical distance between
// neighbours (the spread over the axes the points use, shared out among the rows), kept between
// 0.2% and 1.5% of the widest axis, the size of a scatter plot's marks; 1 when every point sits in
// one place.
float npPointsGlyphSize(const NPpointsLoad* p) {
  if (p->good_rows < 1) return 1.0f;
  float ext[3] = {p->hi.x - p->lo.x, p->hi.y - p->lo.y, p->hi.z - p->lo.z};
  float widest = 0.0f;
  for (float e : ext)
    if (std::isfinite(e) && e > widest) widest = e;
  if (widest <= 0.0f) return 1.0f;
  int dims = 0;
  double volume = 1.0;
  for (float e : ext) {
    if (std::isfinite(e) && e > widest * 1e-6f) {
      dims++;
      volume *= e;
    }
  }
  double spacing = std::pow(volume / p->good_rows, 1.0 / dims);
  double r = 0.3 * spacing;
  r = std::fmin(std::fmax(r, widest * 0.002), widest * 0.015);
  return static_cast<float>(r);
}

uint8_t npColorByte(float v, bool unit) {
  if (std::isnan(v)) v = 0.0f;
  if (unit) v *= 255.0f;
  v = std::fmin(std::fmax(v, 0.0f), 255.0f);
  return static_cast<uint8_t>(std::lround(v));
}

// What the whole table decides, applied to one glyph of file id fid; its label becomes its tag.
void npPointFinishNode(const NPpointsLoad* p, NPnode* n, int fid, float size, bool unit, bool show, NPdata* data) {
  if (p->labels && p->label_at[fid] >= 0)
    npNodeSetTagTitle(n, p->label_text + p->label_at[fid], static_cast<size_t>(p->label_size[fid]), data);
  if (!p->scale_given[fid]) n->scale = {size, size, size};
  if (p->rgb) {
    const float* c = p->rgb_raw + static_cast<size_t>(fid) * 3;
    if (!std::isnan(c[0]) || !std::isnan(c[1]) || !std::isnan(c[2])) {
      n->color.r = npColorByte(c[0], unit);
      n->color.g = npColorByte(c[1], unit);
      n->color.b = npColorByte(c[2], unit);
      n->np_palette_id = 0;
      n->np_color_id = (!n->color.r && !n->color.g && !n->color.b) ? kNPpointBlackIndex : 0;
    }
  } else if (p->by_value && !std::isnan(p->value[fid])) {
    float span = p->value_hi - p->value_lo;
    int step = span > 0.0f ? static_cast<int>(std::lround((p->value[fid] - p->value_lo) / span * (kNPpointPaletteSteps - 1)))
                           : kNPpointPaletteSteps / 2;
    n->np_palette_id = p->palette;
    n->np_color_id = step;
    npPaletteNodeColor(n);
  }
  if (show) n->tag_mode = 1;
}

}  // namespace

void npPointsFinish(NPloadState* s, NPdata* data) {
  data = npData(data);
  NPpointsLoad* p = s ? s->points : nullptr;
  if (!p || !s->id_map) return;
  if (p->errors) npPostMsgF(kNPmsgLoad, data, "%s: %d", "err count", p->errors);
  s->error_count += p->errors;
  if (p->blank_rows) npPostMsgF(kNPmsgLoad, data, "points: %d rows left out: empty x or y", p->blank_rows);
  float size = npPointsGlyphSize(p);
  bool unit = p->rgb && p->rgb_hi <= 1.0f;
  bool show = p->labels;
  int top = static_cast<int>(std::min<int64_t>(s->max_file_id, p->row_number));
  // The glyphs are not published yet (npLoadPublish follows): only this thread reaches them.
  NPtable* t = p->table;
  if (!t) {   // no kept table (out of memory): the load's own colours, sizes and labels
    for (int fid = 1; fid <= top; fid++) {
      NPnode* n = s->id_map[fid];
      if (n && n->type == kNPnodeGlyph) npPointFinishNode(p, n, fid, size, unit, show, data);
    }
    npPrintF("points: %d glyphs, size %g\n", p->good_rows, static_cast<double>(size));
    return;
  }
  npTableFinish(t);
  t->geo = p->cx >= 0 && p->cx == p->col[kRoleLon];
  t->z_height = t->geo && p->cz >= 0 && p->cz == p->col[kRoleHeight];
  p->z_relief = t->z_height && !data->table.request[kNProleZ].column[0];
  int tableId = 0;
  {
    NPsceneGuard hold(data);
    tableId = npTableNewId(data);
  }
  t->id = tableId;
  p->table_id = tableId;
  auto* rows = static_cast<NPnode**>(npCalloc(static_cast<size_t>(t->row_count) + 1, sizeof(NPnode*), 6940));
  for (int fid = 1; fid <= top; fid++) {
    NPnode* n = s->id_map[fid];
    if (!n || n->type != kNPnodeGlyph) continue;
    if (p->rgb) npPointFinishNode(p, n, fid, size, unit, false, data);
    n->np_table_id = tableId;
    npTableBindRow(t, fid - 1, n->id);
    if (rows && fid - 1 < t->row_count) rows[fid - 1] = n;
    if (!t->load_current) t->load_current = n->id;   // the load makes its first glyph current
  }
  t->left_out = t->row_count - t->placed;
  if (rows) {
    bool byName = p->col[kRoleSize] >= 0;
    int guess[kNProleCount] = {p->cx, p->cy, p->cz, p->by_value ? p->col[kRoleValue] : -1, byName ? p->col[kRoleSize] : -1,
                               p->col[kRoleLabel]};
    npTableMapLoad(t, rows, guess, p->rgb || p->col[kRoleColor] >= 0, byName, data);
    // A size column by name sizes the rows that give a size; the others take the automatic size.
    if (byName && !data->table.request[kNProleSize].column[0]) {
      size = npTableAutoSize(rows, t->row_count);
      for (int fid = 1; fid <= top && fid - 1 < t->row_count; fid++)
        if (rows[fid - 1] && !p->scale_given[fid]) rows[fid - 1]->scale = {size, size, size};
    } else {
      for (int64_t r = 0; r < t->row_count; r++)
        if (rows[r]) {
          size = rows[r]->scale.x;
          break;
        }
    }
    free(rows);
  }
  npPrintF("points: %d glyphs, size %g\n", p->good_rows, static_cast<double>(size));
  p->table = nullptr;
  NPsceneGuard hold(data);
  npTableAdd(t, data);
}

void npPointsSync(NPloadState* s, NPdata* data) {
  data = npData(data);
  NPpointsLoad* p = s ? s->points : nullptr;
  if (!p) return;
  // A grouping asked for on the command line before the table was loaded: its rows become trees
  // now that its glyphs are in the scene, before the load counts as ended (so a "-c" after it acts
  // on the trees).
  char tree[sizeof data->table.tree_request] = "";
  NPtable* t = nullptr;
  {
    NPsceneGuard hold(data);
    t = p->table_id ? npTableById(p->table_id, data) : nullptr;
    if (t && data->table.tree_request[0]) {
      memcpy(tree, data->table.tree_request, sizeof tree);
      data->table.tree_request[0] = '\0';
    }
  }
  if (t && tree[0]) npTreeSet(t, tree, data);
  // The table brought no camera: the view frames the data, from a three-quarter view when it has
  // depth and the camera still looks straight down.
  bool depth = p->hi.z > p->lo.z && !p->z_relief;   // a height beside longitude and latitude: a map, from above
  if (p->good_rows > 0) std::atomic_ref<int>(data->file.frame_request).store(depth ? 2 : 1);
}
