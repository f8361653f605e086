// Scene tables and SQL. Contents: column definitions, running statements and quoting, use / show /
// tables / fields, finding the node and tag tables, select, create table, stored ids and node rows,
// insert chunks, load, load update, save as, push, save new, CSV export, drop, the UPDATE commands.
#include "db/npdbsql.h"
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include "channel/npchannel.h"
#include "channel/npchfile.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "data/npnodecsv.h"
#include "data/npsave.h"
#include "data/nptagtable.h"
#include "db/npdb.h"
#include "db/npdbconsole.h"
#include "db/npdbmysql.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nptagrec.h"
#include "types/npparse.h"
#include "types/nptypes.h"

namespace {

// ---- Helpers -------------------------------------------------------------------------------------

NPdbData* npDbs(NPdata* data) { return &npData(data)->db; }

// Column text of a result cell (an SQL NULL reads as empty).
std::string npCell(char** row, unsigned long* lengths, unsigned int column) {
  if (!row || !row[column]) return std::string();
  return std::string(row[column], lengths ? lengths[column] : strlen(row[column]));
}

// The byte length of at most `chars` UTF-8 characters of text (n bytes), never splitting one.
size_t npUtf8Cut(const char* text, size_t n, size_t chars) {
  size_t i = 0, count = 0;
  while (i < n && count < chars) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > n) break;
    i += len;
    count++;
  }
  return i;
}

// The same cut by bytes: at most `bytes` bytes, ending on a character boundary.
size_t npUtf8CutBytes(const char* text, size_t n, size_t bytes) {
  if (n <= bytes) return n;
  size_t i = bytes;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) i--;
  return i;
}

double npSeconds(double since) { return npGetTime() - since; }

// Gives each of the first n slots a zeroed record; returns how many were made (n unless memory ran out).
template <class T>
int npCallocEach(T** slots, int n) {
  for (int i = 0; i < n; i++) {
    slots[i] = static_cast<T*>(calloc(1, sizeof(T)));
    if (!slots[i]) return i;
  }
  return n;
}

// ---- Column definitions ------------------------------------------------------------------------

struct NPcolumnForm {
  const char* const* suffix;
  int count;
  const char* sql;
};

NPcolumnForm npColumnForm(int type) {
  static const char* const kXYZ[] = {"_x", "_y", "_z"};
  static const char* const kXYZS[] = {"_x", "_y", "_z", "_s"};
  static const char* const kXYZA[] = {"_x", "_y", "_z", "_a"};
  static const char* const kRGB[] = {"_r", "_g", "_b"};
  static const char* const kRGBA[] = {"_r", "_g", "_b", "_a"};
  switch (type) {
    case kNPnodeRef: case 27: case 28: case 29: case 30: case 31: return {nullptr, 1, "int(10)"};
    case kNPfloat: return {nullptr, 1, "float"};
    case kNPcstrPtr: return {nullptr, 1, "VARCHAR(250)"};
    case kNPintXYZ: case kNPboolXYZ: return {kXYZ, 3, "int(10)"};
    case kNPboolXYZS: return {kXYZS, 4, "int(10)"};
    case kNPfloatXYZ: return {kXYZ, 3, "float"};
    case kNPfloatXYZA: return {kXYZA, 4, "float"};
    case kNPfloatXYZS: return {kXYZS, 4, "float"};
    case kNPubyteRGB: case kNPfloatRGB: return {kRGB, 3, "int(10)"};
    case kNPubyteRGBA: case kNPfloatRGBA: return {kRGBA, 4, "int(10)"};
    default:
      npPrintF("warn 7272 - unknown kNPtype: %d\n", type);
      return {nullptr, 1, "int(10)"};
  }
}

// The joined "name type" text of a table's fields, as its columns are compared.
std::string npJoinedFields(const NPdbTable* table) {
  std::string s;
  for (int i = 0; i < table->field_count; i++) {
    const NPdbField* f = table->fields[i];
    if (!f) continue;
    s += f->name ? f->name : "";
    s += ' ';
    s += f->type ? f->type : "";
    s += ',';
  }
  if (!s.empty()) s.pop_back();
  return s;
}

std::string npLower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The column text of a record type as a string ("" when there is none).
std::string npFieldsText(NPdbHost* host, int recordType, NPdata* data) {
  char* text = host && host->funcs && host->funcs->fields_desc ? host->funcs->fields_desc(recordType, data)
                                                                : npdbGetFieldsDesc(recordType, data);
  std::string s = text ? text : "";
  free(text);
  return s;
}

}  // namespace

char* npdbGetFieldsDesc(int recordType, NPdata*) {
  const NPfieldDesc* table = nullptr;
  int count = 0;
  switch (recordType) {
    case kNPdbRecordNode: table = kNPnodeFieldTable; count = kNPnodeFieldCount; break;
    case kNPdbRecordTag: table = kNPtagFieldTable; count = kNPtagFieldCount; break;
    case kNPdbRecordCamera: table = kNPcameraFieldTable; count = kNPcameraFieldCount; break;
    case kNPdbRecordGrid: table = kNPgridFieldTable; count = kNPgridFieldCount; break;
    case kNPdbRecordTopo: table = kNPtopoFieldTable; count = kNPtopoFieldCount; break;
    case kNPdbRecordChMap: table = kNPchMapFieldTable; count = kNPchMapFieldCount; break;
    default: return nullptr;
  }
  std::string s;
  try {
    for (int i = 0; i < count; i++) {
      NPcolumnForm form = npColumnForm(table[i].type);
      for (int k = 0; k < form.count; k++) {
        if (!s.empty()) s += ',';
        s += table[i].name;
        if (form.suffix) s += form.suffix[k];
        s += ' ';
        s += form.sql;
      }
    }
  } catch (const std::bad_alloc&) {
    npPrintF("err 5408 - malloc failed npdbGetFieldsDesc \n");
    return nullptr;
  }
  char* out = npdbStrdup(s);
  if (!out) npPrintF("err 5408 - malloc failed npdbGetFieldsDesc \n");
  return out;
}

// ---- Running statements ------------------------------------------------------------------------

int npdbQuery(NPdbHost* host, const char* statement) {
  int code = npdbHostCheck(host);
  if (code) return code;
  if (!statement) return 5576;
  if (host->funcs->query(host->conn, statement)) {
    npdbReportError(host);
    return 5576;
  }
  return 0;
}

int npdbShow(NPdbHost* host, const char* what) {
  int code = npdbHostCheck(host);
  if (code) return code;
  char* statement = host->funcs->show(what);
  if (!statement) return 5575;
  npPrintF("host: %.24s  query: %s\n", host->address, statement);
  code = npdbQuery(host, statement);
  free(statement);
  return code;
}

int npdbDropDatabase(NPdbHost* host, const char* name) {
  char* statement = host->funcs->drop ? host->funcs->drop("DATABASE", name) : nullptr;
  if (!statement) return 5599;
  int code = npdbQuery(host, statement);
  free(statement);
  return code;
}

