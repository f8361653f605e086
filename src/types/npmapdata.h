// Map-table sub-record of the context: pointers to the constant field tables and the globals and
// OSC map item lists.
#pragma once

struct NPfieldDesc;
struct NPmapItem;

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
};
