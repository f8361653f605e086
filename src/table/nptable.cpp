// Tables kept as typed columns.
// Contents: building (rows and cells, the kinds); reading; categories; the context's tables.
#include "table/nptable.h"
#include "table/nptreescene.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "core/npdata.h"
#include "node/npnode.h"

namespace {

// Only A to Z is folded, so accented and other non-ASCII bytes have to match exactly and the
// locale plays no part.
inline char npTableLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool npTableBlank(char c) { return c == ' ' || c == '\t'; }
// Drops the blanks around the n characters at s.
inline void npTableTrim(const char*& s, size_t& n) {
  while (n > 0 && npTableBlank(*s)) s++, n--;
  while (n > 0 && npTableBlank(s[n - 1])) n--;
}

// Row i sits in byte i / 8 at bit i % 8, lowest bit first: row 10 is bit 2 of byte 1.
inline void npBitSet(uint8_t* bits, int64_t i) { bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] | (1u << (i & 7))); }
inline bool npBitGet(const uint8_t* bits, int64_t i) { return (bits[i >> 3] >> (i & 7)) & 1u; }

// Grows every column's per-row buffers to hold row `row`.
bool npTableReserve(NPtable* t, int64_t row) {
  // One entry beyond the row must fit as well, because its end offset is written at row + 1. With
  // a capacity of 1024, row 1022 still fits and row 1023 grows the buffers to 2048.
  if (row + 1 < t->row_capacity) return true;
  int64_t want = t->row_capacity ? t->row_capacity * 2 : 1024;
  while (want <= row + 1) want *= 2;
  size_t n = static_cast<size_t>(want);
  // Every new pointer is stored as soon as it is obtained, while row_capacity changes last. A
  // failure halfway therefore leaves the table owning usable buffers of at least the old capacity,
  // and the next call goes through the growth again.
  for (int c = 0; c < t->column_count; c++) {
    NPcolumn& col = t->columns[c];
    auto* v = static_cast<float*>(npRealloc(col.values, sizeof(float) * n, 6901));
    if (!v) return false;
    col.values = v;
    auto* o = static_cast<uint32_t*>(npRealloc(col.offsets, sizeof(uint32_t) * (n + 1), 6902));
    if (!o) return false;
    col.offsets = o;
    auto* b = static_cast<uint8_t*>(npRealloc(col.valid, n / 8 + 1, 6903));
    if (!b) return false;
    // Bytes the old bitmap had: none at first, 129 for a capacity of 1024. The bytes past them
    // must be zeroed because npTableRowBegin does not clear a row's bit and npTableCell only sets
    // it.
    size_t had = static_cast<size_t>(t->row_capacity) / 8 + (t->row_capacity ? 1 : 0);
    memset(b + had, 0, n / 8 + 1 - had);
    col.valid = b;
  }
  auto* ids = static_cast<int32_t*>(npRealloc(t->node_of_row, sizeof(int32_t) * n, 6904));
  if (!ids) return false;
  memset(ids + t->row_capacity, 0, sizeof(int32_t) * (n - static_cast<size_t>(t->row_capacity)));
  t->node_of_row = ids;
  t->row_capacity = want;
  return true;
}

// Appends n characters to a column's text (doubled quotes become one when escaped).
bool npTableAppend(NPcolumn& col, const char* s, size_t n, bool escaped) {
  // An empty cell stores nothing, so a column with nothing but empty cells keeps a null text
  // buffer; npTableText allows for that.
  if (n == 0) return true;
  // Offsets are 32 bits wide and UINT32_MAX marks a cell not set yet, so the text length must stay
  // below that value.
  if (col.text_length + n >= UINT32_MAX) return npPostErr(6905, "table column text over 4 GiB") && false;
  if (col.text_length + n > col.text_capacity) {
    uint64_t want = col.text_capacity ? col.text_capacity * 2 : 4096;
    while (want < col.text_length + n) want *= 2;
    // The check above keeps text_length + n at or below UINT32_MAX - 1, so the capped size still
    // holds the new text.
    if (want >= UINT32_MAX) want = UINT32_MAX - 1;
    auto* text = static_cast<char*>(npRealloc(col.text, static_cast<size_t>(want), 6906));
    if (!text) return false;
    col.text = text;
    col.text_capacity = want;
  }
  char* out = col.text + col.text_length;
  if (!escaped) {
    memcpy(out, s, n);
    col.text_length += n;
    return true;
  }
  // Unescaping never lengthens the text, so the room reserved for n characters is enough. For a""b
  // the loop writes a, writes one quote and skips the second, then writes b: three characters are
  // kept. A single quote on its own is copied as it is.
  size_t k = 0;
  for (size_t i = 0; i < n; i++) {
    out[k++] = s[i];
    if (s[i] == '"' && i + 1 < n && s[i + 1] == '"') i++;
  }
  col.text_length += k;
  return true;
}

}  // namespace