void npdbQuoteText(std::string* out, NPdbHost* host, const char* text, size_t length) {
  std::string buffer(2 * length + 1, '\0');
  size_t n = 0;
  if (host && host->funcs && host->funcs->escape) n = host->funcs->escape(host->conn, buffer.data(), text, length);
  out->push_back('\'');
  out->append(buffer.data(), n);
  out->push_back('\'');
}

int npdbUse(NPdbItem* item, NPdata* data) {
  int code = npdbItemCheck(item);
  if (code) return code;
  NPdbHost* host = item->host;
  char* statement = host->funcs->use(item->name);
  if (!statement) return 1;
  npPrintF("query: %s\n", statement);
  code = npdbQuery(host, statement);
  free(statement);
  if (code) return code;
  NPdbData* dbs = npDbs(data);
  snprintf(dbs->active_name, sizeof dbs->active_name, "%s", item->name);
  snprintf(host->current_db, sizeof host->current_db, "%s", item->name);
  NPdbItem* found = npdbGetByName(item->name, data);
  dbs->active = found ? found : item;
  npPrintF("\nActive Database is now %s\n", item->name);
  return 0;
}

namespace {

// Switches the connection to the item's database unless it is there already. 0 or npdbUse's code.
int npUseIfOther(NPdbItem* item, NPdata* data) {
  NPdbHost* host = item->host;
  return host && strcmp(host->current_db, item->name) ? npdbUse(item, data) : 0;
}

}  // namespace

// ---- Tables and fields -------------------------------------------------------------------------

int npdbShowTables(NPdbHost* host) { return npdbShow(host, "TABLES"); }

int npdbSetFields(NPdbTable* table, NPdbHost* host) {
  NPdbFuncSet* f = host->funcs;
  int code = 0;
  void* result = npdbStoreResult(host, 6, true, &code);  // name, type, null, key, default, extra
  if (!result) return code;
  uint64_t rows = f->num_rows(result);
  int count = rows > kNPdbFieldMax ? kNPdbFieldMax : static_cast<int>(rows);
  table->field_count = npCallocEach(table->fields, count);
  if (table->field_count < count) {
    npPrintF("failed to allocate tbl->fields[%d]", table->field_count);
    f->free_result(result);
    return 8730;
  }
  npPrintF("host: %.32s  fields: %d\n", host->address, count);
  for (int i = 0; i < count; i++) {
    char** row = f->fetch_row(result);
    unsigned long* lengths = row ? f->fetch_lengths(result) : nullptr;
    if (!lengths) {
      npPrintF("err 5470 - DB function fetch_lengths failed \n");
      f->free_result(result);
      return 5470;
    }
    table->fields[i]->name = npdbStrdup(npCell(row, lengths, 0));
    table->fields[i]->type = npdbStrdup(npCell(row, lengths, 1));
    if (!table->fields[i]->name || !table->fields[i]->type) {
      npPrintF("\nMALLOC FAILED\n");
      f->free_result(result);
      return 1283;
    }
  }
  npPrintF("\n");
  f->free_result(result);
  return 0;
}

int npdbSetTables(NPdbHost* host, NPdbItem* item) {
  int code = npdbShowTables(host);
  if (code) return code;
  if (!item) return 5581;
  NPdbFuncSet* f = host->funcs;
  void* result = npdbStoreResult(host, 1, true, &code);
  if (!result) return code;
  uint64_t rows = f->num_rows(result);
  npdbTablesFree(item);
  int count = rows > kNPdbTableMax ? kNPdbTableMax : static_cast<int>(rows);
  item->table_count = npCallocEach(item->tables, count);
  if (item->table_count < count) {
    npPrintF("\nMalloc Failed");
    npPrintF("\nnpdbSetTables failed");
    f->free_result(result);
    return 2893;
  }
  npPrintF("host: %.32s  tables: %d\n", host->address, count);
  for (int i = 0; i < count; i++) {
    NPdbTable* table = item->tables[i];
    table->id = i;
    table->owner = item;
    char** row = f->fetch_row(result);
    unsigned long* lengths = row ? f->fetch_lengths(result) : nullptr;
    if (!row || !lengths) {
      npPrintF("Error Occurred, freeing result");
      f->free_result(result);
      npPrintF("\nnpdbSetTables failed");
      return 9036;
    }
    table->name = npdbStrdup(npCell(row, lengths, 0));
    char* show = f->show("FIELDS");
    std::string statement = show ? show : "";
    free(show);
    statement += " FROM ";
    npdbQuoteName(&statement, table->name ? table->name : "");
    npPrintF("host: %.24s  query: %s\n", host->address, statement.c_str());
    if (!table->name || f->query(host->conn, statement.c_str())) {
      npdbReportError(host);
      npPrintF("\nShow Fields query failed");
      f->free_result(result);
      return 5576;
    }
    if (npdbSetFields(table, host)) {
      npPrintF("Error Occurred, freeing result");
      f->free_result(result);
      npPrintF("\nnpdbSetTables failed");
      return 9036;
    }
  }
  npPrintF("\n");
  f->free_result(result);
  return 0;
}

namespace {

// The first table of the item whose columns, as the server lists them, are the record type's
// column text (compared in lower case when `lower`).
NPdbTable* npFindTable(NPdbItem* item, int recordType, bool lower, NPdata* data) {
  if (!item) return nullptr;
  std::string columns = npFieldsText(item->host, recordType, data);
  if (lower) columns = npLower(columns);
  for (int i = 0; i < item->table_count; i++) {
    if (!item->tables[i]) continue;
    std::string listed = npJoinedFields(item->tables[i]);
    if ((lower ? npLower(listed) : listed) == columns) return item->tables[i];
  }
  return nullptr;
}

}  // namespace

NPdbTable* npdbFindNodeTbl(NPdbItem* item, NPdata* data) { return npFindTable(item, kNPdbRecordNode, false, data); }

int npdbSelectTable(NPdbTable* table, NPdata* data) {
  if (!table || !table->owner) return 2;
  NPdbItem* item = table->owner;
  NPdbHost* host = item->host;
  int code = npUseIfOther(item, data);
  if (code) return code;
  code = npdbItemCheck(item);
  if (code) {
    npPrintF("\nerr : %d\n", code);
    return code;
  }
  std::string columns = npJoinedFields(table);
  char* statement = host->funcs->select(table->name, columns.c_str());
  if (!statement) return 2;
  npPrintF("query: %s\n", statement);
  code = npdbQuery(host, statement);
  free(statement);
  if (code) npPrintF("\nnpdbSelectTable query failed");
  return code;
}

