// Kept tables in saved datasets.
// Contents: writing (cells quoted as needed, the map lines, the rows); reading (the map lines, the
// rows, the mapping restored).
#include "table/nptablefile.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/npdata.h"
#include "data/nppoints.h"
#include "table/nptable.h"
#include "table/nptablemap.h"
#include "table/nptreescene.h"
#include "types/nptextbuffer.h"

namespace {

constexpr int kNPtableFileCode = 6960;   // the writer's buffer errors
constexpr size_t kNPtableFileMax = static_cast<size_t>(4) << 30;   // files read up to 4 GiB

// ---- Writing ----------------------------------------------------------------------------------------------

// A cell as CSV: quoted when it holds a comma, a quote, a line end or blanks at its ends.
bool npPutCell(NPtextBuffer* out, const char* s, size_t n) {
  bool quote = n > 0 && (s[0] == ' ' || s[0] == '\t' || s[n - 1] == ' ' || s[n - 1] == '\t');
  for (size_t i = 0; i < n && !quote; i++) quote = s[i] == ',' || s[i] == '"' || s[i] == '\n' || s[i] == '\r';
  if (!quote) return npTextBufferAppend(out, s, n, kNPtableFileCode);
  return npTextBufferAppend(out, "\"", 1, kNPtableFileCode) && npTextBufferAppendQuoted(out, s, n, kNPtableFileCode) &&
         npTextBufferAppend(out, "\"", 1, kNPtableFileCode);
}

bool npPutText(NPtextBuffer* out, const char* s) { return npTextBufferAppend(out, s, strlen(s), kNPtableFileCode); }

// A float that reads back the same ("%.9g"); non-finite values as 0.
bool npPutFloat(NPtextBuffer* out, float v) {
  char b[32];
  snprintf(b, sizeof b, ",%.9g", std::isfinite(v) ? static_cast<double>(v) : 0.0);
  return npPutText(out, b);
}

// ---- Reading ----------------------------------------------------------------------------------------------

struct NPcells {
  std::vector<std::string> cells;
};

bool npCollectCell(void* ctx, int, const char* begin, size_t length, bool escaped) {
  std::string s;
  s.reserve(length);
  for (size_t i = 0; i < length; i++) {
    s += begin[i];
    if (escaped && begin[i] == '"' && i + 1 < length && begin[i + 1] == '"') i++;
  }
  static_cast<NPcells*>(ctx)->cells.push_back(std::move(s));
  return true;
}

// Reads the row at *p into cells and moves *p past its line end. False at the end of text.
bool npNextRow(const char** p, const char* end, NPcells* cells) {
  while (*p < end && (**p == '\n' || **p == '\r')) (*p)++;
  if (*p >= end) return false;
  size_t whole = npPointsRowsEnd(*p, static_cast<size_t>(end - *p), 1);
  const char* stop = whole ? *p + whole : end;
  cells->cells.clear();
  npCSVReadRow(*p, stop, npCollectCell, cells);
  *p = stop;
  return true;
}

struct NPsavedMap {
  int role;
  std::string column;
  NPmapping m;
};

}  // namespace

bool npTableFileHeader(const char* text, size_t length) {
  if (!text) return false;
  if (length >= 3 && !memcmp(text, "\xEF\xBB\xBF", 3)) text += 3, length -= 3;
  size_t k = sizeof kNPtableFileHeader - 1;
  return length > k && !memcmp(text, kNPtableFileHeader, k) && text[k] == ',';
}

