// CSV node table. Contents: table kinds, row writer (fixed formats), branch and
// chunk writer (selected set), row parser, row import (grid rule, tag mode, colours, geometry).
#include "data/npnodecsv.h"
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/npdata.h"
#include "data/npload.h"
#include "node/nppalette.h"
#include "node/nptagrec.h"
#include "types/npparse.h"
#include "types/nptypes.h"

// ---- Table kinds -------------------------------------------------------------------------------

namespace {

struct NPtableKind {
  // Compared with the start of the text after the mark and blanks, byte for byte and
  // case-sensitively.
  const char* prefix;
  int map_type;
  // Null marks the node table whose version must be read from a later column name. Kinds other
  // than kNPmapNode need a text here, because it goes straight to a "%s" format.
  const char* banner;      // printed when recognised
  bool print_first;        // also print the first 39 characters
};

// In order of testing; node tables are told apart separately (versions).
const NPtableKind kNPtableKinds[] = {
    {"id,record_id", kNPmapTag, "CSV Tag File Ver: 1\n", true},
    {"np_tag_id,", kNPmapTag, "CSV Tag File Ver: 1\n", true},
    {"id,type,data,selected,parent_id,", kNPmapNode, "node table ver: 2\n", false},
    {"np_node_id", kNPmapNode, nullptr, false},
    {"id,channel_id,", kNPmapChannel, "CSV Channel Map ver: 1\n", false},
    {"track_id,", kNPmapTrack, "CSV Tracks File Ver: 1\n", false},
    {"np_globals_id,", kNPmapGlobals, "CSV Globals File Ver: 1\n", true},
    {"np_geo_id,", kNPmapModels, "CSV models file\n", false},
    {"np_texture_id,", kNPmapTextures, "CSV texture file\n", false},
    {"np_texZ_id", kNPmapTexZ, "CSV texZ file\n", false},
};

// Counted on the whole text, including any byte-order mark and leading blanks.
constexpr size_t kNPtableKindMinLength = 40;
// Offset from the first character after the mark and blanks, not from the start of the text.
constexpr size_t kNPv3MarkerAt = 130;

// The length test comes first, so memcmp stays inside text that is shorter than the prefix.
bool npStartsWith(const char* text, size_t length, const char* prefix) {
  size_t n = strlen(prefix);
  return length >= n && memcmp(text, prefix, n) == 0;
}

}  // namespace

// The first matching prefix decides the kind. A long enough text that matches none leaves the type
// at kNPmapNull and the version at 0 without posting an error; tables other than node tables also
// report version 0.
size_t npCSVTableKind(const char* text, size_t length, int* mapType, int* version) {
  int type = kNPmapNull, ver = 0;
  size_t pos = text ? npSkipBOM(text, length) : 0;
  if (text) pos += npSkipSpace(text + pos, length - pos);
  if (!text || length < kNPtableKindMinLength) {
    npPostErr(3459, "unknown table");
  } else {
    const char* s = text + pos;
    size_t n = length - pos;
    for (const NPtableKind& k : kNPtableKinds) {
      if (!npStartsWith(s, n, k.prefix)) continue;
      type = k.map_type;
      if (type == kNPmapNode) {
        // For node tables the banner is a flag and its text is not printed: present means version
        // 2, null means the marker test below picks 3 or 4.
        if (k.banner) {
          ver = 2;
        } else {
          // Version 3 has np_average_id exactly at offset 130. A header of 130 characters or
          // fewer, or with another name there, counts as version 4.
          ver = (n > kNPv3MarkerAt && npStartsWith(s + kNPv3MarkerAt, n - kNPv3MarkerAt, "np_average_id")) ? 3 : 4;
        }
        npPrintF("node table ver: %d\n", ver);
      } else {
        npPrintF("%s", k.banner);
        if (k.print_first) npPrintF("%.39s\n", s);
      }
      break;
    }
  }
  // Either output pointer may be null. Both are set on failure too, so a caller sees 0 and not an
  // old value.
  if (mapType) *mapType = type;
  if (version) *version = ver;
  return pos;
}