bool npTableParse(const char* b, const char* e, float* out) {
  while (b < e && npTableBlank(*b)) b++;
  while (e > b && npTableBlank(e[-1])) e--;
  // std::from_chars does not accept a leading plus sign, so it is stepped over here.
  if (b < e && *b == '+') b++;
  if (b == e) return false;
  float v = 0.0f;
  auto r = std::from_chars(b, e, v);
  // Requiring the end to be reached turns down "12 km", and the finite test turns down "inf" and
  // "nan", which from_chars reads. *out is left untouched on failure. A stored value is thus never
  // NaN, which lets NaN mean "no number" in the values array.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// ---- Building ----------------------------------------------------------------------------------------

NPtable* npTableNew(const char* name, int columns) {
  if (columns < 0) columns = 0;
  if (columns > kNPtableColumnsMax) columns = kNPtableColumnsMax;
  auto* t = static_cast<NPtable*>(npCalloc(1, sizeof(NPtable), 6907));
  if (!t) return nullptr;
  // At least one entry is requested, so that a null result means out of memory even for a table
  // without columns.
  t->columns = static_cast<NPcolumn*>(npCalloc(static_cast<size_t>(columns ? columns : 1), sizeof(NPcolumn), 6908));
  if (!t->columns) {
    free(t);
    return nullptr;
  }
  t->column_count = columns;
  for (int c = 0; c < columns; c++) {
    // The inverted range lets the first number set both ends without a special case, and a column
    // without numbers keeps lo > hi.
    t->columns[c].lo = INFINITY;
    t->columns[c].hi = -INFINITY;
  }
  // The column must be set to -1 explicitly, since the zero left by npCalloc would name the first
  // column.
  for (NPmapping& m : t->map) m = NPmapping{-1, kNPscaleLinear, kNPcolorSequential, false, false, false, 0, 0, 0, 0};
  snprintf(t->name, sizeof t->name, "%s", name ? name : "");
  t->building = true;
  return t;
}

// This does not take t out of the context's list. A table handed over with npTableAdd must not be
// freed here while the list still points to it.
void npTableFree(NPtable* t) {
  if (!t) return;
  for (int c = 0; c < t->column_count; c++) {
    free(t->columns[c].values);
    free(t->columns[c].valid);
    free(t->columns[c].offsets);
    free(t->columns[c].text);
  }
  free(t->columns);
  free(t->node_of_row);
  free(t->categories);
  npTreeFree(t->tree);
  free(t);
}

void npTableSetName(NPtable* t, int c, const char* name, size_t n) {
  if (!t || c < 0 || c >= t->column_count || !name) return;
  npTableTrim(name, n);
  if (n > static_cast<size_t>(kNPcolumnNameMax)) n = kNPcolumnNameMax;
  memcpy(t->columns[c].name, name, n);
  t->columns[c].name[n] = '\0';
}

// The open row lives at index row_count, which does not move until npTableRowEnd. Until then the
// reading functions treat the row as out of range, and npTableRowCancel can drop it without
// shifting anything.
bool npTableRowBegin(NPtable* t) {
  if (!t) return false;
  if (!npTableReserve(t, t->row_count)) return false;
  int64_t r = t->row_count;
  for (int c = 0; c < t->column_count; c++) {
    NPcolumn& col = t->columns[c];
    col.offsets[r] = static_cast<uint32_t>(col.text_length);
    // npTableCell uses this mark to refuse a second value, and npTableRowEnd uses it to find the
    // cells left unset.
    col.offsets[r + 1] = UINT32_MAX;   // not set yet
    col.values[r] = NAN;
  }
  return true;
}

// Needs an open row: npTableRowBegin must have returned true, since the offsets are read and
// written without a capacity check. False does not mean the text was lost; a text cell is stored
// and still returns false.
bool npTableCell(NPtable* t, int c, const char* text, size_t n, bool escaped, float* number) {
  if (!t || c < 0 || c >= t->column_count || !text) return false;
  NPcolumn& col = t->columns[c];
  int64_t r = t->row_count;
  if (col.offsets[r + 1] != UINT32_MAX) return false;   // set already in this row
  bool ok = npTableAppend(col, text, n, escaped);
  // The end is written even when the append failed, so the cell then counts as set and empty and
  // the offsets stay in order.
  col.offsets[r + 1] = static_cast<uint32_t>(col.text_length);
  if (!ok) return false;
  float v = 0.0f;
  if (!npTableParse(text, text + n, &v)) {
    const char* b = text;
    const char* e = text + n;
    while (b < e && npTableBlank(*b)) b++;
    // A cell of blanks alone is not counted here, so npTableFinish adds it to the missing ones.
    if (b != e) col.non_numeric++;
    return false;
  }
  col.values[r] = v;
  npBitSet(col.valid, r);
  col.numbers++;
  if (v < col.lo) col.lo = v;
  if (v > col.hi) col.hi = v;
  if (number) *number = v;
  return true;
}

void npTableRowEnd(NPtable* t) {
  if (!t) return;
  int64_t r = t->row_count;
  for (int c = 0; c < t->column_count; c++) {
    NPcolumn& col = t->columns[c];
    // The end equals the start, which makes the cell empty.
    if (col.offsets[r + 1] == UINT32_MAX) col.offsets[r + 1] = static_cast<uint32_t>(col.text_length);
  }
  t->row_count = r + 1;
}

void npTableRowCancel(NPtable* t) {
  if (!t || !t->building) return;
  int64_t r = t->row_count;
  if (r >= t->row_capacity) return;
  for (int c = 0; c < t->column_count; c++) {
    NPcolumn& col = t->columns[c];
    uint32_t end = col.offsets[r + 1];
    // The value slot tells whether npTableCell counted a number, as it is NaN until one is stored.
    if (end != UINT32_MAX && !std::isnan(col.values[r])) col.numbers--;   // its range stays: a bound, not exact
    else if (end != UINT32_MAX && end > col.offsets[r]) {
      float v;
      const char* b = col.text + col.offsets[r];
      const char* e = col.text + end;
      while (b < e && npTableBlank(*b)) b++;
      // Nothing records that a cell was counted as text, so the stored characters are parsed again
      // to decide whether the count must be taken back.
      if (b != e && !npTableParse(b, e, &v)) col.non_numeric--;
    }
    col.text_length = col.offsets[r];
    // The next row reuses index r and npTableRowBegin leaves the bitmap alone, so a bit left set
    // would make npTableNumber report a number for an empty cell.
    if (col.valid) col.valid[r >> 3] = static_cast<uint8_t>(col.valid[r >> 3] & ~(1u << (r & 7)));
  }
}

void npTableFinish(NPtable* t) {
  if (!t) return;
  t->building = false;
  for (int c = 0; c < t->column_count; c++) {
    NPcolumn& col = t->columns[c];
    // What is neither a number nor other text is empty: 100 rows with 60 numbers and 30 texts
    // leave 10 missing.
    col.missing = t->row_count - col.numbers - col.non_numeric;
    if (!col.offsets) {   // no rows at all
      col.kind = kNPcolumnText;
      continue;
    }
    // A tie goes to numbers, so 5 numbers and 5 texts give a number column. A column with only
    // empty cells becomes text.
    col.kind = col.numbers > 0 && col.numbers >= col.non_numeric ? kNPcolumnNumber : kNPcolumnText;
    if (col.kind == kNPcolumnNumber) continue;
    // The null pointer is also what makes npTableNumber return false for a text column, whose
    // bitmap no longer speaks of numbers.
    free(col.values);
    col.values = nullptr;
    // A text column's bitmap marks the cells that are not empty.
    memset(col.valid, 0, static_cast<size_t>(t->row_capacity) / 8 + 1);
    for (int64_t r = 0; r < t->row_count; r++)
      if (!npTableMissing(t, c, r)) npBitSet(col.valid, r);
  }
}

// ---- Reading ---------------------------------------------------------------------------------------------

bool npTableNameIs(const char* s, size_t n, const char* name) {
  if (!s || !name || strlen(name) != n) return false;
  for (size_t i = 0; i < n; i++)
    if (npTableLower(s[i]) != npTableLower(name[i])) return false;
  return true;
}

int npTableFind(const NPtable* t, const char* name) {
  if (!t || !name) return -1;
  size_t n = strlen(name);
  npTableTrim(name, n);
  // When two columns share a name, the first one is found.
  for (int c = 0; c < t->column_count; c++)
    if (npTableNameIs(name, n, t->columns[c].name)) return c;
  return -1;
}

bool npTableNumber(const NPtable* t, int c, int64_t row, float* out) {
  if (!t || c < 0 || c >= t->column_count || row < 0 || row >= t->row_count) return false;
  const NPcolumn& col = t->columns[c];
  if (!col.values || !npBitGet(col.valid, row)) return false;
  if (out) *out = col.values[row];
  return true;
}

const char* npTableText(const NPtable* t, int c, int64_t row, size_t* length) {
  if (length) *length = 0;
  if (!t || c < 0 || c >= t->column_count || row < 0 || row >= t->row_count) return "";
  const NPcolumn& col = t->columns[c];
  if (!col.offsets || !col.text) return "";
  uint32_t b = col.offsets[row], e = col.offsets[row + 1];
  if (length) *length = e - b;
  // The pointer leads into the column's own buffer, which may move when text is appended, so it
  // should not be held across npTableCell calls.
  return col.text + b;
}

bool npTableMissing(const NPtable* t, int c, int64_t row) {
  size_t n = 0;
  const char* s = npTableText(t, c, row, &n);
  npTableTrim(s, n);
  return n == 0;
}

void npTableColumnList(const NPtable* t, int kind, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!t) return;
  size_t at = 0;
  for (int c = 0; c < t->column_count && at + 1 < size; c++) {
    if (kind && t->columns[c].kind != kind) continue;
    int k = snprintf(out + at, size - at, "%s%s", at ? ", " : "", t->columns[c].name);
    if (k < 0) break;
    // snprintf returns the full length even when it cuts the text, so at can pass size; the loop
    // condition then ends the list.
    at += static_cast<size_t>(k);
  }
  if (at >= size) out[size - 1] = '\0';
}

