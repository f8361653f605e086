// Database hosts and the database list. Contents: start-up and shutdown, hosts and their checks,
// settings and connecting, the database list, lookups, the menu lines, loading a menu item, the
// load-update request, the database commands.
#include "db/npdb.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/npdata.h"
#include "data/npload.h"
#include "db/npdbconsole.h"
#include "db/npdbmysql.h"
#include "db/npdbsql.h"
#include "node/npnode.h"

namespace {

// ---- Helpers -------------------------------------------------------------------------------------

NPdbData* npDbs(NPdata* data) {
  data = npData(data);
  return data ? &data->db : nullptr;
}

// The 63-character cut also applies to the names that lookups search for, so a longer name still
// matches the form kept in the list.
void npCopyName(char* out, const char* name) { snprintf(out, kNPdbNameMax, "%.63s", name ? name : ""); }

// Enters an allocation in the first free registry slot (false when the registry is full).
bool npRegister(NPdbData* dbs, void* p) {
  // Slots are emptied only by npdbClose. registry_count is one past the highest slot ever used, so
  // the walk at shutdown reaches each entry.
  for (int i = 0; i < kNPdbRegistryMax; i++) {
    if (!dbs->registry[i]) {
      dbs->registry[i] = p;
      if (i >= dbs->registry_count) dbs->registry_count = i + 1;
      return true;
    }
  }
  return false;
}

void npHostFree(NPdbHost* host) {
  if (!host) return;
  // The password does not outlive its record.
  volatile char* pw = host->password;
  // The writes go through a volatile pointer because a compiler may drop plain stores to memory
  // that is freed right after.
  for (size_t i = 0; i < sizeof host->password; i++) pw[i] = 0;
  free(host);
}

// The zeroed record matters: a null conn means not connected, and empty strings and zero counts
// are valid starting values for the code below.
NPdbHost* npHostNew() { return static_cast<NPdbHost*>(calloc(1, sizeof(NPdbHost))); }

// The MariaDB function set, created on first use and kept in the layer's set list.
NPdbFuncSet* npMysqlSet(NPdbData* dbs) {
  // One set serves all hosts of this kind. It belongs to func_sets, not to a host, so npHostFree
  // leaves it alone and npdbClose frees it once. Null comes back when the list is full or memory
  // runs out.
  for (int i = 0; i < dbs->func_set_count; i++)
    if (dbs->func_sets[i] && dbs->func_sets[i]->name && !strcmp(dbs->func_sets[i]->name, "mysql"))
      return dbs->func_sets[i];
  if (dbs->func_set_count >= kNPdbFuncSetMax) return nullptr;
  auto* set = static_cast<NPdbFuncSet*>(calloc(1, sizeof(NPdbFuncSet)));
  if (!set) return nullptr;
  npMysqlFuncSet(set);
  dbs->func_sets[dbs->func_set_count++] = set;
  return set;
}

// The listed database of that name on the host with that address, or null.
NPdbItem* npFindItem(NPdbData* dbs, const char* address, const char* name) {
  // Counting starts at 1 because entry 0 is the blank placeholder made by npdbInit. The host is
  // matched by address text, and a database name alone is not enough, since two hosts may hold the
  // same name.
  for (int i = 1; i < dbs->dbCount; i++) {
    NPdbItem* item = dbs->dbList[i];
    if (item && item->host && !strcmp(item->host->address, address) && !strcmp(item->name, name)) return item;
  }
  return nullptr;
}

// Maps a database's stored node ids to scene nodes, carried across a rebuild of the list.
struct NPkeptMaps {
  // These are copies, as the item they come from is freed before the new list is searched. The two
  // map pointers are owned by this record until they are handed to a new item or freed.
  std::string address, name;
  int* idMap;
  int idMapSize;
  int* storedOf;
  int storedOfSize;
  int storedMax;
};

}  // namespace

// ---- Start-up and shutdown -------------------------------------------------------------------

void npdbInit(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPdbData* dbs = &data->db;
  // A second call must not reach the reset below, which would lose the hosts, the list and their
  // connections.
  if (dbs->ready) return;
  *dbs = NPdbData{};
  // Slot 0 of the host list and of the database list is a blank placeholder. Real entries start at
  // 1, which is why both counts begin at 1 and the loops over them skip index 0.
  dbs->hosts[0] = npHostNew();
  dbs->host_count = 1;
  dbs->dbList[0] = static_cast<NPdbItem*>(calloc(1, sizeof(NPdbItem)));
  dbs->dbCount = 1;
  dbs->func_set_count = 0;
  if (!data->console.menu) data->console.menu = static_cast<NPconsoleMenu*>(calloc(1, sizeof(NPconsoleMenu)));
  dbs->ready = true;
  // This relies on host_count still being 1: that is the condition under which the scaffold
  // records are made.
  npdbAddDefaultHost(data);
}