// ---- Row writer --------------------------------------------------------------------------------
// The row text is exactly what the fixed formats "%d", "%i", "%lld" and "%f" produce; floats are
// formatted through an exact integer path (a float times 10^6 is exact in a double) instead of the
// general printf machinery, which is the bulk of the writer's time otherwise.

namespace {

// An int64 takes at most 20 characters with its sign, so the 24 allowed here cannot run out. The
// buffer behind p must have that room, since p advances without a check against its end.
inline void npPutInt(char*& p, int64_t v) { p = std::to_chars(p, p + 24, v).ptr; }

inline void npPutFloat(char*& p, float f) {
  // Replaced before the sign is read, so a negative infinity is written as 0.000000 without a
  // minus.
  if (!std::isfinite(f)) f = 0.0f;
  double x = static_cast<double>(f) * 1e6;  // exact: 24 + 20 mantissa bits
  // Keeps the scaled value below 2^63, so the conversion to uint64_t is in range. Floats from
  // about 9.0e12 up take the to_chars path instead.
  if (std::fabs(x) < 9.0e18) {
    double r = std::nearbyint(x);              // ties to even, as printf rounds
    // Taken from the float and not from r, so -0.0 and tiny negatives such as -0.0000001 give
    // -0.000000, as printf does.
    bool negative = std::signbit(f);
    uint64_t u = static_cast<uint64_t>(negative ? -r : r);
    if (negative) *p++ = '-';
    uint64_t whole = u / 1000000u;
    uint32_t frac = static_cast<uint32_t>(u % 1000000u);
    p = std::to_chars(p, p + 24, whole).ptr;
    *p++ = '.';
    // Filled from the last digit back so that leading zeros survive: 1.05 scales to 1050000, whole
    // 1 and frac 50000, and comes out as 1.050000.
    for (int k = 5; k >= 0; k--) {
      p[k] = static_cast<char>('0' + frac % 10u);
      frac /= 10u;
    }
    p += 6;
  } else {
    // The largest float has 39 digits before the point; with sign, point and six decimals that is
    // 47 characters, within the 64 allowed.
    p = std::to_chars(p, p + 64, static_cast<double>(f), std::chars_format::fixed, 6).ptr;
  }
}

inline void npPutSep(char*& p) { *p++ = ','; }

// A separator goes before each value, so the row's first column has to be written on its own with
// npPutInt.
inline void npPutInts(char*& p, std::initializer_list<int64_t> values) {
  for (int64_t v : values) {
    npPutSep(p);
    npPutInt(p, v);
  }
}

inline void npPutFloats(char*& p, std::initializer_list<float> values) {
  for (float v : values) {
    npPutSep(p);
    npPutFloat(p, v);
  }
}

}  // namespace

// Builds the column by addition, without masks, so tag_mode and box_mode must stay below 16 and
// font_index below 256 or they carry into the next field. Mode 1, box 2, font 3 and scale 1.0 give
// 1 + 32 + 768 + 65536000 = 65536801. A node without a tag gives its bare tag_mode.
int32_t npTagModePack(const NPnode* node) {
  uint32_t v = static_cast<uint32_t>(node->tag_mode);
  if (node->tag) {
    const NPtagDraw* t = node->tag;
    double s = std::isfinite(t->tag_scale) ? t->tag_scale * 1000.0 : 0.0;
    // Clamped to 16 bits so the scale cannot overflow the top half. The fraction is cut off, not
    // rounded: 0.2504 becomes 250.
    uint32_t scale = s <= 0.0 ? 0u : (s >= 65535.0 ? 65535u : static_cast<uint32_t>(s));
    v += 16u * static_cast<uint32_t>(t->box_mode) + 256u * static_cast<uint32_t>(t->font_index) + 65536u * scale;
  }
  return static_cast<int32_t>(v);
}