namespace {

// Lists the tables of the item's database (with their columns) after switching to it. 0 or code.
int npOpenTables(NPdbItem* item, NPdata* data) {
  int code = npdbItemCheck(item);
  if (!code) code = npdbUse(item, data);
  if (!code) code = npdbSetTables(item->host, item);
  return code;
}

// Selects the table and stores its rows, checked as npdbStoreResult checks them. Null with *code.
void* npSelectResult(NPdbTable* table, unsigned int columns, bool needRows, int* code, NPdata* data) {
  *code = npdbSelectTable(table, data);
  return *code ? nullptr : npdbStoreResult(table->owner->host, columns, needRows, code);
}

}  // namespace

int npdbFindTagTbl(NPdbItem* item, NPdata* data) {
  data = npData(data);
  int code = npOpenTables(item, data);
  return code ? code : npdbLoadTagTbl(item, data);
}

int npdbLoadTagTbl(NPdbItem* item, NPdata* data) {
  data = npData(data);
  if (!item) return 5581;
  int code = 0;
  NPdbTable* table = npFindTable(item, kNPdbRecordTag, true, data);
  if (!table) {
    npPrintF("npdbFindTagTbl failed\n");
    return 0;
  }
  void* result = npSelectResult(table, 0, false, &code, data);
  if (!result) return code;
  NPdbHost* host = item->host;
  NPdbFuncSet* f = host->funcs;
  uint64_t rows = f->num_rows(result);
  if (rows < 1) {
    // A scene without tags stores an empty tag table: nothing to match, no error.
    npPrintF("err 5567 - npdbGetList numRows < 1 \n");
    npPrintF("\nrowCount : %d\n", 0);
    f->free_result(result);
    return 0;
  }
  npPrintF("\nrowCount : %d\n", static_cast<int>(rows));
  NPtagTable* tags = npTagTableNew(data);
  if (!tags) {
    f->free_result(result);
    return 4278;
  }
  unsigned int columns_n = f->num_fields(result);
  // Tag rows become tag records directly, so titles keep their quotes, commas and line feeds.
  char** row;
  while (columns_n >= 4 && (row = f->fetch_row(result))) {
    unsigned long* lengths = f->fetch_lengths(result);
    if (!lengths) break;
    auto* tag = static_cast<NPtag*>(calloc(1, sizeof(NPtag)));
    if (!tag) break;
    tag->np_tag_id = npTextToInt(npCell(row, lengths, 0).c_str());
    tag->record_id = strtoll(npCell(row, lengths, 1).c_str(), nullptr, 10);
    tag->table_id = npTextToInt(npCell(row, lengths, 2).c_str());
    std::string title = npCell(row, lengths, 3);
    size_t n = npUtf8CutBytes(title.data(), title.size(), kNPtagTitleMax);
    memcpy(tag->title, title.data(), n);
    tag->title[n] = '\0';
    tag->title_length = static_cast<int32_t>(n);
    if (npTagTableAdd(tags, tag) != 0) {
      free(tag);
      break;
    }
  }
  f->free_result(result);
  NPdbData* dbs = npDbs(data);
  npSyncTags(tags, dbs->load_ids, dbs->load_ids ? dbs->load_id_count : 0, data);
  npTagTableFree(tags);
  return 0;
}

// ---- Creating tables ---------------------------------------------------------------------------

char* npMysqlStatementCreateTable(NPdbItem*, const char* table, const char* columns) {
  if (!table) {
    npPrintF("npMysqlStatementCreateTable :: table is null\n");
    return nullptr;
  }
  if (!columns) {
    npPrintF("npMysqlStatementCreateTable :: fields is null\n");
    return nullptr;
  }
  std::string s;
  try {
    s = "CREATE TABLE ";
    npdbQuoteName(&s, table);
    s += "(";
    s += columns;
    s += ")";
  } catch (const std::bad_alloc&) {
    npPrintF("could not allocate space for statement\n");
    return nullptr;
  }
  char* out = npdbStrdup(s);
  if (!out) npPrintF("could not allocate space for statement\n");
  return out;
}

NPdbTable* new_npdbCreateTable(NPdbItem* item, const char* name, const char* columns, NPdata* data) {
  if (!item) {
    npPrintF("new_npdbCreateTable :: database is null\n");
    return nullptr;
  }
  if (!name) {
    npPrintF("new_npdbCreateTable :: table_name is null\n");
    return nullptr;
  }
  if (!columns) {
    npPrintF("new_npdbCreateTable :: table_name is %s & fields is null\n", name);
    return nullptr;
  }
  if (npdbUse(item, data)) return nullptr;
  char* statement = npMysqlStatementCreateTable(item, name, columns);
  if (!statement) {
    npPrintF("create table statement is null\n");
    return nullptr;
  }
  int code = npdbQuery(item->host, statement);
  free(statement);
  if (code) return nullptr;
  for (int i = 0; i < item->table_count; i++) {
    if (item->tables[i] && item->tables[i]->name && !strcmp(item->tables[i]->name, name)) {
      npPrintF("\nTable already exists");
      return item->tables[i];
    }
  }
  if (item->table_count >= kNPdbTableMax) return nullptr;
  auto* table = static_cast<NPdbTable*>(calloc(1, sizeof(NPdbTable)));
  if (!table) return nullptr;
  table->id = item->table_count;
  table->name = strdup(name);
  table->create_text = strdup(columns);
  table->owner = item;
  item->tables[item->table_count++] = table;
  return table;
}

// ---- Stored ids and node rows --------------------------------------------------------------------

