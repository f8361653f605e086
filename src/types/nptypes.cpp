// Constant type tables and the node header line. Contents:
//   map types, type codes, the field tables (node, tag, channel map, camera, grid, topology,
//   texture, models, colour), column suffixes, npMapTablesInit, npNodeCSVHeader.
#include "types/nptypes.h"
#include <cstdio>
#include <cstring>
#include "core/npdata.h"

// Defines the constant rows that name and type the columns of each table, and builds the node
// header line from them. npMapTablesInit stores the field tables' addresses in the context's map
// record; npNodeCSVHeader walks kNPnodeFieldTable in row order and asks npTypeSuffixes how a type
// code spreads over columns. Row order in the node table is therefore column order in the header.
// In the map-type table below, element_id is 0 in each row, so a row can be told apart only by its
// code or name.
const NPfieldDesc kNPmapTypeTable[kNPmapTypeRows + 1] = {
    {0, kNPmapNull, "null", ""},         {0, kNPmapGlobals, "globals", ""},
    {0, kNPmapNode, "node", ""},         {0, kNPmapTag, "tag", ""},
    {0, kNPmapChannel, "channel", ""},   {0, kNPmapTrack, "track", ""},
    {0, kNPmapGL, "gl", ""},             {0, kNPmapCSV, "csv", ""},
    {0, kNPmapJSON, "json", ""},         {0, kNPmapModels, "models", ""},
    {0, kNPmapTextures, "textures", ""}, {0, kNPmapTexZ, "texZ", ""},
    {0, kNPmapCount, "count", ""},
};

// Each row holds its code twice, as element_id and as type. kNPnodeRef, kNPcstrPtr and kNPubyteRGB
// have no row, so a search for one of them must cope with finding nothing.
const NPfieldDesc kNPtypeCodeTable[kNPtypeCodeRows] = {
    {kNPfloat, kNPfloat, "float", ""},
    {kNPint, kNPint, "int", ""},
    {kNPubyte, kNPubyte, "ubyte", ""},
    {kNPbool, kNPbool, "bool", ""},
    {kNPGLboolean, kNPGLboolean, "GLboolean", ""},
    {kNPGLubyte, kNPGLubyte, "GLubyte", ""},
    {kNPGLint, kNPGLint, "GLint", ""},
    {kNPGLfloat, kNPGLfloat, "GLfloat", ""},
    {kNPfloatXYZA, kNPfloatXYZA, "NPfloatXYZA", ""},
    {kNPfloatXYZS, kNPfloatXYZS, "NPfloatXYZS", ""},
    {kNPfloatRGBA, kNPfloatRGBA, "NPfloatRGBA", ""},
    {kNPfloatRGB, kNPfloatRGB, "NPfloatRGB", ""},
    {kNPintXYZ, kNPintXYZ, "NPintXYZ", ""},
    {kNPubyteRGBA, kNPubyteRGBA, "NPubyteRGBA", ""},
    {kNPboolXYZS, kNPboolXYZS, "NPboolXYZS", ""},
    {kNPboolXYZ, kNPboolXYZ, "NPboolXYZ", ""},
    {kNPfloatXY, kNPfloatXY, "NPfloatXY", ""},
    {kNPfloatXYZ, kNPfloatXYZ, "NPfloatXYZ", ""},
};

// The 52 rows make 94 columns: 18 rows of three components add 36 and the two of four (rotate_vec,
// color) add 6. A row too many does not compile, but a row too few leaves a zero-filled entry
// whose null name would reach snprintf, so change the rows and both counts together.
const NPfieldDesc kNPnodeFieldTable[kNPnodeFieldCount] = {
    {51, kNPint, "np_node_id", ""},        {52, kNPint, "type", ""},
    {53, kNPint, "np_data_id", ""},        {54, kNPint, "selected", ""},
    {55, kNPnodeRef, "parent_id", ""},     {56, kNPint, "branch_level", ""},
    {57, kNPnodeRef, "child_id", ""},      {60, kNPint, "np_tag_id", ""},
    {61, kNPint, "np_palette_id", ""},     {62, kNPint, "np_ch_in_id", ""},
    {63, kNPint, "np_ch_out_id", ""},      {64, kNPint, "ch_sync_time", ""},
    {65, kNPint, "np_palette_id_alt", ""}, {66, kNPint, "np_color_id_alt", ""},
    {67, kNPintXYZ, "aux_a", ""},          {68, kNPintXYZ, "aux_b", ""},
    {69, kNPfloat, "color_alpha_alt", ""}, {70, kNPfloatXYZS, "rotate_vec", ""},
    {71, kNPfloatXYZ, "scale", ""},        {72, kNPfloatXYZ, "translate", ""},
    {73, kNPfloatXYZ, "tag_offset", ""},   {74, kNPfloatXYZ, "rotate_rate", ""},
    {75, kNPfloatXYZ, "rotate", ""},       {76, kNPfloatXYZ, "scale_rate", ""},
    {77, kNPfloatXYZ, "translate_rate", ""}, {78, kNPfloatXYZ, "translate_vec", ""},
    {79, kNPint, "np_material_id", ""},    {80, kNPint, "np_geometry_id", ""},
    {81, kNPfloat, "line_width", ""},      {82, kNPfloat, "point_size", ""},
    {83, kNPfloat, "ratio", ""},           {84, kNPint, "np_color_id", ""},
    {85, kNPubyteRGBA, "color", ""},       {86, kNPint, "color_fade", ""},
    {87, kNPint, "np_texture_id", ""},     {88, kNPbool, "hide", ""},
    {89, kNPbool, "freeze", ""},           {90, kNPint, "np_topo_id", ""},
    {91, kNPint, "subspace", ""},          {92, kNPintXYZ, "auto_zoom", ""},
    {93, kNPintXYZ, "trigger_hi", ""},     {94, kNPintXYZ, "trigger_lo", ""},
    {95, kNPfloatXYZ, "set_hi", ""},       {96, kNPfloatXYZ, "set_lo", ""},
    {97, kNPfloatXYZ, "proximity", ""},    {98, kNPintXYZ, "proximity_mode", ""},
    {99, kNPintXYZ, "segments", ""},       {100, kNPint, "tag_mode", ""},
    {101, kNPint, "np_format_id", ""},     {102, kNPint, "np_table_id", ""},
    {103, kNPint, "record_id", ""},        {173, kNPint, "size", ""},
};

