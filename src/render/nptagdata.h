// Text tag and font sub-record of the context: the per-node tag arrays and the font state.
#pragma once

struct NPtagDraw;

struct NPtagData {
  void** tag_list;          // kNPnodeMax entries
  void** tag_sort;          // kNPnodeMax entries
  void** screen_list;       // 16383 on-screen tags
  int screen_count;
  void* fonts;              // font table state
  bool font_error_posted;
};