namespace {

// Grows a map so that index `need` exists (new entries 0). False when it cannot.
bool npMapGrow(int** map, int* size, int need) {
  if (need < *size) return true;
  if (need >= kNPnodeMax) return false;
  int n = *size > 0 ? *size : 4096;
  while (n <= need) n = n > kNPnodeMax / 2 ? kNPnodeMax : n * 2;
  auto* grown = static_cast<int*>(npRealloc(*map, sizeof(int) * static_cast<size_t>(n), 5590));
  if (!grown) return false;
  memset(grown + *size, 0, sizeof(int) * static_cast<size_t>(n - *size));
  *map = grown;
  *size = n;
  return true;
}

// Gives the item empty node maps. False when memory runs out.
bool npMapsFresh(NPdbItem* item) {
  free(item->idMap);
  free(item->storedOf);
  item->idMap = item->storedOf = nullptr;
  item->idMapSize = item->storedOfSize = item->storedMax = 0;
  return npMapGrow(&item->idMap, &item->idMapSize, 1) && npMapGrow(&item->storedOf, &item->storedOfSize, 1);
}

// Maps exist (made empty when the item has none).
bool npMapsReady(NPdbItem* item) { return (item->idMap && item->storedOf) || npMapsFresh(item); }

// The scene node id of a stored id, and the stored id of a scene node id; 0 when there is none.
int npLocalOf(const NPdbItem* item, int stored) {
  return stored > 0 && stored < item->idMapSize ? item->idMap[stored] : 0;
}
int npStoredOf(const NPdbItem* item, int local) {
  return local > 0 && local < item->storedOfSize ? item->storedOf[local] : 0;
}

// Pairs a stored id with a scene node id. False when a map cannot grow.
bool npMapPair(NPdbItem* item, int stored, int local) {
  if (!npMapGrow(&item->idMap, &item->idMapSize, stored) || !npMapGrow(&item->storedOf, &item->storedOfSize, local))
    return false;
  item->idMap[stored] = local;
  item->storedOf[local] = stored;
  if (stored > item->storedMax) item->storedMax = stored;
  return true;
}

// The stored id of a scene node in this database: the id it was loaded or saved with, else its
// own id when no stored row uses that, else the next free stored id.
int npStoredId(NPdbItem* item, int local) {
  if (local <= 0 || local >= kNPnodeMax) return local;
  int s = npStoredOf(item, local);
  if (s > 0 && npLocalOf(item, s) == local) return s;
  int candidate = npLocalOf(item, local) == 0 ? local : item->storedMax + 1;
  while (candidate < kNPnodeMax && npLocalOf(item, candidate) != 0) candidate++;
  if (candidate >= kNPnodeMax || !npMapPair(item, candidate, local)) return local;
  return candidate;
}

// How the node table holds each column of a node row: float, int(10), or int(10) holding an id
// (a name ending in "_id": record_id, np_tag_id, ...).
enum NPcolumnKind : char { kNPcolumnFloat, kNPcolumnInt, kNPcolumnId };
const std::vector<NPcolumnKind>& npColumnKinds() {
  static const std::vector<NPcolumnKind> kinds = [] {
    std::vector<NPcolumnKind> v;
    for (int i = 0; i < kNPnodeFieldCount; i++) {
      NPcolumnForm form = npColumnForm(kNPnodeFieldTable[i].type);
      const char* name = kNPnodeFieldTable[i].name;
      size_t n = strlen(name);
      bool id = n >= 3 && !strcmp(name + n - 3, "_id");
      for (int k = 0; k < form.count; k++)
        v.push_back(strcmp(form.sql, "int(10)") ? kNPcolumnFloat : id ? kNPcolumnId : kNPcolumnInt);
    }
    return v;
  }();
  return kinds;
}

// Appends the row's columns from `column` on, each value that an int(10) column cannot hold (a file
// size of 2 GiB or more in aux_b, say; the server is strict) held to the column's range, so that a
// node the scene keeps can always be stored. An id beyond the range is never held: two nodes would
// share the held id when loaded back. False for such a row (nothing appended).
bool npAppendFitted(const char* p, const char* end, size_t column, std::string* row) {
  const std::vector<NPcolumnKind>& kinds = npColumnKinds();
  std::string fitted;
  const char* kept = p;   // start of the text not yet appended
  while (p < end) {
    const char* comma = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(end - p)));
    const char* stop = comma ? comma : end;
    // Only a value of ten digits or more can be beyond the range.
    if (column < kinds.size() && kinds[column] != kNPcolumnFloat && stop - p >= 10) {
      size_t digits = 0;
      for (const char* c = p; c < stop && *c != '.' && *c != 'e' && *c != 'E'; c++) digits += *c >= '0' && *c <= '9';
      double v = digits >= 10 ? strtod(std::string(p, stop).c_str(), nullptr) : 0.0;
      if (v < -2147483648.0 || v > 2147483647.0) {
        if (kinds[column] == kNPcolumnId) return false;
        fitted.append(kept, p);
        fitted.append(v < 0 ? "-2147483648" : "2147483647");
        kept = stop;
      }
    }
    if (!comma) break;
    p = comma + 1;
    column++;
  }
  row->append(fitted);
  row->append(kept, end);
  return true;
}

// Rewrites the id columns of one node row (np_node_id, np_data_id, parent_id, child_id) as stored
// ids and appends the row to rows. False for a row holding an id no int(10) column can hold.
bool npStoredRow(NPdbItem* item, const char* line, size_t n, std::vector<std::string>* rows) {
  const char* p = line;
  const char* end = line + n;
  int value[7];
  for (int k = 0; k < 7; k++) {
    value[k] = npParseInt(&p);
  }
  // npParseInt steps over the comma after each value; p is at column 8.
  if (p > end) p = end;
  value[0] = npStoredId(item, value[0]);
  value[2] = npStoredId(item, value[2]);
  if (value[4] > 0) value[4] = npStoredId(item, value[4]);
  if (value[6] > 0) value[6] = npStoredId(item, value[6]);
  char head[96];
  int h = snprintf(head, sizeof head, "%d,%d,%d,%d,%d,%d,%d,", value[0], value[1], value[2], value[3], value[4],
                   value[5], value[6]);
  std::string row(head, static_cast<size_t>(h));
  if (!npAppendFitted(p, end, 7, &row)) return false;
  rows->push_back(std::move(row));
  return true;
}

}  // namespace

bool npdbNodeRows(NPdbItem* item, std::vector<std::string>* rows, NPdata* data) {
  data = npData(data);
  if (!item || !npMapsReady(item)) return false;
  NPtextBuffer branch{};
  bool ok = true;
  try {
    for (int r = 0; r < data->node.root_count && ok; r++) {
      npSceneYield(data);
      NPsceneGuard hold(data);
      if (r >= data->node.root_count) break;
      NPnode* root = data->node.root[r];
      if (!root || root->type == kNPnodeHUD) continue;
      branch.length = 0;
      if (npNodeBranchCSV(&branch, root, nullptr, true, data) == 0) {
        if (root->type != kNPnodeLink) ok = false;
        continue;
      }
      const char* text = branch.text;
      size_t at = 0;
      while (at < branch.length) {
        const char* nl = static_cast<const char*>(memchr(text + at, '\n', branch.length - at));
        size_t len = nl ? static_cast<size_t>(nl - (text + at)) : branch.length - at;
        if (len > 0 && !npStoredRow(item, text + at, len, rows)) {
          npPostMsgF(kNPmsgErr, data, "err %d - an id beyond the id column's range, save refused: %.40s", 7600,
                     std::string(text + at, std::min<size_t>(len, 40)).c_str());
          ok = false;
          break;
        }
        at += len + 1;
      }
    }
  } catch (const std::bad_alloc&) {
    npPostErr(5592, "out of memory for node rows");
    ok = false;
  }
  npTextBufferFree(&branch);
  return ok;
}

