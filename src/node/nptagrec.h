// The per-node on-screen tag record: the text drawn beside a node, its font, box style and measured
// bounds. One per node, created with the node and freed with it (node graph); drawing and measuring
// live in render/nptag.*. Plain record: zero-fillable, no constructors.
#pragma once
#include <cstdint>
#include "core/npconst.h"
#include "types/npvec.h"

struct NPtagDraw {
  int32_t id;                        // tag id; 0 until the tag is first given text
  int64_t record_id;                 // source record the title came from (shared with tag rows)
  int32_t table_id;                  // source table id
  int32_t title_length;              // characters in title
  char title[kNPtagTitleMax + 1];    // full tag text, at most kNPtagTitleMax characters, terminated
  char* display;                     // heap text of an HTML anchor's label, or null: the title is drawn
  int32_t display_length;            // characters drawn
  int32_t display_capacity;          // bytes allocated for display
  int32_t font_index;                // 0..20
  float tag_scale;                   // 0.001..32, default 1.0
  int32_t box_mode;                  // 1 white text, border in node colour; 2 text in node colour
  NPubyteRGBA box_color;             // box fill, default (0, 0, 0, 85)
  float bounds[6];                   // lower x, y, z, upper x, y, z of the text; default 0,0,0 .. 10,10,0
  float box_width;                   // upper x - lower x + 10
  float box_height;                  // upper y - lower y + 10
  // Measuring state: the title is measured again only when its text or font changed since, so any
  // writer of the title (tag sync, console, generators) gets fresh bounds without measuring each frame.
  uint32_t measured_hash;            // hash of the title last measured
  int16_t measured_font;             // font index last measured with
  uint8_t measured;                  // 1 once measured with a loaded font; 0 = measure before drawing
  uint8_t fixed_box;                 // 1: the bounds are set by the owner (HUD items), not measured
};