void npdbStart(NPdata* data) {
  data = npData(data);
  if (!data || !data->db.ready) return;
  // The settings must reach host 1 before the connect below, because npdbApplySettings leaves a
  // connected host untouched.
  npdbApplySettings(data);
  const NPdbHostSettings& s = data->map.db_host;
  if (!s.connect) return;
  NPdbHost* host = data->db.host_count > 1 ? data->db.hosts[1] : nullptr;
  // A null host is allowed here: npdbConnectHost turns it into code 5502. The start-up load is
  // only flagged, and only once the connection stands and the settings name a database.
  if (npdbConnectHost(host, data) == 0 && s.database[0]) data->db.startup_load = true;
}

void npdbClose(NPdata* data) {
  data = npData(data);
  if (!data || !data->db.ready) return;
  NPdbData* dbs = &data->db;
  // Connections are closed first, while the function sets they close through still exist; the sets
  // are freed near the end. Items only point to their hosts, so freeing them afterwards touches no
  // host.
  for (int i = 0; i < dbs->host_count && i < kNPdbHostMax; i++) {
    NPdbHost* h = dbs->hosts[i];
    if (h && h->funcs && h->conn) h->funcs->close(h->conn);
    npHostFree(h);
    dbs->hosts[i] = nullptr;
  }
  for (int i = 0; i < kNPdbMax; i++) {
    npdbItemFree(dbs->dbList[i]);
    dbs->dbList[i] = nullptr;
  }
  // Scaffold records: the item, its host (closed like any other) and its function set.
  for (int i = 0; i < dbs->registry_count; i++) {
    void* p = dbs->registry[i];
    if (!p) continue;
    if (p == dbs->active_scaffold_item) {
      // The item goes through npdbItemFree because it may own tables and node maps, which a plain
      // free would leak.
      npdbItemFree(static_cast<NPdbItem*>(p));
    } else if (p == dbs->active_scaffold_host) {
      auto* h = static_cast<NPdbHost*>(p);
      if (h->funcs && h->conn) h->funcs->close(h->conn);
      npHostFree(h);
    } else {
      free(p);
    }
    dbs->registry[i] = nullptr;
  }
  for (int i = 0; i < dbs->func_set_count; i++) free(dbs->func_sets[i]);
  free(dbs->load_ids);
  npLoadStateFree(dbs->load);
  npdbMenuFree(data->console.menu);
  free(data->console.menu);
  data->console.menu = nullptr;
  *dbs = NPdbData{};
}

// ---- Hosts -------------------------------------------------------------------------------------

void npdbAddDefaultHost(NPdata* data) {
  data = npData(data);
  NPdbData* dbs = &data->db;
  // True only right after npdbInit. The npdbAddHost call below raises the count to 2, so the
  // scaffold is built once.
  if (dbs->host_count == 1) {
    auto* item = static_cast<NPdbItem*>(calloc(1, sizeof(NPdbItem)));
    NPdbHost* host = npHostNew();
    auto* funcs = static_cast<NPdbFuncSet*>(calloc(1, sizeof(NPdbFuncSet)));
    if (item && host && funcs) {
      snprintf(host->address, sizeof host->address, "%s", "127.0.0.1");
      snprintf(host->user, sizeof host->user, "%s", "root");
      snprintf(host->current_db, sizeof host->current_db, "%s", "none");
      snprintf(host->type, sizeof host->type, "%s", "mysql");
      // The scaffold gives dbs->active a real item with a host and a function set before a
      // database is chosen. Its name stays empty from calloc, so npdbHasActive still answers no.
      npdbNullFuncSet(funcs);
      host->funcs = funcs;
      item->host = host;
      npRegister(dbs, item);
      npRegister(dbs, host);
      npRegister(dbs, funcs);
      dbs->active_scaffold_item = item;
      dbs->active_scaffold_host = host;
      dbs->active = item;
    } else {
      // Reached when one of the three allocations failed. Each of these calls accepts null, so
      // whichever records were made are released.
      free(item);
      npHostFree(host);
      free(funcs);
    }
  } else {
    npPrintF("err 5494 - MySQL currently only supports 1 DB\n");
  }
  // A host already on the list for the local machine is set back to the defaults.
  NPdbHost* host = npdbAddHost("127.0.0.1", "root", data->map.db_host.password, data);
  if (!host) return;
  snprintf(host->type, sizeof host->type, "%s", "mysql");
  snprintf(host->address, sizeof host->address, "%s", "127.0.0.1");
  host->port = kNPdbDefaultPort;
  snprintf(host->user, sizeof host->user, "%s", "root");
  snprintf(host->password, sizeof host->password, "%s", data->map.db_host.password);
  // The set may be null when it could not be made; npdbConnectHost then stops with 5503 instead of
  // calling through it.
  host->funcs = npMysqlSet(dbs);
}