// The order of the values is the file format and must match npNodeRowParse column for column; a
// column added or moved here has to change there too. The caller holds the scene still while the
// links to parent and end B are followed.
size_t npNodeCSVRow(char* buffer, const NPnode* n, bool asRoot, NPdata* data) {
  data = npData(data);
  char* p = buffer;
  // The main grid is written as a grid whatever its own type field says.
  int type = (n == data->node.grid) ? kNPnodeGrid : n->type;
  int parentId = (!asRoot && n->parent) ? n->parent->id : 0;
  // For a link, child_id carries the id of end B, while parent_id carries end A; other types write
  // 0.
  int childId = (n->type == kNPnodeLink && n->link_b) ? n->link_b->id : 0;
  npPutInt(p, n->id);
  // The id appears twice because the third column, np_data_id, repeats it; the parser skips that
  // copy.
  npPutInts(p, {type, n->id, n->selected, parentId, n->branch_level, childId, n->np_tag_id,
                n->np_palette_id, n->np_ch_in_id, n->np_ch_out_id, n->ch_sync_time, n->np_palette_id_alt,
                n->np_color_id_alt});
  npPutFloats(p, {n->aux_a.x, n->aux_a.y, n->aux_a.z, n->aux_b.x, n->aux_b.y, n->aux_b.z});
  npPutInts(p, {n->color_alpha_alt});
  npPutFloats(p, {n->rotate_vec.x, n->rotate_vec.y, n->rotate_vec.z, n->rotate_vec.s, n->scale.x, n->scale.y,
                  n->scale.z, n->translate.x, n->translate.y, n->translate.z, n->tag_offset.x, n->tag_offset.y,
                  n->tag_offset.z, n->rotate_rate.x, n->rotate_rate.y, n->rotate_rate.z, n->rotate.x,
                  n->rotate.y, n->rotate.z, n->scale_rate.x, n->scale_rate.y, n->scale_rate.z,
                  n->translate_rate.x, n->translate_rate.y, n->translate_rate.z, n->translate_vec.x,
                  n->translate_vec.y, n->translate_vec.z});
  // Geometry ids are numbered differently in the file; npNodeRowApply makes the reverse conversion
  // with npNodeGeometryFromFile.
  npPutInts(p, {n->np_material_id, npNodeGeometryToFile(n->np_geometry_id)});
  npPutFloats(p, {n->line_width, n->point_size, n->ratio});
  // The three zeros hold the places of auto_zoom, which has no record field. Dropping them would
  // shift the columns after them.
  npPutInts(p, {n->np_color_id, n->color.r, n->color.g, n->color.b, n->color.a, n->color_fade, n->np_texture_id,
                n->hide, n->freeze, n->np_topo_id, n->subspace, 0, 0, 0, n->trigger_hi.x, n->trigger_hi.y,
                n->trigger_hi.z, n->trigger_lo.x, n->trigger_lo.y, n->trigger_lo.z});
  npPutFloats(p, {n->set_hi.x, n->set_hi.y, n->set_hi.z, n->set_lo.x, n->set_lo.y, n->set_lo.z, n->proximity.x,
                  n->proximity.y, n->proximity.z});
  // The leading zeros are the proximity_mode columns. The end marker comes last, so a row that is
  // cut short or shifted fails the reader's test.
  npPutInts(p, {0, 0, 0, n->segments.x, n->segments.y, n->segments.z, npTagModePack(n), n->np_format_id,
                n->np_table_id, n->record_id, kNPnodeRecordEnd});
  *p++ = '\n';
  *p = '\0';
  return static_cast<size_t>(p - buffer);
}