bool npTableFileWrite(const NPtable* t, NPtextBuffer* out) {
  if (!t || !out) return false;
  bool ok = npPutText(out, "np_table_map,table_id,name,rows,geo,z_height,role,column,scale,colors,fixed,as_is,lo,hi,"
                           "out_lo,out_hi\n");
  char head[96];
  bool any = false;
  for (int role = 0; role <= kNProleCount && ok; role++) {
    if (role == kNProleCount && any) break;   // a table mapped nothing: one line keeps what it is
    const NPmapping* m = role < kNProleCount ? &t->map[role] : nullptr;
    if (m && (m->column < 0 || m->column >= t->column_count)) continue;
    any = true;
    snprintf(head, sizeof head, "map,%d,", t->id);
    ok = npPutText(out, head) && npPutCell(out, t->name, strlen(t->name));
    snprintf(head, sizeof head, ",%lld,%d,%d,%s,", static_cast<long long>(t->row_count), t->geo ? 1 : 0,
             t->z_height ? 1 : 0, m ? npMapRoleName(role) : "");
    ok = ok && npPutText(out, head);
    if (m) {
      const char* name = t->columns[m->column].name;
      snprintf(head, sizeof head, ",%d,%d,%d,%d", m->scale, m->colors, m->fixed ? 1 : 0, m->as_is ? 1 : 0);
      ok = ok && npPutCell(out, name, strlen(name)) && npPutText(out, head) && npPutFloat(out, m->lo) &&
           npPutFloat(out, m->hi) && npPutFloat(out, m->out_lo) && npPutFloat(out, m->out_hi);
    } else {
      ok = ok && npPutText(out, ",0,0,0,0,0,0,0,0");
    }
    ok = ok && npPutText(out, "\n");
  }
  if (t->tree || t->tree_saved[0]) {   // the grouping into trees: a "tree" line naming its columns
    char cols[512];
    npTreeColumns(t, cols, sizeof cols);
    snprintf(head, sizeof head, "map,%d,", t->id);
    ok = ok && npPutText(out, head) && npPutCell(out, t->name, strlen(t->name));
    snprintf(head, sizeof head, ",%lld,%d,%d,tree,", static_cast<long long>(t->row_count), t->geo ? 1 : 0,
             t->z_height ? 1 : 0);
    ok = ok && npPutText(out, head) && npPutCell(out, cols, strlen(cols)) && npPutText(out, ",0,0,0,0,0,0,0,0\n");
  }
  ok = ok && npPutText(out, kNPtableRowsHeader);
  for (int c = 0; c < t->column_count && ok; c++)
    ok = npPutText(out, ",") && npPutCell(out, t->columns[c].name, strlen(t->columns[c].name));
  ok = ok && npPutText(out, "\n");
  char number[32];
  for (int64_t r = 0; r < t->row_count && ok; r++) {
    snprintf(number, sizeof number, "%lld", static_cast<long long>(r + 1));
    ok = npPutText(out, number);
    for (int c = 0; c < t->column_count && ok; c++) {
      size_t n = 0;
      const char* s = npTableText(t, c, r, &n);
      ok = npPutText(out, ",") && npPutCell(out, s, n);
    }
    ok = ok && npPutText(out, "\n");
  }
  return ok && !out->failed;
}

int npTableFileLoad(const char* path, NPdata* data) {
  data = npData(data);
  FILE* f = path ? npFileOpen(path, "rb") : nullptr;
  if (!f) return npPostErrText(6961, "cannot open kept table", path ? path : "");
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < kNPtableFileMax) text.append(buf, n);
  npFileClose(f);
  return npTableFileRead(text.data(), text.size(), path, data);
}