// Rows are not in id order (103 stands before 102), so a lookup by id has to scan the table.
const NPfieldDesc kNPtagFieldTable[kNPtagFieldCount] = {
    {51, kNPint, "id", ""},          {103, kNPint, "record_id", ""}, {102, kNPint, "table_id", ""},
    {129, kNPcstrPtr, "title", ""}, {130, kNPcstrPtr, "description", ""},
};

const NPfieldDesc kNPchMapFieldTable[kNPchMapFieldCount] = {
    {51, kNPint, "id", ""},
    {131, kNPint, "channel_id", ""},
    {132, kNPint, "track_id", ""},
    {133, kNPcstrPtr, "attribute", ""},
    {134, kNPint, "track_table_id", ""},
    {135, kNPint, "ch_map_table_id", ""},
    {103, kNPint, "record_id", ""},
};

// Id 112 is absent between height and fov, so a row's position cannot be computed from its id.
const NPfieldDesc kNPcameraFieldTable[kNPcameraFieldCount] = {
    {51, kNPint, "id", ""},           {52, kNPint, "type", ""},
    {104, kNPint, "format", ""},      {105, kNPint, "interlaced", ""},
    {106, kNPint, "stereo_3d", ""},   {107, kNPfloat, "aspect_ratio", ""},
    {108, kNPfloat, "fps", ""},       {109, kNPint, "color_space", ""},
    {110, kNPint, "width", ""},       {111, kNPint, "height", ""},
    {113, kNPfloat, "fov", ""},       {114, kNPfloat, "clip_near", ""},
    {115, kNPfloat, "clip_far", ""},  {116, kNPfloat, "aperture", ""},
    {117, kNPfloat, "exposure", ""},  {118, kNPint, "sensor_type", ""},
    {173, kNPint, "size", ""},
};

// Only id 119 belongs to the grid alone; 51, 52, 99 and 173 also appear in the node table with the
// same types.
const NPfieldDesc kNPgridFieldTable[kNPgridFieldCount] = {
    {51, kNPint, "id", ""},          {52, kNPint, "type", ""}, {99, kNPintXYZ, "segments", ""},
    {119, kNPbool, "overlay", ""},   {173, kNPint, "size", ""},
};

// By the suffix rules the 12 rows spread over 19 columns: two triples add 4 and rotate_tex, with
// its fourth component, adds 3.
const NPfieldDesc kNPtopoFieldTable[kNPtopoFieldCount] = {
    {51, kNPint, "id", ""},
    {52, kNPint, "type", ""},
    {120, kNPfloat, "inner_radius", ""},
    {121, kNPfloat, "outer_radius", ""},
    {122, kNPint, "radius_ratio", ""},
    {123, kNPint, "screen_size", ""},
    {124, kNPint, "slices", ""},
    {125, kNPint, "stacks", ""},
    {126, kNPfloatXYZ, "translate_tex", ""},
    {127, kNPfloatXYZ, "scale_tex", ""},
    {128, kNPfloatXYZS, "rotate_tex", ""},
    {173, kNPint, "size", ""},
};

// Ids here equal the row index, 0 to 13. The model table also counts from 0 but with other
// meanings: id 2 is np_meta_id here and np_geometry_id there, so an id says nothing without its
// table.
const NPfieldDesc kNPtextureFieldTable[kNPtextureFieldCount] = {
    {0, kNPint, "np_texture_id", ""}, {1, kNPint, "parent_id", ""},   {2, kNPint, "np_meta_id", ""},
    {3, kNPint, "type", ""},          {4, kNPint, "width", ""},       {5, kNPint, "height", ""},
    {6, kNPint, "crop_left", ""},     {7, kNPint, "crop_right", ""},  {8, kNPint, "crop_bottom", ""},
    {9, kNPint, "crop_top", ""},      {10, kNPint, "colorSpace", ""}, {11, kNPfloat, "aspect_ratio", ""},
    {12, kNPcstrPtr, "file", ""},     {13, kNPcstrPtr, "path", ""},
};

