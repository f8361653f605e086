// Map-table sub-record of the context: pointers to the constant field tables and the globals and
// OSC map item lists.
#pragma once
#include <cstdint>

struct NPfieldDesc;
struct NPmapItem;

// Settings of database host 1 as the globals file sets them (capacities as the globals map gives).
// The first four are globals rows; the connection options after them are read from the globals file
// when a row names them but are not among the rows a globals file is written with.
struct NPdbHostSettings {
  char host_ip[4096];         // "host", "host:port" or "[v6 address]:port"
  char user[256];
  char password[256];         // never printed, never written into dataset or preset globals
  char db_type[64];
  int connect;                // 1: connect at start-up
  char database[64];          // database to load once connected at start-up (empty: none)
  int tls;                    // 1: TLS required, the server certificate checked
  char tls_ca[4096];          // CA file that certificate is checked against (empty: system CAs)
  int timeout;                // connect, read and write time-out in seconds (0: the defaults)
};

struct NPmapData {
  const NPfieldDesc* type_name;
  const NPfieldDesc* node;
  const NPfieldDesc* camera;
  const NPfieldDesc* topo;
  const NPfieldDesc* grid;
  const NPfieldDesc* tag;
  const NPfieldDesc* ch_map;
  const NPfieldDesc* texture;
  const NPfieldDesc* model;
  const NPfieldDesc* color;
  NPmapItem* globals;
  int globals_count;
  NPmapItem* osc;
  int osc_count;
  NPmapItem* db_options;       // the database connection options (read, never written)
  int db_option_count;
  int map_type_count;          // rows of the map-type table before "count" (12)
  NPdbHostSettings db_host;    // bound by the np_db globals rows
  int window_pending;          // a globals read off the main thread left window settings to apply
  uint64_t main_thread;        // pthread id of the main thread (set at start-up)
  bool main_thread_set;
  int null_slot;               // bound by the null rows of both tables
};