int npTableFileRead(const char* text, size_t length, const char* path, NPdata* data) {
  data = npData(data);
  if (!text) return npPostErrText(6962, "not a kept table:", path ? path : "");
  const char* p = text;
  const char* end = p + length;
  if (length >= 3 && !memcmp(p, "\xEF\xBB\xBF", 3)) p += 3;
  if (!path) path = "";
  NPcells row;
  if (!npNextRow(&p, end, &row) || row.cells.empty() || row.cells[0] != kNPtableFileHeader)
    return npPostErrText(6962, "not a kept table:", path);
  // The map lines, up to the rows' header.
  int id = 0;
  std::string name;
  bool geo = false, zHeight = false, header = false;
  std::vector<NPsavedMap> maps;
  std::string tree;
  while (npNextRow(&p, end, &row)) {
    if (!row.cells.empty() && row.cells[0] == kNPtableRowsHeader) {
      header = true;
      break;
    }
    if (row.cells.size() < 16 || row.cells[0] != "map") continue;
    id = atoi(row.cells[1].c_str());
    name = row.cells[2];
    geo = row.cells[4] == "1";
    zHeight = row.cells[5] == "1";
    if (row.cells[6] == "tree") {   // the rows were grouped into trees by these columns
      tree = row.cells[7];
      continue;
    }
    int role = npMapRoleByName(row.cells[6].data(), row.cells[6].size());
    if (role < 0) continue;
    NPmapping m{};
    m.scale = atoi(row.cells[8].c_str());
    m.colors = atoi(row.cells[9].c_str());
    m.fixed = row.cells[10] == "1";
    m.as_is = row.cells[11] == "1";
    m.lo = strtof(row.cells[12].c_str(), nullptr);
    m.hi = strtof(row.cells[13].c_str(), nullptr);
    m.out_lo = strtof(row.cells[14].c_str(), nullptr);
    m.out_hi = strtof(row.cells[15].c_str(), nullptr);
    if (m.scale < kNPscaleLinear || m.scale > kNPscaleCategory) m.scale = kNPscaleLinear;
    if (m.colors < kNPcolorSequential || m.colors > kNPcolorQualitative) m.colors = kNPcolorSequential;
    maps.push_back({role, row.cells[7], m});
  }
  if (!header || row.cells.size() < 1) return npPostErrText(6963, "kept table without its rows:", path);
  int columns = static_cast<int>(row.cells.size()) - 1;
  NPtable* t = npTableNew(name.empty() ? path : name.c_str(), columns);
  if (!t) return 6964;
  for (int c = 0; c < columns; c++) npTableSetName(t, c, row.cells[c + 1].data(), row.cells[c + 1].size());
  // The rows, in their numbers' order; a number out of order keeps the place it is read at.
  while (npNextRow(&p, end, &row)) {
    if (!npTableRowBegin(t)) {
      npTableFree(t);
      return 6965;
    }
    for (int c = 0; c < columns && c + 1 < static_cast<int>(row.cells.size()); c++) {
      float v;
      const std::string& s = row.cells[c + 1];
      npTableCell(t, c, s.data(), s.size(), false, &v);
    }
    npTableRowEnd(t);
  }
  npTableFinish(t);
  t->id = id;
  t->geo = geo;
  t->z_height = zHeight;
  for (const NPsavedMap& s : maps) {
    int c = npTableFind(t, s.column.c_str());
    if (c < 0) continue;
    NPmapping m = s.m;
    m.column = c;
    if (t->columns[c].kind == kNPcolumnText && s.role != kNProleLabel) m.scale = kNPscaleCategory;
    t->map[s.role] = m;
    if (s.role == kNProleColor && m.scale == kNPscaleCategory) npTableCategories(t, c);
  }
  const NPmapping& cm = t->map[kNProleColor];
  for (int64_t r = 0; r < t->row_count && cm.column >= 0; r++) {
    float f;
    bool none = cm.scale == kNPscaleCategory ? npTableMissing(t, cm.column, r) : !npTableMapValue(t, kNProleColor, r, &f);
    t->color_missing += none;
  }
  // The glyphs' rows are bound when the node table is in the scene (npTableRowNodes looks them up).
  t->placed = t->row_count;
  t->bind_pending = true;
  // The group glyphs come with the node table: the tree record is bound to them when first needed.
  snprintf(t->tree_saved, sizeof t->tree_saved, "%s", tree.c_str());
  npPostMsgF(kNPmsgLoad, data, "kept table: %s, %lld rows, %d columns", t->name, static_cast<long long>(t->row_count),
             t->column_count);
  NPsceneGuard hold(data);
  // A glyph of this table the dataset's node table made current is the load's, as at a table's first
  // load: its row shows only once the user picks one (the panel would cover the data at the right).
  const NPnode* current = data->node.current_node;
  bool theirs = current && current->np_table_id == t->id;
  if (!npTableAdd(t, data)) return 6966;
  if (theirs) npTableLoadMadeCurrent(current, data);
  return 0;
}