NPdbHost* npdbAddHost(const char* address, const char* user, const char* password, NPdata* data) {
  data = npData(data);
  NPdbData* dbs = &data->db;
  // The address is the key of the host list. When it is already listed that record is returned as
  // it stands, and the user and password given here are not applied to it.
  if (!address) return nullptr;
  for (int i = 1; i < dbs->host_count; i++)
    if (dbs->hosts[i] && !strcmp(dbs->hosts[i]->address, address)) return dbs->hosts[i];
  if (dbs->host_count >= kNPdbHostMax) {
    npPrintF("err 5548 - can't add host, kNPdbHostMax hit \n");
    return nullptr;
  }
  if (dbs->hosts[dbs->host_count]) {
    npPrintF("err 5549 - corrupted db->hosts list \n");
    return nullptr;
  }
  NPdbHost* host = npHostNew();
  if (!host) {
    npPrintF("err 5513 - malloc failed to allocate NPdbHost \n");
    return nullptr;
  }
  // The id equals the index in hosts, so it has to be taken before host_count is raised below.
  host->id = dbs->host_count;
  snprintf(host->type, sizeof host->type, "%s", "mysql");
  snprintf(host->address, sizeof host->address, "%s", address);
  snprintf(host->user, sizeof host->user, "%s", user ? user : "");
  snprintf(host->password, sizeof host->password, "%s", password ? password : "");
  host->port = kNPdbDefaultPort;
  host->funcs = npMysqlSet(dbs);
  dbs->hosts[dbs->host_count++] = host;
  return host;
}

int npdbHostCheck(NPdbHost* host) {
  // The tests run from the outside in and the first one that fails decides the code. Zero means
  // the host has both a function set and an open connection, so a query can be sent.
  if (!host) {
    npPrintF("err 5502 - null host \n");
    return 5502;
  }
  if (!host->funcs) {
    npPrintF("err 5503 - null host function set \n");
    return 5503;
  }
  if (!host->conn) {
    npPrintF("err 5504 - null host connection \n");
    return 5504;
  }
  return 0;
}

int npdbItemCheck(NPdbItem* item) {
  if (!item) {
    npPrintF("err 5581 - null dbItem \n");
    return 5581;
  }
  // The host must be tested before its connection and function set, which are read through it. The
  // item is usable for a query only when 0 is returned.
  if (!item->host) {
    npPrintF("err 5582 - database: %s has null host \n", item->name);
    return 5582;
  }
  if (!item->host->conn) {
    npPrintF("err 5583 - not connected to host: %s\n", item->host->address);
    return 5583;
  }
  if (!item->host->funcs) {
    npPrintF("err 5584 - missing funcSet host: %s\n", item->host->address);
    return 5584;
  }
  return 0;
}

NPdbHost* npdbFindConnectedHost(NPdbData* dbs) {
  if (!dbs) return nullptr;
  // The host of the active database is preferred; otherwise the first connected one in list order
  // is taken.
  if (dbs->active && dbs->active->host && dbs->active->host->conn) return dbs->active->host;
  for (int i = 1; i < dbs->host_count; i++)
    if (dbs->hosts[i] && dbs->hosts[i]->conn) return dbs->hosts[i];
  return nullptr;
}

// ---- Settings and connecting ---------------------------------------------------------------------

void npdbApplySettings(NPdata* data) {
  data = npData(data);
  NPdbData* dbs = &data->db;
  if (dbs->host_count < 2 || !dbs->hosts[1]) return;
  NPdbHost* h = dbs->hosts[1];
  if (h->conn) return;  // a live connection keeps the address the list was built with
  const NPdbHostSettings& s = data->map.db_host;
  // An empty address or type in the settings keeps the value the host has. User, password and
  // certificate path are copied even when empty, so clearing them in the settings clears them
  // here.
  if (s.host_ip[0]) snprintf(h->address, sizeof h->address, "%s", s.host_ip);
  snprintf(h->user, sizeof h->user, "%s", s.user);
  snprintf(h->password, sizeof h->password, "%s", s.password);
  if (s.db_type[0]) snprintf(h->type, sizeof h->type, "%s", s.db_type);
  h->tls = s.tls;
  snprintf(h->tls_ca, sizeof h->tls_ca, "%s", s.tls_ca);
  h->timeout = s.timeout;
}