int npdbInsertChunks(NPdbHost* host, const char* table, const std::vector<std::string>& rows, const char* first) {
  int code = npdbHostCheck(host);
  if (code) return code;
  std::string values;
  auto flush = [&]() -> int {
    if (values.empty()) return 0;
    char* statement = host->funcs->insert(table, values.c_str());
    values.clear();
    if (!statement) return 5593;
    int rc = npdbQuery(host, statement);
    free(statement);
    return rc;
  };
  // One transaction for all groups: the server commits (and syncs) once, and a failed group takes
  // the groups before it back instead of leaving part of the rows.
  if (rows.empty() && !first) return 0;
  code = npdbQuery(host, "START TRANSACTION");
  if (code) return code;
  if (first && npdbQuery(host, first)) {
    if (host->conn) host->funcs->query(host->conn, "ROLLBACK");
    return kNPdbFirstStatementFailed;
  }
  try {
    for (const std::string& row : rows) {
      if (!values.empty() && values.size() + row.size() + 3 >= kNPdbChunkMax) {
        code = flush();
        if (code) break;
      }
      if (!values.empty()) values += ',';
      values += '(';
      values += row;
      values += ')';
    }
    if (!code) code = flush();
  } catch (const std::bad_alloc&) {
    npPostErr(5593, "out of memory for an insert statement");
    code = 5593;
  }
  if (!code) code = npdbQuery(host, "COMMIT");
  if (code && host->conn) host->funcs->query(host->conn, "ROLLBACK");
  return code;
}

// ---- Load ----------------------------------------------------------------------------------------

namespace {

constexpr unsigned int kNPnodeColumns = kNPnodeColumnCount;

// A row of the node table as the CSV row text the node row parser reads.
void npRowText(char** row, unsigned long* lengths, std::string* line) {
  line->clear();
  for (unsigned int c = 0; c < kNPnodeColumns; c++) {
    if (c) line->push_back(',');
    if (row[c] && lengths[c]) line->append(row[c], lengths[c]);
    else line->push_back('0');
  }
}

// Applies a parsed node row to a node. update: the row refreshes a node of an earlier load (the
// palette and the tag stay); otherwise the node was just made for the row.
void npRowToNode(NPnode* node, const NPnodeRow& r, int branch_level, bool update) {
  if (node->type == kNPnodeCamera) {
    if (update) npPrintF("\nnode->type is 1, returning");
    return;
  }
  int32_t palette = node->np_palette_id;
  npNodeStoreRow(node, r.v);
  node->np_geometry_id = npNodeGeometryFromFile(node->np_geometry_id);
  npTagModeUnpack(node, r.tag_mode_packed, 4);
  if (update) node->np_palette_id = palette;
  if (node->type == kNPnodeGlyph && node->np_topo_id == 0) {
    int parent_topo = node->parent ? node->parent->np_topo_id : 0;
    if (branch_level == 1) node->np_topo_id = 5;
    else node->np_topo_id = (parent_topo == 0 || parent_topo == 3 || parent_topo == 5) ? 3 : 5;
  }
  if (node->type == kNPnodeGrid) {
    if (node->aux_a.x == 0.0f) node->aux_a.x = 30.0f;
    if (node->aux_a.y == 0.0f) node->aux_a.y = 30.0f;
    if (node->aux_a.z == 0.0f) node->aux_a.z = 30.0f;
  }
}

// Reads a result's row into a parsed node row; false for a row without all columns.
bool npParseResultRow(NPdbFuncSet* f, void* result, char** row, std::string* line, NPnodeRow* r, int* level) {
  unsigned long* lengths = f->fetch_lengths(result);
  if (!lengths) return false;
  npRowText(row, lengths, line);
  *r = NPnodeRow{};
  const char* c = line->c_str();
  npNodeRowParse(&c, 4, r);
  *level = row[5] ? npTextToInt(npCell(row, lengths, 5).c_str()) : 0;
  return true;
}

// The load record of database loads: made once (its id maps are large), then emptied after each
// load of the entries that load set, and given the load target grid of the moment.
NPloadState* npDbLoadState(NPdata* data) {
  NPdbData* dbs = npDbs(data);
  if (!dbs->load) {
    NPloadState* s = npLoadStateNew(nullptr, data);
    if (!s || npLoadPrepareIdMap(s, data) != 0) {
      npLoadStateFree(s);
      return nullptr;
    }
    dbs->load = s;
  }
  NPloadState* s = dbs->load;
  NPsceneGuard hold(data);
  NPnode* grid = data->node.load_grid;
  s->target_grid_id = grid ? grid->id : 0;
  s->target_used = false;
  s->orphan_count = 0;
  s->max_file_id = 0;
  return s;
}

void npDbLoadStateClear(NPloadState* s) {
  for (int fid = 1; fid <= s->max_file_id && fid < kNPnodeMax; fid++) {
    NPnode* n = s->id_map[fid];
    if (n && n->id > 0 && n->id < kNPnodeMax) s->file_of[n->id] = 0;
    s->id_map[fid] = nullptr;
  }
  s->orphan_count = 0;
  s->max_file_id = 0;
}

// Builds the scene nodes of a node table result through the database load record; fills the item's maps
// and the load's node list. Returns the number of nodes made.
int npdbLoadNodesFromResult(NPdbItem* item, NPdbHost* host, void* result, NPdata* data) {
  NPdbFuncSet* f = host->funcs;
  NPdbData* dbs = npDbs(data);
  NPloadState* load = npDbLoadState(data);
  if (!load || !npMapsFresh(item)) return 0;
  int count = 0;
  std::string line;
  NPnodeRow r{};
  char** row = nullptr;
  bool more = true;
  while (more) {
    npSceneYield(data);
    NPsceneGuard hold(data);
    for (int k = 0; k < 4096; k++) {
      row = f->fetch_row(result);
      if (!row) {
        more = false;
        break;
      }
      int level = 0;
      if (!npParseResultRow(f, result, row, &line, &r, &level)) continue;
      NPnode* node = npMapImportNodeNew(load, r.file_id, r.type, r.parent_file_id, data);
      if (!node) {
        npPrintF("err 5538 - npMapImportNodeNew returned null node id: %d \n", r.file_id);
        continue;
      }
      npRowToNode(node, r, level, false);
      if (++count % 10000 == 0) npPrintF("+");
    }
  }
  npPrintF("\n");
  // The stored ids before the orphans are placed (placing a link takes it out of the load's map).
  for (int fid = 1; fid <= load->max_file_id && fid < kNPnodeMax; fid++) {
    NPnode* n = load->id_map[fid];
    if (n) npMapPair(item, fid, n->id);
  }
  npLoadAttachOrphans(load, data);
  npLoadPublish(load, 0, data);  // the new nodes join the scene
  // Nodes the placing deleted (a missing parent) leave the maps; the rest make this load's list.
  free(dbs->load_ids);
  dbs->load_ids = static_cast<int*>(npMalloc(sizeof(int) * static_cast<size_t>(item->storedMax + 1), 5594));
  dbs->load_id_count = 0;
  {
    NPsceneGuard hold(data);
    for (int fid = 1; fid <= item->storedMax; fid++) {
      int id = npLocalOf(item, fid);
      if (!id) continue;
      if (!data->node.id[id]) {
        item->idMap[fid] = 0;
        item->storedOf[id] = 0;
        continue;
      }
      if (dbs->load_ids) dbs->load_ids[dbs->load_id_count++] = id;
    }
  }
  npDbLoadStateClear(load);
  return count;
}

}  // namespace

