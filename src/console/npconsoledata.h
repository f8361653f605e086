// Console sub-record of the context: HUD level, console mode, the 40-line text ring fed by the
// message log, the input line and the HUD item nodes.
#pragma once
#include "core/npconst.h"

struct NPnode;
struct NPdata;
struct NPconsoleData;
struct NPconsoleMenu;  // the database list shown in console mode 5, owned by db/npdbconsole.*

// Console steps that the database console calls. The console fills them in at start-up: the
// database layer sits below the console and reaches it only through these.
struct NPconsoleOps {
  void (*exit)(NPconsoleData* console, NPdata* data);      // leave the console mode
  void (*echo)(NPconsoleData* console, NPdata* data);      // echo the input as ">%s", fresh line
  void (*new_line)(NPconsoleData* console, NPdata* data);  // post ">", empty the input, fresh line
};

struct NPconsoleData {
  int hud_level;                                     // 2 at start
  int mode;                                          // console mode; 5 queues only kind 9
  int line_max;                                      // 40
  int char_max;                                      // 80
  char lines[kNPconsoleLineMax][kNPconsoleCharMax + 1];  // ring; terminator always zero
  int line_index;                                    // newest line
  char input[kNPconsoleInputMax + 1];
  int cursor;                                        // editing position in input, 0 to its length
  int cursor_row, cursor_col;                        // where the HUD draws the text cursor
  int selected;                                      // 1: the next typed character replaces the input
  unsigned char visible;                             // 1 while the input line is shown
  int page;                                          // page of the database list (20 items a page)
  int block_top, block_lines;                        // ring lines holding the laid-out input (0: none)
  int tag_node_id;                                   // text tag edit: id of the node whose title is edited
  int help_hud_level;                                // 1 + the HUD level "help" raised to 3 (0: none); leaving restores it
  NPconsoleMenu* menu;                               // database list shown in mode 5
  int (*menu_fn)(int item, NPdata* data);            // the menu callback: loads menu item n
  NPconsoleOps ops;                                  // console steps for the database console
  NPnode* hud_item[kNPhudItemMax + 1];               // 29 items and the extra HUD node

  // HUD layout and HUD item state, owned by render/nphud.* (set by npHudItemsInit). The track and
  // saving values are what items 5 and 28 show; their subsystems write them. Items 11 and 12 show
  // the pick mode and the 3D mouse record (data->devices.dof).
  bool hud_ready;                                    // npHudItemsInit has run
  bool hud_show_tags, hud_show_fps, hud_show_items, hud_show_slider, hud_show_console;  // all on
  float hud_item_scale;                              // item column scale, 0.5
  unsigned char hud_console_text[4];                 // console text RGBA (255, 255, 255, 180)
  unsigned char hud_console_back[4];                 // console background RGBA (0, 0, 0, 64)
  bool hud_heading_flag;                             // item 6: "Heading:" number instead of the compass
  bool hud_roll_flag;                                // item 7: roll instead of tilt
  bool hud_local_coords;                             // items 8..10: local translate instead of world
  int hud_track_frame, hud_track_frames;             // channel playback position and length (slider)
  bool hud_track_seek_set;                           // the slider drag asks playback to move to
  int hud_track_seek;                                // ... this row (channel playback applies and clears it)
  bool hud_saving;                                   // a selected-items save is running (item 28)
};