int npdbConnectHost(NPdbHost* host, NPdata* data) {
  if (!host) return npdbHostCheck(host);
  // An open connection counts as success, so callers may ask again at will. The pending removals
  // further down then run only after a fresh connect.
  if (host->conn) return 0;
  if (!host->funcs || !host->funcs->connect) {
    npPrintF("err 5503 - null host function set \n");
    return 5503;
  }
  int code = host->funcs->connect(host, npData(data));
  if (code) npPostMsgF(kNPmsgErr, data, "err %d - cannot connect to database host: %.64s", code, host->address);
  else npdbDropPending(host, data);
  return code;
}

bool npdbCheckAlive(NPdbHost* host) {
  if (!host || !host->conn || !host->funcs || !host->funcs->query) return false;
  // DO evaluates its expression and returns no result set, so nothing has to be fetched or freed
  // before the next query on this connection.
  if (host->funcs->query(host->conn, "DO 1") == 0) return true;
  // A connection that cannot run the plainest statement is of no further use (the server went
  // away or restarted): it is closed, so that the connect step opens a new one.
  npPrintF("%s err: %u - %s\n", host->type, host->funcs->error_number(host->conn), host->funcs->error(host->conn));
  npPrintF("host: %.64s  connection lost\n", host->address);
  npdbDisconnect(host);
  return false;
}

void npdbConnectAll(NPdata* data) {
  data = npData(data);
  npdbApplySettings(data);
  NPdbData* dbs = &data->db;
  for (int i = 1; i < dbs->host_count; i++) {
    NPdbHost* h = dbs->hosts[i];
    if (!h) continue;
    // The answer is not needed, since a failed check leaves h->conn null and the lines below then
    // reconnect in the same pass.
    if (h->conn) npdbCheckAlive(h);
    // A connection closed just now takes the settings of the moment, as a first connect does.
    if (!h->conn && i == 1) npdbApplySettings(data);
    if (!h->conn) npdbConnectHost(h, data);
  }
}

bool npdbPendingDrop(const NPdbHost* host, const char* name) {
  if (!host || !name) return false;
  for (int i = 0; i < host->pending_drop_count && i < kNPdbPendingDropMax; i++)
    if (!strcmp(host->pending_drop[i], name)) return true;
  return false;
}

void npdbAddPendingDrop(NPdbHost* host, const char* name) {
  // A name already noted, or a list that is full, leaves the list as it is.
  if (!host || !name || npdbPendingDrop(host, name) || host->pending_drop_count >= kNPdbPendingDropMax) return;
  npCopyName(host->pending_drop[host->pending_drop_count++], name);
}

void npdbDropPending(NPdbHost* host, NPdata* data) {
  if (!host || !host->conn) return;
  // The list is compacted in place while it is walked. With three names, where the first is
  // removed, the second refused on a live connection and the third meets a lost one, name 2 is
  // copied to slot 0 and the count becomes 1.
  int kept = 0;
  for (int i = 0; i < host->pending_drop_count && i < kNPdbPendingDropMax; i++) {
    int code = npdbDropDatabase(host, host->pending_drop[i]);
    if (!code) {
      npPostMsgF(kNPmsgDB, data, "removed database of a failed save: %s", host->pending_drop[i]);
    } else if (host->conn) {
      // The refusal came from a server that is still connected, so the name is not kept and no
      // further attempt is made for it.
      npPostMsgF(kNPmsgErr, data, "err %d - cannot remove database of a failed save: %s", 6311, host->pending_drop[i]);
    } else {
      // The connection was lost again: kept for the next connect.
      if (kept != i) memcpy(host->pending_drop[kept], host->pending_drop[i], kNPdbNameMax);
      kept++;
    }
  }
  host->pending_drop_count = kept;
}

void npdbLostCheck(NPdbHost* host) {
  if (!host || !host->conn || !host->funcs) return;
  // The error number has to be read while the connection is open, as npdbDisconnect clears conn.
  unsigned int code = host->funcs->error_number(host->conn);
  if (code != 2006 && code != 2013) return;  // the server is gone, or the connection was lost
  npPrintF("host: %.64s  connection lost\n", host->address);
  npdbDisconnect(host);
}

