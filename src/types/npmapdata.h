// Map-table sub-record of the context: pointers to the constant field tables and the globals and
// OSC map item lists.
#pragma once
#include <cstdint>

struct NPfieldDesc;
struct NPmapItem;

// Settings of database host 1 as the globals file sets them (capacities as the globals map gives).
struct NPdbHostSettings {
  char host_ip[4096];
  char user[256];
  char password[256];         // never printed, never written into dataset or preset globals
  char db_type[64];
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
  int map_type_count;          // rows of the map-type table before "count" (12)
  NPdbHostSettings db_host;    // bound by the np_db globals rows
  int window_pending;          // a globals read off the main thread left window settings to apply
  uint64_t main_thread;        // pthread id of the main thread (set at start-up)
  bool main_thread_set;
  int null_slot;               // bound by the null rows of both tables
};