// ---- Categories --------------------------------------------------------------------------------------------

bool npTableCategories(NPtable* t, int c) {
  if (!t || c < 0 || c >= t->column_count) return false;
  free(t->categories);
  t->categories = nullptr;
  t->category_count = 0;
  // The keys are views into the column's text, not copies, so that buffer must not change while
  // the map is in use. Cells are compared exactly: "a", "A" and "a " are three categories.
  std::unordered_map<std::string_view, size_t> index;
  std::vector<NPcategory> found;
  try {
    for (int64_t r = 0; r < t->row_count; r++) {
      if (npTableMissing(t, c, r)) continue;
      size_t n = 0;
      const char* s = npTableText(t, c, r, &n);
      // The index offered is the place a new entry is about to take in found. Cells B, A, A give B
      // with count 1 and A with first_row 1 and count 2; the sort then puts A first.
      auto [it, fresh] = index.try_emplace(std::string_view(s, n), found.size());
      if (fresh) found.push_back(NPcategory{static_cast<uint32_t>(r), 0});
      found[it->second].count++;
    }
  } catch (const std::bad_alloc&) {
    return npPostErr(6909, "out of memory for categories") && false;
  }
  std::stable_sort(found.begin(), found.end(), [](const NPcategory& a, const NPcategory& b) { return a.count > b.count; });
  // A column without any filled cell is a success with a null list and a count of 0.
  if (found.empty()) return true;
  t->categories = static_cast<NPcategory*>(npMalloc(sizeof(NPcategory) * found.size(), 6910));
  if (!t->categories) return false;
  memcpy(t->categories, found.data(), sizeof(NPcategory) * found.size());
  t->category_count = static_cast<int>(std::min<size_t>(found.size(), INT32_MAX));
  return true;
}