int npdbLoadNodeTbl(NPdbItem* item, NPdata* data) {
  data = npData(data);
  double start = npGetTime();
  int code = npOpenTables(item, data);
  if (code) return code;
  NPdbTable* table = npdbFindNodeTbl(item, data);
  if (!table) {
    npPrintF("\nnpdbFindNodeTbl failed");
    return 5596;
  }
  void* result = npSelectResult(table, kNPnodeColumns, true, &code, data);
  if (!result) return code;
  NPdbHost* host = item->host;
  NPdbFuncSet* f = host->funcs;
  uint64_t rows = f->num_rows(result);
  npPrintF("node_tbl row count: %d \n", static_cast<int>(rows));
  npPrintF("store result time: %.0f sec \n", npSeconds(start));
  int made = npdbLoadNodesFromResult(item, host, result, data);
  npPrintF("total time: %.0f sec \n", npSeconds(start));
  f->free_result(result);
  npChSyncNodes(data);
  npPostMsgF(kNPmsgDB, data, "DB loaded: %d of %d rows", made, static_cast<int>(rows));
  NPsceneGuard hold(data);
  if (data->node.root_count > 4 && data->node.root[4]) npSelectNode(data->node.root[4], data);
  return 0;
}

// ---- Load update ---------------------------------------------------------------------------------

int npdbLoadUpdate(NPdata* data) {
  data = npData(data);
  NPdbData* dbs = npDbs(data);
  if (!npdbHasActive(dbs)) return 4444;
  NPdbItem* item = dbs->active;
  NPdbHost* host = item->host;
  if (npdbItemCheck(item)) {
    npPostMsgF(kNPmsgErr, data, "err 5589 - failed to load update from DB: %s", dbs->active_name);
    return 1;
  }
  if (npUseIfOther(item, data)) {
    npPostMsgF(kNPmsgErr, data, "err 5589 - failed to load update from DB: %s", dbs->active_name);
    return 1;
  }
  NPdbFuncSet* f = host->funcs;
  std::string columns = npFieldsText(host, kNPdbRecordNode, data);
  char* statement = f->select("node_tbl", columns.c_str());
  if (!statement) {
    npPrintF("err 5528 - failed SELECT statement table: %s\n", "node_tbl");
    return 1;
  }
  // This step keeps its own report lines, unlike the shared query and store helpers.
  int failed = f->query(host->conn, statement);
  free(statement);
  if (failed) {
    npPrintF("MYSQL error: %u (%s)\n", f->error_number(host->conn), f->error(host->conn));
    npdbLostCheck(host);
  }
  void* result = failed ? nullptr : f->store_result(host->conn);
  if (!result || f->num_fields(result) != kNPnodeColumns) {
    if (result) f->free_result(result);
    npPrintF("Error storing DB result\n");
    npPostMsgF(kNPmsgErr, data, "err 5589 - failed to load update from DB: %s", dbs->active_name);
    return 1;
  }
  int missing = 0;
  if (item->idMap && item->storedOf) {
    NPsceneGuard hold(data);
    std::string line;
    NPnodeRow r{};
    char** row;
    while ((row = f->fetch_row(result))) {
      int level = 0;
      if (!npParseResultRow(f, result, row, &line, &r, &level)) continue;
      int id = npLocalOf(item, r.file_id);
      NPnode* node = id > 0 ? data->node.id[id] : nullptr;
      if (!node) {
        if (++missing <= 3) npPrintF("\nNode is NULL ~~~111~~~");
        continue;
      }
      npRowToNode(node, r, level, true);
    }
  } else {
    missing = static_cast<int>(f->num_rows(result));
  }
  if (missing > 3) npPrintF("\nrows without a node: %d", missing);
  npPrintF("npdb: After While\n");
  f->free_result(result);
  return 0;
}

// ---- Save as, push, save new -----------------------------------------------------------------------

namespace {

// Creates the tables of a new database and stores the scene in them. False at the first failure.
bool npFillNewDatabase(NPdbHost* host, NPdbItem* item, NPdata* data);
// Takes a failed save's new database off the list and off the server (or, without a connection,
// marks it for the next connect).
void npUndoNewDatabase(NPdbHost* host, NPdbItem* item, const char* name, NPdata* data);

// Tag rows of every node with a record id and a tag whose title does not begin with "id: ", children
// before their parents; titles cut to what the title column holds.
std::vector<std::string> npTagRows(NPdbHost* host, NPdata* data) {
  std::vector<std::string> rows;
  NPsceneGuard hold(data);
  int running = 0;
  struct Frame {
    NPnode* node;
    int next;
  };
  std::vector<Frame> stack;
  auto emit = [&](NPnode* n) {
    const NPtagDraw* tag = n->tag;
    if (!tag || n->record_id == 0 || !strncmp(tag->title, "id: ", 4)) return;
    size_t len = strnlen(tag->title, kNPtagTitleMax);
    len = npUtf8Cut(tag->title, len, kNPdbTagTitleMax);
    char head[80];
    snprintf(head, sizeof head, "%i,%lld,%i,", ++running, static_cast<long long>(n->record_id), n->np_table_id);
    std::string row = head;
    npdbQuoteText(&row, host, tag->title, len);
    row += ",''";
    rows.push_back(std::move(row));
  };
  for (int r = 4; r < data->node.root_count; r++) {
    NPnode* root = data->node.root[r];
    if (!root) continue;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      Frame& fr = stack.back();
      if (fr.next < fr.node->child_count) {
        NPnode* c = fr.node->child[fr.next++];
        if (c && c->parent == fr.node) stack.push_back({c, 0});
        continue;
      }
      emit(fr.node);
      stack.pop_back();
    }
  }
  return rows;
}