// Rows 7 and 8 share the name "scale" (vector and text); a record built from this table names the
// text member differently.
const NPfieldDesc kNPmodelFieldTable[kNPmodelFieldCount] = {
    {0, kNPint, "np_models_id", ""},  {1, kNPint, "parent_id", ""},  {2, kNPint, "np_geometry_id", ""},
    {3, kNPint, "np_texture_id", ""}, {4, kNPint, "tex_coords", ""}, {5, kNPfloatXYZ, "center", ""},
    {6, kNPfloatXYZ, "rotate", ""},   {7, kNPfloatXYZ, "scale", ""}, {8, kNPcstrPtr, "scale", ""},
    {9, kNPcstrPtr, "object", ""},    {10, kNPcstrPtr, "file", ""},  {11, kNPcstrPtr, "path", ""},
};

// Red, green, blue and alpha carry ids that stand for record, table, title and description in the
// tag table. Look them up within this table only.
const NPfieldDesc kNPcolorFieldTable[kNPcolorFieldCount] = {
    {51, kNPint, "id", ""},     {103, kNPint, "red", ""},    {102, kNPint, "green", ""},
    {129, kNPint, "blue", ""},  {130, kNPint, "alpha", ""},
};

// Does nothing when npData gives null. Only addresses of static tables are stored, so there is
// nothing to free and a second call stores the same values. The type-code table has no pointer
// here.
void npMapTablesInit(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPmapData& m = data->map;
  m.type_name = kNPmapTypeTable;
  m.node = kNPnodeFieldTable;
  m.camera = kNPcameraFieldTable;
  m.topo = kNPtopoFieldTable;
  m.grid = kNPgridFieldTable;
  m.tag = kNPtagFieldTable;
  m.ch_map = kNPchMapFieldTable;
  m.texture = kNPtextureFieldTable;
  m.model = kNPmodelFieldTable;
  m.color = kNPcolorFieldTable;
}

namespace {
// The suffix order follows the member order of the vector records. The arrays carry no length, so
// each must have as many entries as the n set beside it in npTypeSuffixes.
const char* const kNPsuffixXYZ[] = {"_x", "_y", "_z"};
const char* const kNPsuffixXYZS[] = {"_x", "_y", "_z", "_s"};
const char* const kNPsuffixXYZA[] = {"_x", "_y", "_z", "_a"};
const char* const kNPsuffixRGB[] = {"_r", "_g", "_b"};
const char* const kNPsuffixRGBA[] = {"_r", "_g", "_b", "_a"};
}  // namespace

// Cases are grouped by suffix set, not by component type: a bool, int or float triple gives the
// same three names. Pass type codes only: kNPmapNode is 36 just like kNPintXYZ and would come back
// as a triple. The result points at static storage.
const char* const* npTypeSuffixes(int type, int* count) {
  int n = 0;
  const char* const* s = nullptr;
  switch (type) {
    case kNPboolXYZ: case kNPintXYZ: case kNPfloatXYZ: s = kNPsuffixXYZ; n = 3; break;
    case kNPboolXYZS: case kNPfloatXYZS: s = kNPsuffixXYZS; n = 4; break;
    case kNPfloatXYZA: s = kNPsuffixXYZA; n = 4; break;
    case kNPubyteRGB: case kNPfloatRGB: s = kNPsuffixRGB; n = 3; break;
    case kNPubyteRGBA: case kNPfloatRGBA: s = kNPsuffixRGBA; n = 4; break;
    // A code without a case keeps the null result and a count of 0, which npNodeCSVHeader takes as
    // one column named by the field alone.
    default: break;
  }
  if (count) *count = n;
  return s;
}

// The context argument is unused. n is both the write position and the result, and snprintf
// returns the length it wanted to write, so the whole line must fit kNPnodeHeaderMax; beyond it, n
// would point past the buffer.
int npNodeCSVHeader(char* buffer, NPdata*) {
  int n = 0;
  for (int i = 0; i < kNPnodeFieldCount; i++) {
    const NPfieldDesc& f = kNPnodeFieldTable[i];
    int count = 0;
    const char* const* suffix = npTypeSuffixes(f.type, &count);
    if (!suffix) {
      // The comma goes before a column, not after it, so that the line has no trailing comma; only
      // the first row is written without one.
      n += snprintf(buffer + n, kNPnodeHeaderMax - n, "%s%s", i ? "," : "", f.name);
      continue;
    }
    // Writes one column per component: color becomes color_r,color_g,color_b,color_a. Testing i or
    // k puts a comma before each column except the very first of the line.
    for (int k = 0; k < count; k++)
      n += snprintf(buffer + n, kNPnodeHeaderMax - n, "%s%s%s", (i || k) ? "," : "", f.name, suffix[k]);
  }
  // The line end is counted in the result; the terminator is not.
  n += snprintf(buffer + n, kNPnodeHeaderMax - n, "\n");
  return n;
}
