// Database sub-record of the context: hosts, the database list and the driver function sets.
#pragma once

struct NPdbData {
  void** hosts;
  int host_count;
  void** list;
  int list_count;
  void** func_sets;
  int func_set_count;
};
