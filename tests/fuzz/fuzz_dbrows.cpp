// Fuzzes the rows a database server returns: any bytes as a result (rows by line, cells by comma,
// "\N" an SQL NULL) read as a database listing, as a node table loaded into the scene and then
// applied as a load update, and as a tag table matched to the loaded nodes. The results come from
// the test backend of the driver function set; nothing may crash, hang or leave a node outside the
// tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "db/db_fake.h"
#include "db/npdb.h"
#include "db/npdbsql.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "types/nptypes.h"

namespace {

// The cells of text: rows by line end, cells by comma.
std::vector<std::vector<std::string>> Cells(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  for (char c : text) {
    if (c == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      rows.emplace_back();
    } else if (c == ',') {
      rows.back().push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  rows.back().push_back(cell);
  return rows;
}

// The listing of a table's columns as SHOW FIELDS gives it, from a column-definition text.
NPfakeResult Fields(int recordType, NPdata* data) {
  NPfakeResult r(6, {});
  char* text = npdbGetFieldsDesc(recordType, data);
  std::string s = text ? text : "";
  free(text);
  std::vector<std::vector<std::string>> columns = Cells(s);
  for (const auto& col : columns[0]) {
    size_t space = col.find(' ');
    std::string type = col.substr(space + 1);
    for (char& ch : type) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    r.rows.push_back({col.substr(0, space), type, "YES", "", "\\N", ""});
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  static NPdata* data = npQuietContext();  // one context for the whole run
  static NPdbFuncSet fake = [] {
    NPdbFuncSet f{};
    npFakeFuncSet(&f);
    return f;
  }();
  NPquietStdout quiet;
  std::string text(reinterpret_cast<const char*>(bytes), size);
  std::vector<std::vector<std::string>> cells = Cells(text);
  NPdbData* dbs = &data->db;
  NPdbHost* host = dbs->hosts[1];
  NPfakeConn conn;
  host->conn = &conn;
  host->funcs = &fake;
  host->connected = 1;

  // The listing: the first cell of each row is a database name.
  conn.results.push_back(NPfakeResult(1, cells));
  npdbRefreshDatabaseList(dbs);
  NPdbItem* item = npdbGetOrAddItem("fuzz", host, dbs);
  if (!item) abort();

  // The rows as a node table: show tables, the node table's fields, the rows; then as a load update.
  std::vector<std::vector<std::string>> node_rows = cells;
  for (auto& r : node_rows) r.resize(kNPnodeColumnCount, "0");
  conn.results.push_back(NPfakeResult(1, {{"node_tbl"}, {"tag_tbl"}}));
  conn.results.push_back(Fields(kNPdbRecordNode, data));
  conn.results.push_back(Fields(kNPdbRecordTag, data));
  conn.results.push_back(NPfakeResult(kNPnodeColumnCount, node_rows));
  int firstId = data->node.max_id + 1;
  npdbLoadNodeTbl(item, data);
  conn.results.clear();
  conn.results.push_back(NPfakeResult(kNPnodeColumnCount, node_rows));
  npdbLoadUpdate(data);

  // The rows as a tag table matched to the loaded nodes.
  conn.results.clear();
  conn.results.push_back(NPfakeResult(1, {{"tag_tbl"}}));
  conn.results.push_back(Fields(kNPdbRecordTag, data));
  std::vector<std::vector<std::string>> tag_rows = cells;
  for (auto& r : tag_rows) r.resize(5, "");
  conn.results.push_back(NPfakeResult(5, tag_rows));
  npdbFindTagTbl(item, data);

  // Every node this input made hangs in the tree (its top ancestor is a fixed root); then the
  // scene goes back to its fixed part, so the run does not grow.
  {
    NPsceneGuard hold(data);
    NPnode** root = data->node.root;
    for (int id = firstId; id <= data->node.max_id && id < kNPnodeMax; id++) {
      NPnode* top = data->node.id[id];
      for (int depth = 0; top && top->parent && depth < kNPnodeMax; depth++) top = top->parent;
      if (top && top != root[0] && top != root[1] && top != root[3]) abort();
    }
    while (data->node.root_count > 4) npNodeRemove(root[data->node.root_count - 1], data);
    NPnode* cam = data->node.camera;
    while (cam->child_count > 3) npNodeRemove(cam->child[cam->child_count - 1], data);
    for (int i = 0; i < cam->child_count; i++) npNodeRemoveChildren(cam->child[i], data);
    npNodeRemoveChildren(root[0], data);
  }
  npNodeIdRewind(data);  // the next input counts its ids from the fixed nodes' again
  host->conn = nullptr;
  host->connected = 0;
  return 0;
}