// ---- Glyphs and the context ----------------------------------------------------------------------------------

void npTableBindRow(NPtable* t, int64_t row, int node_id) {
  if (!t || row < 0 || row >= t->row_count || !t->node_of_row) return;
  // placed changes only when a row goes from no glyph to one or back; replacing glyph 5 by glyph 7
  // leaves it alone.
  if (!t->node_of_row[row] && node_id) t->placed++;
  if (t->node_of_row[row] && !node_id) t->placed--;
  t->node_of_row[row] = node_id;
}

NPtable* npTableById(int id, NPdata* data) {
  data = npData(data);
  if (!data || id <= 0 || !data->table.tables) return nullptr;
  for (int i = 0; i < data->table.count; i++)
    if (data->table.tables[i] && data->table.tables[i]->id == id) return data->table.tables[i];
  return nullptr;
}

void npTableLoadMadeCurrent(const NPnode* node, NPdata* data) {
  if (!node || node->type != kNPnodeGlyph) return;
  NPtable* t = npTableOfNode(node, data);
  if (t) t->load_current = node->id;
}

NPtable* npTableOfNode(const NPnode* node, NPdata* data) {
  if (!node || node->np_table_id <= 0) return nullptr;
  return npTableById(node->np_table_id, data);
}

int64_t npTableRowOfNode(const NPnode* node, const NPtable* t) {
  if (!node || !t || node->np_table_id != t->id) return -1;
  // record_id starts at 1, so record 1 is row 0 and a record_id of 0 falls out of range as -1.
  int64_t r = node->record_id - 1;
  return r >= 0 && r < t->row_count ? r : -1;
}