void npdbReportError(NPdbHost* host) {
  if (!host || !host->funcs) return;
  npPrintF("%s err: %u - %s\n", host->type, host->funcs->error_number(host->conn), host->funcs->error(host->conn));
  // This comes after the message, which still reads from the connection. Callers must expect
  // host->conn to be null once this function returns.
  npdbLostCheck(host);
}

void* npdbStoreResult(NPdbHost* host, unsigned int columns, bool needRows, int* code) {
  // A returned result belongs to the caller, who must pass it to free_result. Null means *code
  // holds the reason and nothing is left to free. A columns value of 0 skips the column check.
  NPdbFuncSet* f = host->funcs;
  void* result = f->store_result(host->conn);
  if (!result) {
    npPrintF("err 5565 - npdbSetFields failed to store result \n");
    // Reporting may also close the connection when the server turns out to be gone.
    npdbReportError(host);
    *code = 5565;
    return nullptr;
  }
  *code = 0;
  if (columns && f->num_fields(result) != columns) {
    npPrintF("err 5566 - numFields != %u \n", columns);
    *code = 5566;
  } else if (needRows && f->num_rows(result) < 1) {
    npPrintF("err 5567 - npdbGetList numRows < 1 \n");
    *code = 5567;
  }
  if (!*code) return result;
  // The result was fetched but has the wrong shape, so it is released here and the caller sees
  // only the code.
  f->free_result(result);
  return nullptr;
}

void npdbDisconnect(NPdbHost* host) {
  if (!host) return;
  if (host->conn && host->funcs) host->funcs->close(host->conn);
  // With conn null, a second call closes nothing, and the connect step knows it has to open a new
  // connection.
  host->conn = nullptr;
  host->connected = 0;
}

// ---- The database list -------------------------------------------------------------------------

void npdbTablesFree(NPdbItem* item) {
  if (!item) return;
  for (int t = 0; t < item->table_count && t < kNPdbTableMax; t++) {
    NPdbTable* table = item->tables[t];
    if (!table) continue;
    for (int f = 0; f < table->field_count && f < kNPdbFieldMax; f++) {
      if (!table->fields[f]) continue;
      free(table->fields[f]->name);
      free(table->fields[f]->type);
      free(table->fields[f]);
    }
    free(table->name);
    free(table->create_text);
    free(table);
    item->tables[t] = nullptr;
  }
  // The item itself stays usable: the freed slots are null and the count is 0, so a new table
  // listing can fill it again.
  item->table_count = 0;
}

void npdbItemFree(NPdbItem* item) {
  if (!item) return;
  // The host is not freed, because items only refer to it. Callers must also move dbs->active away
  // from the item first, as npdbRefreshDatabaseList does.
  npdbTablesFree(item);
  free(item->idMap);
  free(item->storedOf);
  free(item);
}

void npdbRefreshDatabaseList(NPdbData* dbs) {
  if (!dbs) {
    npPrintF("err 5580 - npdbRefreshDatabaseList given null pNPdbs ptr \n");
    return;
  }
  // The node maps of the listed databases survive the rebuild.
  std::vector<NPkeptMaps> kept;
  for (int i = 1; i < kNPdbMax; i++) {
    NPdbItem* item = dbs->dbList[i];
    if (!item) continue;
    if (item->idMap && item->host) {
      kept.push_back({item->host->address, item->name, item->idMap, item->idMapSize, item->storedOf,
                      item->storedOfSize, item->storedMax});
      // The maps are detached from the item so that npdbItemFree below does not free what the kept
      // record now owns.
      item->idMap = nullptr;
      item->storedOf = nullptr;
    }
    // The active pointer would dangle after the free, so it falls back to the scaffold.
    // npdbGetList sets it again when it meets a database called active_name.
    if (dbs->active == item) dbs->active = dbs->active_scaffold_item;
    npdbItemFree(item);
    dbs->dbList[i] = nullptr;
  }
  // Back to the placeholder alone, so new items fill the list from index 1.
  dbs->dbCount = 1;
  for (int i = 1; i < dbs->host_count; i++) {
    NPdbHost* h = dbs->hosts[i];
    if (!h) {
      npPrintF("err 5505 - null host in hosts list \n");
      continue;
    }
    if (!h->conn) {
      npPrintF("ignoring host: %s - not connnected\n", h->address);
      // Databases of a host without a connection are absent from the rebuilt list.
      continue;
    }
    int code = npdbGetList(h, dbs);
    if (code) npPrintF("err 5506 - failed to add host databases code: %d\n", code);
  }
  for (int i = 1; i < dbs->dbCount; i++) npdbItemCheck(dbs->dbList[i]);
  for (NPkeptMaps& k : kept) {
    // The rebuilt item is a new record, so its maps are found again by address and name. Ownership
    // passes to the item, or the maps are freed when that database is no longer listed.
    NPdbItem* item = npFindItem(dbs, k.address.c_str(), k.name.c_str());
    if (item && !item->idMap) {
      item->idMap = k.idMap;
      item->idMapSize = k.idMapSize;
      item->storedOf = k.storedOf;
      item->storedOfSize = k.storedOfSize;
      item->storedMax = k.storedMax;
    } else {
      free(k.idMap);
      free(k.storedOf);
    }
  }
  npPrintF("Database List Updated!\n");
}

