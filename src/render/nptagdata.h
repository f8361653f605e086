// Text tag and font sub-record of the context: the per-node tag arrays, the screen tag list filled
// by scene drawing, the tag id counter and the font set. Plain data; render/nptag.* owns every field.
#pragma once
#include <thread>
#include "core/npconst.h"

struct NPtagDraw;

constexpr int kNPfontMax = 21;             // fonts 0..20; font 0 is also the console font

// One loaded font. `handle` is an FTGLfont*; an entry whose own file was not found points at the
// fallback font's handle with `alias` set, so only entries with alias clear own their handle.
struct NPfont {
  void* handle;                            // FTGLfont*, or null when no font could be loaded
  bool alias;                              // handle borrowed from the fallback font
  char path[kNPmaxPath];                   // file the font was loaded from ("" when none)
};

// A node put on the screen tag list by the scene drawing, with what the label layout needs of it
// taken while the node is at hand: its anchor, window depth and glyph size on the screen.
struct NPtagCandidate {
  void* node;               // NPnode*
  NPtagDraw* tag;           // the node's tag then
  float x, y, depth;        // window position and depth of the tag's anchor
  float glyph;              // the glyph's radius in pixels
  float distance;           // from the camera
  bool hud;                 // a HUD item
};

struct NPtagData {
  void** tag_list;          // kNPnodeMax entries
  void** tag_sort;          // kNPnodeMax entries
  void** screen_list;       // 16383 on-screen tags (NPnode*), filled by scene drawing
  int screen_count;
  bool screen_heap;         // the full list is a heap by depth (farthest first), see npTagCandidateAdd
  NPtagCandidate* screen_info;  // 16383 candidates in the order of the scene drawing (or a heap when full)
  int screen_info_count;    // valid entries of screen_info; the list is taken from them when it
                            // equals screen_count (tools that fill screen_list directly leave it 0)
  NPfont fonts[kNPfontMax]; // the font set
  bool fonts_ready;         // set once the font set was created; measuring needs it
  bool font_error_posted;   // "no font" is reported once per run
  int tag_id_counter;       // last tag id given out
  char font_dir[kNPmaxPath];  // extra font folder searched first ("" = TAVU_FONT_DIR, then the system's)
  bool font_dir_only;       // search only the font folder, not the system font folders
  bool font_buffered;       // FTGL buffer fonts instead of texture fonts (slow with many tags)
  std::thread::id font_thread;  // the GL thread that created the fonts; only it measures and draws
};