// Writes in preorder, a parent's row before those of its children and children in index order. A
// link is written as a single row and its own children are not walked.
size_t npNodeBranchCSV(NPtextBuffer* buffer, NPnode* node, NPnode* from, bool asRoot, NPdata* data) {
  data = npData(data);
  if (!node) return 0;
  if (node->type == kNPnodeLink && node->parent != from) return 0;
  size_t start = buffer->length;
  struct Frame {
    NPnode* node;
    int next;       // next child index to visit
  };
  std::vector<Frame> stack;
  auto emit = [&](NPnode* n, bool root) -> bool {
    // Reserved for the longest row before writing, because npNodeCSVRow does no bounds check. The
    // text pointer is read afterwards, in case growing moved it.
    if (!npTextBufferReserve(buffer, kNPnodeRowMax, 4494)) return false;
    buffer->length += npNodeCSVRow(buffer->text + buffer->length, n, root, data);
    return true;
  };
  if (!emit(node, asRoot)) return 0;
  if (node->type != kNPnodeLink) stack.push_back({node, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.node->child_count) {
      stack.pop_back();
      continue;
    }
    // Copied out, and next advanced, before the push below: push_back may reallocate the stack and
    // leave f dangling.
    NPnode* parent = f.node;
    NPnode* c = parent->child[f.next++];
    if (!c) {
      npPostErrType(4993, "npNodeBranchExport", 1);
      continue;
    }
    if (c->type == kNPnodeLink) {
      // A link can be a child of both its ends. Its parent is end A, so the visit from end B
      // writes nothing and the row appears once.
      if (c->parent == parent && !emit(c, false)) return 0;
      continue;
    }
    if (!emit(c, false)) return 0;
    stack.push_back({c, 0});
  }
  return buffer->length - start;
}