// The channel map's rows: a running number, the channel, the track, the attribute name, 0, 0 and the
// running number again.
std::vector<std::string> npChMapRows(NPdbHost* host, NPdata* data) {
  std::vector<std::string> rows;
  NPsceneGuard hold(data);  // the frame loop changes the map under the scene lock
  const NPchannelSet* set = data->chan.set;
  if (!set) return rows;
  int j = 0;
  for (const NPchMapEntry& e : set->map) {
    char head[48];
    snprintf(head, sizeof head, "%d,%d,%d,", ++j, e.channel_id, e.track);
    std::string row = head;
    npdbQuoteText(&row, host, e.attribute.data(), e.attribute.size());
    snprintf(head, sizeof head, ",%d,%d,%d", 0, 0, j);
    row += head;
    npPrintF("\nvalues : %s", row.c_str());
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

bool npdbRecordIdsFit(NPdata* data) {
  data = npData(data);
  NPsceneGuard hold(data);
  const NPnodeData& nd = data->node;
  for (int i = 1; i <= nd.max_id && i < kNPnodeMax; i++) {
    const NPnode* n = nd.id[i];
    if (!n || (n->record_id >= INT32_MIN && n->record_id <= INT32_MAX)) continue;
    npPostMsgF(kNPmsgErr, data, "err %d - record id beyond the id column's range, save refused: node %d record_id %lld",
               7600, n->id, static_cast<long long>(n->record_id));
    return false;
  }
  return true;
}

NPdbItem* npdbSaveAs(NPdbHost* host, const char* name, NPdata* data) {
  data = npData(data);
  NPdbData* dbs = npDbs(data);
  if (npdbHostCheck(host)) return nullptr;
  if (!name || !name[0]) {
    npPrintF("err 5532 - npdbSaveAs called with null dbName \n");
    return nullptr;
  }
  if (npdbIsProtected(name)) {
    npPostMsgF(kNPmsgErr, data, "err %d - cannot save into a server database: %.64s", 6312, name);
    return nullptr;
  }
  if (!npdbRecordIdsFit(data)) return nullptr;   // refused before anything is made on the server
  NPdbItem* item = npdbGetByNameAndHost(name, host, dbs);
  if (item) return npdbPushScene(item, data) ? nullptr : item;
  // The database goes onto the host the save names; one that exists already takes a push.
  std::string create = "CREATE DATABASE ";
  char cut[kNPdbNameMax];
  snprintf(cut, sizeof cut, "%.63s", name);
  npdbQuoteName(&create, cut);
  create += " CHARACTER SET utf8mb4";
  bool exists = false;
  if (host->funcs->query(host->conn, create.c_str())) {
    exists = host->funcs->error_number(host->conn) == 1007;  // ER_DB_CREATE_EXISTS
    npdbReportError(host);
    if (!exists) return nullptr;
  }
  if (exists) {
    item = npdbGetOrAddItem(cut, host, dbs);
    return item && !npdbPushScene(item, data) ? item : nullptr;
  }
  // The database is this save's own from here on: a save that fails takes it away again, and the
  // active database stays the one it was.
  NPdbItem* before = dbs->active;
  std::string before_name = dbs->active_name;
  item = npdbGetOrAddItem(cut, host, dbs);
  if (item && npFillNewDatabase(host, item, data)) {
    dbs->active = item;
    snprintf(dbs->active_name, sizeof dbs->active_name, "%s", item->name);
    return item;
  }
  npUndoNewDatabase(host, item, cut, data);
  dbs->active = before && before != item ? before : dbs->active_scaffold_item;
  snprintf(dbs->active_name, sizeof dbs->active_name, "%s", before && before != item ? before_name.c_str() : "");
  return nullptr;
}

namespace {

bool npFillNewDatabase(NPdbHost* host, NPdbItem* item, NPdata* data) {
  if (npdbUse(item, data)) return false;
  std::string node_columns = npFieldsText(host, kNPdbRecordNode, data);
  if (node_columns.empty()) {
    npPrintF("npdbGetNodeTableFields :: fields is null\n");
    npPrintF("npdbGetNodeTableFields could not get fields\n");
    return false;
  }
  std::string tag_columns = npFieldsText(host, kNPdbRecordTag, data);
  if (!new_npdbCreateTable(item, "node_tbl", node_columns.c_str(), data) ||
      !new_npdbCreateTable(item, "tag_tbl", tag_columns.c_str(), data))
    return false;
  std::vector<std::string> tags = npTagRows(host, data);
  npPrintF("\ntag count : %d", static_cast<int>(tags.size()));
  if (npdbInsertChunks(host, "tag_tbl", tags)) return false;
  // A new database: every node is stored with its own id.
  if (!npMapsFresh(item)) return false;
  std::vector<std::string> rows;
  if (!npdbNodeRows(item, &rows, data) || npdbInsertChunks(host, "node_tbl", rows)) return false;
  item->node_count = static_cast<int>(rows.size());
  std::string ch_columns = npFieldsText(host, kNPdbRecordChMap, data);
  if (ch_columns.empty()) {
    npPrintF("npdbGetChMapTableFields :: chMapTableFields returned NULL\n");
    npPrintF("npdbGetChMapTableFields returned null fields\n");
    return false;
  }
  if (!new_npdbCreateTable(item, "chMap_tbl", ch_columns.c_str(), data)) return false;
  return npdbInsertChunks(host, "chMap_tbl", npChMapRows(host, data)) == 0;
}

void npUndoNewDatabase(NPdbHost* host, NPdbItem* item, const char* name, NPdata* data) {
  NPdbData* dbs = npDbs(data);
  if (item) {
    if (item->id > 0 && item->id == dbs->dbCount - 1 && dbs->dbList[item->id] == item) {
      dbs->dbList[--dbs->dbCount] = nullptr;
    } else {
      for (int i = 1; i < kNPdbMax; i++)
        if (dbs->dbList[i] == item) dbs->dbList[i] = nullptr;
    }
    npdbItemFree(item);
  }
  if (!strcmp(host->current_db, name)) snprintf(host->current_db, sizeof host->current_db, "%s", "none");
  int code = host->conn ? npdbDropDatabase(host, name) : 5599;
  if (!code) {
    npPostMsgF(kNPmsgErr, data, "err %d - save failed, its new database was removed: %.64s", 6310, name);
    return;
  }
  // The server cannot be reached (it was stopped, say): the database goes when the host connects again.
  npdbAddPendingDrop(host, name);
  npPostMsgF(kNPmsgErr, data, "err %d - save failed, its new database is removed when the host connects again: %.64s",
             6310, name);
}

}  // namespace

int npdbPushScene(NPdbItem* item, NPdata* data) {
  data = npData(data);
  int check = npdbItemCheck(item);
  if (check) {
    // Said where the user sees it (a key press saves), not on standard output only.
    if (check == 5583)
      npPostMsgF(kNPmsgErr, data, "err 5583 - not connected to host: %.64s - Save Update failed DB: %.63s",
                 item->host->address, item->name);
    else
      npPostMsgF(kNPmsgErr, data, "err 5585 - Save Update failed code: %d", check);
    return 5407;
  }
  if (!npdbRecordIdsFit(data)) return 7600;   // refused before the stored rows are touched
  NPdbHost* host = item->host;
  npPrintF("Save Update to DB: %s  host: %s\n", item->name, host->address);
  auto failed = [&](int code) {
    npPostMsgF(kNPmsgDB, data, "err 5585 - Save Update failed code: %d DB: %s  host: %s", code, item->name,
               host->address);
    return 1;
  };
  // The target becomes the active database before its node table is emptied.
  int code = npdbUse(item, data);
  if (code) return failed(code);
  // The stored rows are emptied and refilled in one transaction, so a push whose rows cannot all be
  // written leaves the database's node table as it was instead of empty.
  std::vector<std::string> rows;
  if (!npdbNodeRows(item, &rows, data)) code = 5592;
  std::string empty = "DELETE FROM ";
  npdbQuoteName(&empty, "node_tbl");
  if (!code) code = npdbInsertChunks(host, "node_tbl", rows, empty.c_str());
  if (code == kNPdbFirstStatementFailed) {
    npPostMsg("err 5586 - failed to TRUNCATE DB", kNPmsgErr, data);
    npPostMsg("DB table namespace likely corrupted!!!", kNPmsgErr, data);
    return failed(1);
  }
  npPrintF("npdbPushScene DB: TRUNCATE node_tbl FROM %s\n", item->name);
  if (code) return failed(code);
  item->node_count = static_cast<int>(rows.size());
  npPostMsgF(kNPmsgDB, data, "Done Saving DB Update: %s  host: %s", item->name, host->address);
  return 0;
}

void npdbSaveNew(NPdata* data) {
  data = npData(data);
  NPdbHost* host = npdbFindConnectedHost(npDbs(data));
  if (!host) {
    npPostMsg("err 5507 - no database host connected", kNPmsgErr, data);
    return;
  }
  time_t now = time(nullptr);
  struct tm t{};
  localtime_r(&now, &t);
  char name[kNPdbNameMax];
  snprintf(name, sizeof name, "tavu%02d%02d%02d%02d%02d%02d", (t.tm_year + 1900 - 2000) % 100, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
  npPostMsgF(kNPmsgConsole, data, "Saving New Database: %s  host: %s", name, host->address);
  if (npdbSaveAs(host, name, data)) npPostMsgF(kNPmsgConsole, data, "Done Saving Database: %s", name);
  else npPostMsgF(kNPmsgConsole, data, "err 5402 - failed to Save DB: %s", name);
}

// ---- CSV export ----------------------------------------------------------------------------------

int npdbCheckFileName(const char* name, NPdata* data) {
  bool bad = !name || !name[0] || name[0] == '.' || strlen(name) > kNPdbNameMax - 1 || strstr(name, "..") ||
             strchr(name, '/') || strchr(name, '\\');
  for (const char* p = name; !bad && *p; p++)
    if (static_cast<unsigned char>(*p) < 32 || *p == 127) bad = true;
  if (!bad) return 0;
  npPostMsgF(kNPmsgErr, data, "err 5597 - database name cannot be a file name: %.64s", name ? name : "");
  return 5597;
}

int npdbTableToCSV(const char* name, NPdbTable* table, NPdata* data) {
  data = npData(data);
  int code = npdbCheckFileName(name, data);
  if (code) return code;
  if (!table || !table->owner) return 2;
  double start = npGetTime();
  void* result = npSelectResult(table, kNPnodeColumns, true, &code, data);
  if (!result) {
    npPrintF("\nnew_npdbSelectTable failed");
    return code;
  }
  NPdbItem* item = table->owner;
  NPdbHost* host = item->host;
  NPdbFuncSet* f = host->funcs;
  uint64_t rows = f->num_rows(result);
  npPrintF("node_tbl row count: %d \n", static_cast<int>(rows));
  npPrintF("store result time: %.0f sec \n", npSeconds(start));
  std::string path = std::string(data->file.app_path) + name + ".csv";
  npPrintF("\nFile Path : %s\n", path.c_str());
  if (path.size() > static_cast<size_t>(kNPmaxPath)) {
    npPostErrText(8523, "Failed to open/create file", "path too long");
    f->free_result(result);
    return 8523;
  }
  NPsaveFile save{};
  if (!npSaveOpen(&save, path.c_str(), false, false)) {
    npPostErrText(8523, "Failed to open/create file", strerror(errno));
    f->free_result(result);
    return 8523;
  }
  if (npdbItemCheck(item)) {
    npSaveClose(&save, false);
    f->free_result(result);
    return 1;
  }
  char header[kNPnodeHeaderMax];
  size_t header_n = static_cast<size_t>(npNodeCSVHeader(header, data));
  bool ok = npWriteAll(save.f, header, header_n) == header_n;
  uint64_t written = 0;
  std::string line;
  char** row;
  while (ok && (row = f->fetch_row(result))) {
    unsigned long* lengths = f->fetch_lengths(result);
    if (!lengths) break;
    line.clear();
    for (unsigned int c = 0; c < kNPnodeColumns; c++) {
      if (c) line.push_back(',');
      if (row[c]) line.append(row[c], lengths[c]);
    }
    line.push_back('\n');
    ok = npWriteAll(save.f, line.data(), line.size()) == line.size();
    if (ok) written++;
  }
  code = 0;
  if (written < rows) {
    npPrintF("\nAn Error Occurred : %d", 8524);
    npPrintF("\nrowIndex : %d", static_cast<int>(written));
    npPrintF("\nrowCount : %d", static_cast<int>(rows));
    code = 8524;
  }
  // The file takes its place only when every row was written and it closed without error.
  if (!npSaveClose(&save, code == 0) && !code) code = 8525;
  if (code) npPostMsgF(kNPmsgErr, data, "err %d - CSV export failed: %.64s", code, name);
  f->free_result(result);
  return code;
}

// ---- Drop and the UPDATE commands ------------------------------------------------------------------

int npdbDrop(NPdbItem* item, NPdata* data) {
  data = npData(data);
  NPdbData* dbs = npDbs(data);
  int code = npdbItemCheck(item);
  if (code) return code;
  code = npdbDropDatabase(item->host, item->name);
  if (code == 5599) return code;   // the driver gave no statement
  if (code) {
    npPostMsgF(kNPmsgErr, data, "err 5599 - failed to drop DB: %s", item->name);
    return code;
  }
  if (!strcmp(item->host->current_db, item->name)) snprintf(item->host->current_db, kNPdbNameMax, "%s", "none");
  if (dbs->active == item || (dbs->active_name[0] && !strcmp(dbs->active_name, item->name))) {
    npPrintF("\nDropping active database");
    dbs->active_name[0] = '\0';
    dbs->active = dbs->active_scaffold_item;
  }
  for (int i = 1; i < kNPdbMax; i++)
    if (dbs->dbList[i] == item) dbs->dbList[i] = nullptr;
  npdbItemFree(item);
  return 0;
}

namespace {

// Runs an UPDATE of the active database's node table with the typed SQL text after prefix.
int npUpdateActive(const char* prefix, const char* text, NPdata* data) {
  NPdbData* dbs = npDbs(data);
  if (!npdbHasActive(dbs)) return 5944;
  NPdbItem* item = dbs->active;
  int code = npdbItemCheck(item);
  if (code) return code;
  code = npUseIfOther(item, data);
  if (code) return code;
  std::string statement = "UPDATE ";
  npdbQuoteName(&statement, "node_tbl");
  statement += prefix;
  statement += text ? text : "";
  return npdbQuery(item->host, statement.c_str());
}

}  // namespace

int npdbUpdateNodes(const char* clause, NPdata* data) { return npUpdateActive(" SET ", clause, npData(data)); }

int npdbSelectNodes(const char* condition, NPdata* data) {
  return npUpdateActive(" SET selected=1 WHERE ", condition, npData(data));
}
