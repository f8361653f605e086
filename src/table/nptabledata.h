// Tables sub-record of the context: the tables users brought (src/table/nptable.h), the mapping
// asked for on the command line and the legend and axes switches. Plain data only.
#pragma once
#include <cstdint>

struct NPtable;

// A role's column as the command line names it ("--color speed:log"), applied to the next plain
// table loaded.
struct NPmapRequest {
  char column[64];   // empty: no request
  int scale;         // NPscaleKind (linear or log)
  bool fixed;        // a range was given
  float lo, hi;
};

struct NPtableData {
  NPtable** tables;          // kNPtableMax entries; scene lock
  int count;                 // entries in use (the last is the active one)
  int next_id;               // last table id given
  NPmapRequest request[6];   // per NPmapRole, from the command line
  bool legend_hidden;        // "legend off"
  bool axes_hidden;          // "axes off"
  bool keep_off;             // loads keep no table (the load as it costs without the column store)
};