namespace {

// The selected branches: each selected node (roots 4 and up, searched through children whose parent
// it is) without a selected ancestor. Returns false when the list cannot be built.
bool npSelectedBranches(std::vector<NPnode*>* out, NPdata* data) {
  // Both callers hold the scene lock around this walk.
  NPnodeData& nd = data->node;
  try {
    std::vector<NPnode*> stack;
    for (int i = 4; i < nd.root_count; i++) {
      NPnode* root = nd.root[i];
      if (!root) {
        npPostErrValue(4511, "missing root node", i);
        continue;
      }
      stack.assign(1, root);
      while (!stack.empty()) {
        NPnode* n = stack.back();
        stack.pop_back();
        if (n->selected) {
          // The search stops here because the whole branch below is written with this node; going
          // on would list selected descendants twice.
          out->push_back(n);
          continue;
        }
        // Pushed last to first, so that children are popped, and listed, in index order.
        for (int k = n->child_count - 1; k >= 0; k--) {
          NPnode* c = n->child[k];
          if (!c) {
            npPostErr(4490, "missing branch");
            continue;
          }
          // Passes over a link met from its end B, which would otherwise be found under two nodes.
          if (c->parent == n) stack.push_back(c);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    npPostErr(4493, "npRealloc");
    return false;
  }
  return true;
}

}  // namespace

// Builds the full list under the lock and tests it for entries. A list that could not be built
// also answers false.
bool npNodeCSVHasSelection(NPdata* data) {
  data = npData(data);
  std::vector<NPnode*> selected;
  NPsceneGuard hold(data);
  return npSelectedBranches(&selected, data) && !selected.empty();
}

// Call repeatedly with the same position, starting from 0, and save the buffer between calls since
// each call empties it. A null position starts from 0 and the progress is not reported.
size_t npNodeCSVWrite(NPtextBuffer* buffer, int* position, NPdata* data) {
  data = npData(data);
  buffer->length = 0;
  if (buffer->text) buffer->text[0] = '\0';
  // An index into the selected list when saving a selection, otherwise into the data roots.
  int pos = position ? *position : 0;
  std::vector<NPnode*> selected;
  bool useSelected = data->file.save_selected;
  if (useSelected) {
    NPsceneGuard hold(data);
    if (!npSelectedBranches(&selected, data)) {
      // Tells a failed list apart from an empty selection, which also returns 0.
      buffer->failed = true;
      return 0;
    }
    if (selected.empty()) return 0;
  }
  if (pos == 0) {
    if (!npTextBufferReserve(buffer, kNPnodeHeaderMax, 4494)) return 0;
    buffer->length += static_cast<size_t>(npNodeCSVHeader(buffer->text + buffer->length, data));
  }
  for (;;) {
    // Called while the lock is not held, between two roots, so other threads can get at the scene
    // during a long save.
    npSceneYield(data);
    NPsceneGuard hold(data);
    // Read again each round, because the number of roots can change while the lock is released.
    int count = useSelected ? static_cast<int>(selected.size()) : data->node.root_count;
    if (pos >= count) break;
    NPnode* root = useSelected ? selected[pos] : data->node.root[pos];
    // Advanced before the tests below, so a missing root or a HUD root is passed over and not met
    // again by the next call.
    pos++;
    if (!root) {
      npPostErrValue(4511, "missing root node", pos - 1);
      continue;
    }
    if (root->type == kNPnodeHUD) continue;
    size_t before = buffer->length;
    // The from argument is null, so a selected link with a parent gives 0 without an error; the
    // type test keeps that case from ending the loop.
    if (npNodeBranchCSV(buffer, root, nullptr, true, data) == 0 && buffer->length == before) {
      if (root->type != kNPnodeLink) break;  // the buffer could not grow
    }
    // Tested after a whole branch, so a branch is not split between chunks and a chunk can be
    // larger than the limit.
    if (buffer->length > kNPcsvChunk) break;
  }
  if (position) *position = pos;
  return buffer->length;
}

// ---- Row reader --------------------------------------------------------------------------------

namespace {

// A float column truncated to an integer (out-of-range and non-finite values saturate or read 0).
inline int32_t npTruncate(float f) {
  // False only for NaN, which no range test would catch.
  if (!(f == f)) return 0;
  // The largest float below 2^31. Casting a larger one to int32_t is undefined behaviour, so the
  // cast is kept for values within range; 254.9 gives 254.
  if (f >= 2147483520.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int32_t>(f);
}

// Keeps the low 8 bits and does not clamp: 300 becomes 44 and -1 becomes 255.
inline uint8_t npByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v)); }

// Separate statements fix the order of the reads, as each call moves the cursor on by a column.
inline void npReadXYZ(const char** c, NPfloatXYZ* v) {
  v->x = npParseFloat(c);
  v->y = npParseFloat(c);
  v->z = npParseFloat(c);
}

inline void npReadFlags(const char** c, NPboolXYZ* v) {
  v->x = npParseInt(c) != 0;
  v->y = npParseInt(c) != 0;
  v->z = npParseInt(c) != 0;
}

}  // namespace

// Reads strictly by position, in the order npNodeCSVRow writes. Values stay as the file has them,
// with file ids, file geometry numbers and the packed tag mode; npNodeFromRow and npNodeRowApply
// translate them.
void npNodeRowParse(const char** cursor, int version, NPnodeRow* row) {
  const char** c = cursor;
  NPnode& v = row->v;
  row->file_id = npParseInt(c);
  row->type = npParseInt(c);
  // Skipped columns still need the call, which moves the cursor past them.
  npParseInt(c);  // np_data_id
  v.selected = npParseInt(c);
  row->parent_file_id = npParseInt(c);
  npParseInt(c);  // branch_level, recomputed
  v.child_id = npParseInt(c);
  v.np_tag_id = npParseInt(c);
  v.np_palette_id = npParseInt(c);
  // Both columns are read first to keep the cursor in step, then dropped for version 2.
  if (version == 2) v.np_tag_id = v.np_palette_id = 0;
  v.np_ch_in_id = npParseInt(c);
  v.np_ch_out_id = npParseInt(c);
  v.ch_sync_time = npParseInt(c);
  v.np_palette_id_alt = npParseInt(c);
  v.np_color_id_alt = npParseInt(c);
  npReadXYZ(c, &v.aux_a);
  npReadXYZ(c, &v.aux_b);
  // Read as a float so that a value with decimals is accepted: 127.5 gives 127.
  v.color_alpha_alt = npByte(npTruncate(npParseFloat(c)));
  v.rotate_vec.x = npParseFloat(c);
  v.rotate_vec.y = npParseFloat(c);
  v.rotate_vec.z = npParseFloat(c);
  v.rotate_vec.s = npParseFloat(c);
  npReadXYZ(c, &v.scale);
  npReadXYZ(c, &v.translate);
  npReadXYZ(c, &v.tag_offset);
  npReadXYZ(c, &v.rotate_rate);
  npReadXYZ(c, &v.rotate);
  npReadXYZ(c, &v.scale_rate);
  npReadXYZ(c, &v.translate_rate);
  npReadXYZ(c, &v.translate_vec);
  v.np_material_id = npParseInt(c);
  // Still the file's geometry number until npNodeRowApply converts it.
  v.np_geometry_id = npParseInt(c);
  v.line_width = npParseFloat(c);
  v.point_size = npParseFloat(c);
  v.ratio = npParseFloat(c);
  v.np_color_id = npParseInt(c);
  v.color.r = npByte(npParseInt(c));
  v.color.g = npByte(npParseInt(c));
  v.color.b = npByte(npParseInt(c));
  v.color.a = npByte(npParseInt(c));
  v.color_fade = npByte(npParseInt(c));
  v.np_texture_id = npParseInt(c);
  v.hide = npParseInt(c) != 0;
  v.freeze = npParseInt(c) != 0;
  v.np_topo_id = npParseInt(c);
  v.subspace = npParseInt(c);
  npParseInt(c);  // auto_zoom x, y, z: no record field
  npParseInt(c);
  npParseInt(c);
  npReadFlags(c, &v.trigger_hi);
  npReadFlags(c, &v.trigger_lo);
  npReadXYZ(c, &v.set_hi);
  npReadXYZ(c, &v.set_lo);
  npReadXYZ(c, &v.proximity);
  npParseInt(c);  // proximity_mode x, y, z: no record field
  npParseInt(c);
  npParseInt(c);
  // Written as integers by this writer, but read as floats so that columns with decimals are
  // accepted too.
  v.segments.x = npTruncate(npParseFloat(c));
  v.segments.y = npTruncate(npParseFloat(c));
  v.segments.z = npTruncate(npParseFloat(c));
  row->tag_mode_packed = npParseInt(c);
  v.np_format_id = npParseInt(c);
  v.np_table_id = npParseInt(c);
  v.record_id = npParseInt64(c);
  row->end_marker = npParseInt(c);
}

// Copies field by field because assigning the whole record would overwrite the node's id, type and
// pointers with the row's unused ones. A new stored column must be added here as well as in the
// parser and the writer.
void npNodeStoreRow(NPnode* n, const NPnode& v) {
  n->selected = v.selected;
  n->child_id = v.child_id;
  n->np_tag_id = v.np_tag_id;
  n->np_palette_id = v.np_palette_id;
  n->np_ch_in_id = v.np_ch_in_id;
  n->np_ch_out_id = v.np_ch_out_id;
  n->ch_sync_time = v.ch_sync_time;
  n->np_palette_id_alt = v.np_palette_id_alt;
  n->np_color_id_alt = v.np_color_id_alt;
  n->aux_a = v.aux_a;
  n->aux_b = v.aux_b;
  n->color_alpha_alt = v.color_alpha_alt;
  n->rotate_vec = v.rotate_vec;
  n->scale = v.scale;
  n->translate = v.translate;
  n->tag_offset = v.tag_offset;
  n->rotate_rate = v.rotate_rate;
  n->rotate = v.rotate;
  n->scale_rate = v.scale_rate;
  n->translate_rate = v.translate_rate;
  n->translate_vec = v.translate_vec;
  n->np_material_id = v.np_material_id;
  n->np_geometry_id = v.np_geometry_id;
  n->line_width = v.line_width;
  n->point_size = v.point_size;
  n->ratio = v.ratio;
  n->np_color_id = v.np_color_id;
  n->color = v.color;
  n->color_fade = v.color_fade;
  n->np_texture_id = v.np_texture_id;
  n->hide = v.hide;
  n->freeze = v.freeze;
  n->np_topo_id = v.np_topo_id;
  n->subspace = v.subspace;
  n->trigger_hi = v.trigger_hi;
  n->trigger_lo = v.trigger_lo;
  n->set_hi = v.set_hi;
  n->set_lo = v.set_lo;
  n->proximity = v.proximity;
  n->segments = v.segments;
  n->np_format_id = v.np_format_id;
  n->np_table_id = v.np_table_id;
  n->record_id = v.record_id;
}

namespace {

// Box mode and tag scale of the legacy tag-mode values 1 to 8.
struct NPlegacyTag {
  // The table is indexed by value minus 1, so legacy value 3 is box mode 1 at scale 0.75.
  int box_mode;
  float scale;
};
constexpr NPlegacyTag kNPlegacyTags[8] = {{1, 0.5f}, {2, 0.5f}, {1, 0.75f}, {2, 0.75f},
                                          {1, 1.0f}, {2, 1.0f}, {1, 0.25f}, {2, 0.25f}};
constexpr int kNPfontCount = 21;   // font indexes 0..20

}  // namespace

// Reverses npTagModePack: 65536801 gives mode 1, box 2, font 3 and scale 1.0. The node's type must
// be final before the call, since cameras are treated differently on the legacy path. Without a
// tag, just tag_mode is set.
void npTagModeUnpack(NPnode* node, int32_t v, int version) {
  NPtagDraw* t = node->tag;
  // The bare values 0 to 10 are read with their legacy meaning in later versions too.
  if (version != 2 && v > 10) {
    uint32_t u = static_cast<uint32_t>(v);
    node->tag_mode = static_cast<int32_t>(u & 15u);
    if (t) {
      t->box_mode = static_cast<int32_t>((u >> 4) & 15u);
      int font = static_cast<int>((u >> 8) & 255u);
      // A byte can hold up to 255, so larger indexes fall back to the last font, 20.
      t->font_index = font < kNPfontCount ? font : kNPfontCount - 1;
      t->tag_scale = static_cast<float>((u >> 16) & 65535u) / 1000.0f;
    }
    return;
  }
  node->tag_mode = 1;
  // A camera keeps tag_mode 1 whatever the value, and its tag is not touched.
  if (node->type == kNPnodeCamera) return;
  if (v >= 1 && v <= 8) {
    if (t) {
      t->font_index = 0;
      t->box_mode = kNPlegacyTags[v - 1].box_mode;
      t->tag_scale = kNPlegacyTags[v - 1].scale;
    }
  } else {
    // Zero, negative values and 9 or more mean no tag mode; box, font and scale keep what they
    // had.
    node->tag_mode = 0;
  }
}

bool npLoadGridRule(const NPnode* n, NPloadState* load, NPdata* data) {
  data = npData(data);
  // Without a load, the target is the main grid itself.
  NPnode* target = load ? npLoadTargetGrid(load, data) : data->node.grid;
  return n == data->node.grid || n == target || n->type == kNPnodeGrid;
}

// The node is looked up or made first, as the later steps need it. Returns null, with status
// untouched, when there is none.
NPnode* npNodeFromRow(const NPnodeRow* row, int version, int* status, NPloadState* load, NPdata* data) {
  data = npData(data);
  NPnode* n = npMapImportNodeNew(load, row->file_id, row->type, row->parent_file_id, data);
  if (!n) return nullptr;
  bool good = row->end_marker == kNPnodeRecordEnd;
  // Written for a bad row and otherwise left alone, so the caller sets a starting value.
  if (!good && status) *status = -1;
  if (load && load->scene_fixed && npLoadDefer(load, n, row, version)) {
    // Posted here because npNodeRowApply, which posts it for rows stored at once, is not run on
    // this path.
    if (!good) npPostErrValue(4257, "bad endline node_id", n->id);
    return n;
  }
  if (load && load->scene_fixed) npLoadSceneEnter(load, data);  // it could not wait: stored now
  npNodeRowApply(n, row, version, true, load, data);
  return n;
}

// Order matters: the raw columns go in first and the later steps overwrite some of them. Posting
// is optional so that an error already reported for a kept row need not be reported twice.
void npNodeRowApply(NPnode* n, const NPnodeRow* row, int version, bool post, NPloadState* load, NPdata* data) {
  data = npData(data);
  npNodeStoreRow(n, row->v);
  if (row->end_marker != kNPnodeRecordEnd) {
    if (post) npPostErrValue(4257, "bad endline node_id", n->id);
    // With a bad marker the columns may be shifted, so the packed value is kept undecoded and the
    // geometry number unconverted.
    n->tag_mode = row->tag_mode_packed;
    return;
  }
  if (npLoadGridRule(n, load, data)) {
    n->type = kNPnodeGrid;
    n->np_topo_id = 8;
    // A file geometry number, like the column it replaces; the conversion at the end of the method
    // applies to it too.
    n->np_geometry_id = 21;
    n->branch_level = 0;
    // Zero counts as not given, for each axis on its own: 0, 10, 0 becomes 30, 10, 30.
    if (n->aux_a.x == 0.0f) n->aux_a.x = 30.0f;
    if (n->aux_a.y == 0.0f) n->aux_a.y = 30.0f;
    if (n->aux_a.z == 0.0f) n->aux_a.z = 30.0f;
  }
  npTagModeUnpack(n, row->tag_mode_packed, version);
  // Alpha takes no part in the test, so a row with black and any alpha gets its colour from the
  // palette.
  if (n->color.r == 0 && n->color.g == 0 && n->color.b == 0) npPaletteNodeColor(n);
  // Tests the type after the grid rule, so a node that has just been turned into a grid is
  // included.
  if ((version == 2 || version == 3) && n->type == kNPnodeGrid) {
    // The main colour moves to the alternate fields before it is replaced. Colour id 5 with alpha
    // 100 ends up as alternate 5 and 100, and the main pair becomes 19 and 255. In version 2 the
    // palette id moved is 0, as the parser cleared it.
    n->np_palette_id_alt = n->np_palette_id;
    n->np_color_id_alt = n->np_color_id;
    n->color_alpha_alt = n->color.a;
    n->np_palette_id = 0;
    n->np_color_id = 19;
    n->color.a = 255;
    // Called after the new palette and colour ids are in place, replacing the colour the row or
    // the earlier call gave.
    npPaletteNodeColor(n);
    n->set_lo = {-180.0f, -90.0f, 0.0f};
    n->set_hi = {180.0f, 90.0f, 0.0f};
    n->trigger_hi = {false, false, false};
    n->trigger_lo = {false, false, false};
  }
  // Must run once per stored row and last, since both the row's number and the grid rule's 21 are
  // file numbers.
  n->np_geometry_id = npNodeGeometryFromFile(n->np_geometry_id);
}

NPnode* npNodeFromCSVRow(const char** cursor, int version, int* status, NPloadState* load, NPdata* data) {
  // Zeroed, so record fields the parser does not fill have defined values.
  NPnodeRow row{};
  npNodeRowParse(cursor, version, &row);
  return npNodeFromRow(&row, version, status, load, data);
}
