// Console sub-record of the context: HUD level, console mode, the 40-line text ring fed by the
// message log, the input line and the HUD item nodes.
#pragma once
#include "core/npconst.h"

struct NPnode;

struct NPconsoleData {
  int hud_level;                                     // 2 at start
  int mode;                                          // console mode; 5 queues only kind 9
  int line_max;                                      // 40
  int char_max;                                      // 80
  char lines[kNPconsoleLineMax][kNPconsoleCharMax + 1];  // ring; terminator always zero
  int line_index;                                    // newest line
  char input[kNPconsoleInputMax + 1];
  int cursor;
  NPnode* hud_item[kNPhudItemMax + 1];               // 29 items and the extra HUD node
};