int npdbShowDatabases(NPdbHost* host) { return npdbShow(host, "DATABASES"); }

int npdbGetList(NPdbHost* host, NPdbData* dbs) {
  if (!dbs) {
    npPrintF("err 5501 - null core dbs structure \n");
    return 5501;
  }
  int code = npdbHostCheck(host);
  if (!code) code = npdbShowDatabases(host);
  if (code) return code;
  NPdbFuncSet* f = host->funcs;
  // The answer must have exactly one column, the database name, and at least one row.
  void* result = npdbStoreResult(host, 1, true, &code);
  if (!result) return code;
  uint64_t rows = f->num_rows(result);
  // The 64-bit row count is held to the largest int, so the cast cannot turn negative.
  host->db_count = static_cast<int>(rows > 0x7fffffff ? 0x7fffffff : rows);
  npPrintF("host: %.32s  databases: %d\n", host->address, host->db_count);
  for (uint64_t r = 0; r < rows; r++) {
    char** row = f->fetch_row(result);
    if (!row) break;
    unsigned long* lengths = f->fetch_lengths(result);
    if (!lengths) {
      npPrintF("err 5469 - DB function fetch_lengths failed \n");
      f->free_result(result);
      return 5469;
    }
    char name[kNPdbNameMax];
    // Row values are measured by the length array, not by a terminator. A NULL value gives an
    // empty name, and a longer one is cut to leave room for the terminator.
    size_t n = row[0] ? lengths[0] : 0;
    if (n > kNPdbNameMax - 1) n = kNPdbNameMax - 1;
    if (n) memcpy(name, row[0], n);
    name[n] = '\0';
    if (r < 3) npPrintF("add DB: %s\n", name);
    else npPrintF(".");
    if (npdbPendingDrop(host, name)) continue;   // a failed save's leftover, not a database of the user
    NPdbItem* item = npdbGetOrAddItem(name, host, dbs);
    // A refresh left the active pointer on the scaffold; the remembered name puts it on the new
    // record of the same database.
    if (item && dbs->active_name[0] && !strcmp(name, dbs->active_name)) dbs->active = item;
  }
  npPrintF("\n");
  f->free_result(result);
  return 0;
}

NPdbItem* npdbAddItem(const char* name, NPdbHost* host, NPdbData* dbs) {
  if (!dbs) return nullptr;
  // dbCount is the next free index, so kNPdbMax - 1 is the last one that may be filled. Duplicates
  // are not looked for here; npdbGetOrAddItem does that.
  if (dbs->dbCount > kNPdbMax - 1) {
    npPrintF("err 5582 - kNPdbMax hit \n");
    return nullptr;
  }
  auto* item = static_cast<NPdbItem*>(calloc(1, sizeof(NPdbItem)));
  if (!item) {
    npPrintF("err 5512 - malloc failed db->dbList[i] \n");
    return nullptr;
  }
  // The id is the list index, which is also the number shown in the menu.
  item->id = dbs->dbCount;
  npCopyName(item->name, name);
  item->host = host;
  dbs->dbList[dbs->dbCount++] = item;
  return item;
}

NPdbItem* npdbGetOrAddItem(const char* name, NPdbHost* host, NPdbData* dbs) {
  if (!dbs || !name || !host) return nullptr;
  char cut[kNPdbNameMax];
  // Cut before the search, so that an overlong name finds its stored form instead of being added a
  // second time.
  npCopyName(cut, name);
  NPdbItem* item = npFindItem(dbs, host->address, cut);
  if (!item) return npdbAddItem(cut, host, dbs);
  item->host = host;
  return item;
}

