// Database sub-record of the context: the hosts (servers) the layer knows, the driver function sets,
// the list of databases found on connected hosts, the active database and the pending requests.
// Plain records, zero-filled with the context; npdbInit builds the layer, npdbClose takes it down.
#pragma once
#include <cstddef>
#include <cstdint>

struct NPdata;
struct NPdbHost;
struct NPdbItem;

constexpr int kNPdbHostMax = 512;        // slots of the host list; slot 0 is a placeholder
constexpr int kNPdbMax = 4096;           // slots of the database list; slot 0 is unused
constexpr int kNPdbFuncSetMax = 64;      // driver function sets the layer can hold
constexpr int kNPdbRegistryMax = 100;    // allocations the layer keeps for shutdown
constexpr int kNPdbTableMax = 129;       // tables of one database as last read
constexpr int kNPdbFieldMax = 100;       // columns of one table as last read
constexpr int kNPdbNameMax = 64;         // database names keep at most 63 characters
constexpr int kNPdbAddressMax = 4096;
constexpr int kNPdbUserMax = 256;
constexpr int kNPdbPasswordMax = 256;
constexpr int kNPdbTypeMax = 64;
constexpr int kNPdbPathMax = 4096;
constexpr int kNPdbPendingDropMax = 8;   // databases of failed saves a host remembers to drop

// The driver: every server call of the layer goes through one of these. Statements the builders
// return are allocated with malloc and freed by the caller. Results and connections are the
// driver's own handles.
struct NPdbFuncSet {
  const char* name;                                            // driver name ("mysql")
  // Opens a connection for the host with its address, port, user, password and options; stores the
  // handle in host->conn and sets host->connected. 0, or an error code after printing the reason.
  int (*connect)(NPdbHost* host, NPdata* data);
  void (*close)(void* conn);
  int (*query)(void* conn, const char* statement);             // 0 on success
  void* (*store_result)(void* conn);                           // every row of the last statement, or null
  void (*free_result)(void* result);
  char** (*fetch_row)(void* result);                           // next row's column texts, or null
  unsigned long* (*fetch_lengths)(void* result);               // byte lengths of the current row, or null
  unsigned int (*num_fields)(void* result);
  uint64_t (*num_rows)(void* result);
  const char* (*error)(void* conn);                            // text of the last error
  unsigned int (*error_number)(void* conn);                    // number of the last error
  // Writes text (length bytes) into out in the form safe inside a quoted string literal; out holds
  // at least 2 * length + 1 bytes. Returns the bytes written (terminated).
  size_t (*escape)(void* conn, char* out, const char* text, size_t length);
  // INSERT of rows into table; rows is one or more parenthesised value lists "(...),(...)".
  char* (*insert)(const char* table, const char* rows);
  char* (*use)(const char* database);                          // switches the connection's database
  char* (*show)(const char* what);                             // "TABLES", "DATABASES" or "FIELDS"
  char* (*drop)(const char* what, const char* name);           // "DATABASE" and its name
  // Selects every row and column of table. columns, when given, is the table's column-definition
  // text ("name type,..."): float columns are then read with the digits a CSV row writes.
  char* (*select)(const char* table, const char* columns);
  char* (*fields_desc)(int recordType, NPdata* data);          // column-definition text of a record type
};

// One column of a table as the server lists it.
struct NPdbField {
  char* name;
  char* type;
};

// One table of a database item.
struct NPdbTable {
  int id;                                  // index in the item's table list
  char* name;
  NPdbField* fields[kNPdbFieldMax];
  int field_count;
  char* create_text;                       // column definitions it was created with (this system's tables)
  NPdbItem* owner;
};

// One server.
struct NPdbHost {
  int id;                                  // index in the host list
  void* conn;                              // the driver's connection handle; null = not connected
  unsigned char connected;                 // checked by the console before it accepts commands
  int reserved_a;
  char type[kNPdbTypeMax];                 // driver name, "mysql"
  int port;                                // 3306 unless the address names one ("host:port")
  char address[kNPdbAddressMax];           // as the settings give it, port included
  char user[kNPdbUserMax];
  char password[kNPdbPasswordMax];         // never printed or posted
  char current_db[kNPdbNameMax];           // database the connection is switched to
  int db_count;                            // databases in the last listing
  int reserved_b;
  NPdbFuncSet* funcs;                      // the driver; null = no driver
  // Connection options from the settings.
  int tls;                                 // 1: TLS required, the server certificate checked
  char tls_ca[kNPdbPathMax];               // CA file for the check (empty: the system's CAs)
  int timeout;                             // seconds for connect, read and write (0: defaults)
  // Databases a failed save created and could not drop (the connection was lost): dropped when the
  // host connects again, and left out of its listings until then.
  char pending_drop[kNPdbPendingDropMax][kNPdbNameMax];
  int pending_drop_count;
};

// One database of a host.
struct NPdbItem {
  int id;                                  // index in the database list
  // Stored node id -> node id of the scene (0 = none), and the reverse; made when the database is
  // saved or loaded (and grown as ids need), so that a load update and a push find the nodes the
  // rows describe. Null while the database was neither saved nor loaded.
  int* idMap;
  int idMapSize;                           // entries of idMap
  int* storedOf;
  int storedOfSize;                        // entries of storedOf
  int storedMax;                           // highest stored id in use
  char name[kNPdbNameMax];
  NPdbTable* tables[kNPdbTableMax];
  int table_count;
  int node_count;                          // shown in the menu's Nodes column
  int (*load)(NPdbItem* item, NPdata* data);  // loads the database into the scene
  NPdbHost* host;
};

struct NPdbData {
  void* registry[kNPdbRegistryMax];        // allocations freed at shutdown (scaffold records)
  int registry_count;
  NPdbHost* hosts[kNPdbHostMax];           // slot 0: placeholder; real hosts from 1
  int host_count;                          // used slots, placeholder included
  NPdbFuncSet* func_sets[kNPdbFuncSetMax];
  int func_set_count;
  NPdbItem* dbList[kNPdbMax];              // slot 0 unused; the list starts at 1
  int dbCount;                             // used slots + 1 (1 when the list is empty)
  NPdbItem* active;                        // null, or an item with an empty name: no active database
  char active_name[kNPdbNameMax];
  NPdbItem* active_scaffold_item;          // the unnamed item that stands for "no active database"
  NPdbHost* active_scaffold_host;          // its host record (not in the host list)
  int* load_ids;                           // node ids of the last database load (its tags match these)
  int load_id_count;
  struct NPloadState* load;                // the id map of database loads, kept from one load to the next
  bool update_pending;                     // a load update was requested; the frame loop runs it
  bool startup_load;                       // the settings name a database to load on the first frame
  bool ready;                              // npdbInit has run
};