int npTableAdd(NPtable* t, NPdata* data) {
  data = npData(data);
  if (!t || !data) return 0;
  NPtableData& d = data->table;
  // The list gets all its slots at once on the first add, so it never has to grow.
  if (!d.tables) d.tables = static_cast<NPtable**>(npCalloc(kNPtableMax, sizeof(NPtable*), 6911));
  if (!d.tables || d.count >= kNPtableMax) {
    if (d.tables) npPostErr(6912, "too many tables kept");
    npTableFree(t);
    return 0;
  }
  // An id taken earlier from npTableNewId is still free here and is kept, so glyphs made before
  // the add go on pointing at this table.
  if (t->id <= 0 || npTableById(t->id, data)) {
    t->id = npTableNewId(data);
  } else if (t->id > d.next_id) {
    // Raising the counter keeps later ids clear of this one: with next_id at 3, a table arriving
    // with id 7 makes the next new id 8.
    d.next_id = t->id;
  }
  d.tables[d.count++] = t;
  return t->id;
}

int npTableNewId(NPdata* data) {
  data = npData(data);
  if (!data) return 0;
  // The counter advances even if the id is never used, so two calls in a row give different ids.
  int id = ++data->table.next_id;
  while (npTableById(id, data)) id = ++data->table.next_id;
  return id;
}

NPtable* npTableActive(NPdata* data) {
  data = npData(data);
  if (!data || !data->table.tables || data->table.count <= 0) return nullptr;
  return data->table.tables[data->table.count - 1];
}

bool npTableHasGlyphs(const NPtable* t, NPdata* data) {
  data = npData(data);
  if (!t) return false;
  if (t->bind_pending) return true;
  if (t->placed <= 0) return false;
  int looked = 0;
  for (int64_t r = 0; r < t->row_count && looked < 64; r++) {
    int id = t->node_of_row[r];
    if (!id) continue;
    looked++;
    // A bound id may belong to a node that has since gone or been reused, so the node itself must
    // still name this table.
    const NPnode* n = id < kNPnodeMax ? data->node.id[id] : nullptr;
    if (n && n->np_table_id == t->id) return true;
  }
  return false;
}

void npTablesFree(NPdata* data) {
  data = npData(data);
  if (!data || !data->table.tables) return;
  for (int i = 0; i < data->table.count; i++) npTableFree(data->table.tables[i]);
  free(data->table.tables);
  data->table.tables = nullptr;
  // next_id is not reset, and a null list makes the next npTableAdd allocate a new one.
  data->table.count = 0;
}

void npTableBindScene(NPtable* t, NPdata* data) {
  data = npData(data);
  if (!t || !data || !data->node.id || !t->node_of_row) return;
  // The old bindings are cleared together with placed, because npTableBindRow counts a row only
  // when its slot was 0.
  memset(t->node_of_row, 0, sizeof(int32_t) * static_cast<size_t>(t->row_count));
  t->placed = 0;
  t->bind_pending = false;
  for (int id = 1; id <= data->node.max_id && id < kNPnodeMax; id++) {
    NPnode* n = data->node.id[id];
    if (!n || n->type != kNPnodeGlyph || n->np_table_id != t->id) continue;
    int64_t r = npTableRowOfNode(n, t);
    // If two glyphs carry the same row, the higher id stays bound and the row is counted once.
    if (r >= 0) npTableBindRow(t, r, id);
  }
}