NPdbItem* npdbGetByNameAndHost(const char* name, NPdbHost* host, NPdbData* dbs) {
  if (!name || !host || !dbs) {
    npPrintF("err 5406 - npdbGetByNameAndHost has null element \n");
    return nullptr;
  }
  char cut[kNPdbNameMax];
  npCopyName(cut, name);
  for (int i = 1; i < dbs->dbCount; i++) {
    NPdbItem* item = dbs->dbList[i];
    // Items without a live connection are passed over, so this finds only databases that can be
    // queried. Each one passed over also prints its reason.
    if (npdbItemCheck(item)) continue;
    if (!strcmp(item->host->address, host->address) && !strcmp(item->name, cut)) return item;
  }
  return nullptr;
}

NPdbItem* npdbGetByName(const char* name, NPdata* data) {
  NPdbData* dbs = npDbs(data);
  if (!dbs || !name) return nullptr;
  char cut[kNPdbNameMax];
  npCopyName(cut, name);
  // The same name may exist on several hosts, so the host in use is searched first. After that the
  // first match in list order is taken.
  if (dbs->active && dbs->active->host) {
    NPdbItem* item = npFindItem(dbs, dbs->active->host->address, cut);
    if (item) return item;
  }
  for (int i = 1; i < dbs->dbCount; i++)
    if (dbs->dbList[i] && !strcmp(dbs->dbList[i]->name, cut)) return dbs->dbList[i];
  return nullptr;
}

// The pointer alone proves nothing, as it normally rests on the scaffold item; the scaffold's
// empty name is what tells it apart from a real database.
bool npdbHasActive(NPdbData* dbs) { return dbs && dbs->active && dbs->active->name[0]; }

// ---- Menu lines ----------------------------------------------------------------------------------

void npdbMenuFree(NPconsoleMenu* menu) {
  if (!menu) return;
  // The whole array is cleared, not just count lines, and each pointer is set to null, so a second
  // call frees nothing twice.
  for (int i = 0; i < kNPdbMax; i++) {
    free(menu->line[i]);
    menu->line[i] = nullptr;
  }
  for (char*& t : menu->title) {
    free(t);
    t = nullptr;
  }
  menu->count = 0;
}

int npdbGetMenu(NPconsoleMenu* menu, NPdata* data) {
  data = npData(data);
  if (!data || !data->db.ready) {
    npPostMsg("err 5555 - npdbGetMenu 'dbs' is null", kNPmsgErr, data);
    return 5555;
  }
  NPdbData* dbs = &data->db;
  // The list is rebuilt before the menu is tested, so a call without a menu still refreshes the
  // databases and then returns 5517.
  npdbRefreshDatabaseList(dbs);
  if (!menu) return 5517;
  npdbMenuFree(menu);
  menu->title[0] = strdup("Database");
  menu->title[1] = strdup("Location               |   Nodes");
  if (!menu->title[0] || !menu->title[1]) {
    npPrintF("err 5558 - npdbGetMenu failed to allocate npStrdup \n");
    return 5558;
  }
  int count = 0;
  for (int i = 1; i < dbs->dbCount; i++) {
    NPdbItem* item = dbs->dbList[i];
    if (!item || !item->host) {
      npPostMsg("warn 5559 - NULL element in dbList", kNPmsgErr, data);
      break;
    }
    char line[kNPdbAddressMax + 160];
    // For item 3 the number is right-aligned in four places, giving "|   3.| ", followed by the
    // name padded to 33 characters. Longer names are not cut to the column; they push the rest to
    // the right.
    snprintf(line, sizeof line, "|%4.0d.| %-33s| %-23s|%10d |", i, item->name, item->host->address,
             item->node_count);
    menu->line[i] = strdup(line);
    if (!menu->line[i]) break;
    count = i;
  }
  menu->count = count;
  npPostMsg("Updated DB Menu List!", kNPmsgDB, data);
  return 0;
}

int npdbLoadMenuItem(int n, NPdata* data) {
  data = npData(data);
  NPdbData* dbs = &data->db;
  // Entry 0 is the placeholder and cannot be chosen, so valid numbers run from 1 to dbCount - 1.
  if (n < 1 || n >= dbs->dbCount) {
    npPrintF("err 5686 - item: %d >= dbCount: %d\n", n, dbs->dbCount);
    return 5686;
  }
  if (!dbs->dbList[n]) {
    npPrintF("err 5687 - database is null for item: %d\n", n);
    return 5687;
  }
  NPdbItem* item = npdbGetByName(dbs->active_name, data);
  if (!item) item = dbs->dbList[n];
  dbs->active = item;
  // The name is kept apart from the pointer because a list refresh frees the item; npdbGetList
  // uses the name to find it again.
  npCopyName(dbs->active_name, item->name);
  item->load = npdbLoadNodeTbl;
  int code = npdbItemCheck(item);
  if (!code) {
    npPostMsgF(kNPmsgConsole, data, "Loading DB: %s  host: %s", item->name, item->host->address);
    code = item->load(item, data);
    char done[kNPmsgLengthMax];
    snprintf(done, sizeof done, "Done Loading DB: %s", item->name);
    if (!code) code = npdbLoadTagTbl(item, data);  // among the tables the load listed
    if (!code) {
      npPostMsg(done, kNPmsgDB, data);
      return 0;
    }
  }
  npPrintF("err 5688 - menu item function fail code: %d\n", code);
  return code;
}

// ---- Load update request ---------------------------------------------------------------------

int npdbRequestUpdate(NPdata* data) {
  data = npData(data);
  NPdbData* dbs = &data->db;
  if (npdbHasActive(dbs)) {
    // Only the flag is set; nothing is loaded during this call.
    dbs->update_pending = true;
    return 0;
  }
  const NPdbItem* a = dbs->active;
  npPrintF("host: %s   db: %s\n", a && a->host ? a->host->address : "none", a ? a->name : "none");
  npdbPostNoActive("load update", data);
  return 5944;
}

void npdbPostNoActive(const char* action, NPdata* data) {
  // The action is worded to follow "cannot": "load update" gives "cannot load update - No Active
  // DB".
  npPostMsgF(kNPmsgDB, data, "cannot %s - No Active DB", action);
  npPostMsg("LOAD, SAVE or USE a DB to make Active!", kNPmsgDB, data);
}

// ---- Commands ------------------------------------------------------------------------------------

namespace {

void npPushActive(NPdata* data) {
  NPdbData* dbs = &data->db;
  if (!npdbHasActive(dbs)) {
    npdbPostNoActive("save update", data);
    return;
  }
  npdbPushScene(dbs->active, data);   // posts its failure, a lost connection included
}

void npOpenConsole(NPdata* data) {
  NPconsoleData* console = &data->console;
  // Connecting comes first because the menu is built from a refreshed list, and the refresh skips
  // hosts that are not connected.
  npdbConnectAll(data);
  npdbGetMenu(console->menu, data);
  if (!console->menu) {
    npPrintF("err 5517 - null console->menu \n");
    return;
  }
  // The menu numbers are dbList indexes, which is what this function takes as n.
  console->menu_fn = npdbLoadMenuItem;
  console->page = 0;
  console->mode = 5;
  npConsoleMenu(console, data);
}

}  // namespace

void npdbMenuCommand(bool shift, bool alt, NPdata* data) {
  data = npData(data);
  if (!data || !data->db.ready) return;
  // Alt is tested first and hands Shift on. Alt with Shift saves to the active database, Alt alone
  // asks for a load, Shift alone saves a new database, and neither key opens the console menu.
  if (alt) npdbUpdateCommand(shift, data);
  else if (shift) npdbSaveNew(data);
  else npOpenConsole(data);
}

void npdbUpdateCommand(bool shift, NPdata* data) {
  data = npData(data);
  if (!data || !data->db.ready) return;
  if (shift) npPushActive(data);
  else npdbRequestUpdate(data);
}

void npDbNodeDeleted(const NPnode* node, NPdata* data) {
  NPdbData* dbs = node ? npDbs(data) : nullptr;
  if (!dbs || node->id <= 0) return;
  auto forget = [&](NPdbItem* item) {
    // Nodes with an id past the end of the map were never entered in it, so there is nothing to
    // forget.
    if (!item || !item->storedOf || node->id >= item->storedOfSize) return;
    int stored = item->storedOf[node->id];
    if (stored <= 0) return;
    // The two maps mirror each other. If node 12 is stored as 5, storedOf[12] is 5 and idMap[5] is
    // 12, and both become 0. A stale entry would tie a later node with id 12 to the old stored
    // row.
    item->storedOf[node->id] = 0;
    // The reverse entry is cleared only while it still names this node, so a stored id that now
    // maps to another node keeps its entry.
    if (stored < item->idMapSize && item->idMap[stored] == node->id) item->idMap[stored] = 0;
  };
  // Each database has its own maps, so a node may be known to several of them. The scaffold item
  // is not in dbList and is handled separately below.
  for (int i = 1; i < kNPdbMax; i++) forget(dbs->dbList[i]);
  if (dbs->active_scaffold_item) forget(dbs->active_scaffold_item);
}
