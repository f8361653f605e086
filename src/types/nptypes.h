// Type codes, map types and the record field tables: the constant tables that define the columns of
// every table the program reads and writes (node, tag, channel map, camera, grid, topology, texture,
// models, colour), and the node table's header line generated from the node field table.
#pragma once
#include <cstddef>

struct NPdata;

// One row of a field, map-type or type-code table.
struct NPfieldDesc {
  int element_id;           // identifies the field within its table; same id = same meaning across tables
  int type;                 // type code (or, in the map-type table, the map-type code)
  const char* name;         // column name; vector types expand to one column per component
  const char* desc;         // empty in every row
};

// Map types: which kind of table a file or database holds. Codes share one range with the type
// codes; which applies follows from the field that holds the value.
enum {
  kNPmapNull = 0,
  kNPmapGlobals = 35,
  kNPmapNode = 36,
  kNPmapTag = 38,
  kNPmapChannel = 39,
  kNPmapTrack = 40,
  kNPmapGL = 41,
  kNPmapModels = 42,
  kNPmapTextures = 43,
  kNPmapTexZ = 44,
  kNPmapCSV = 45,
  kNPmapJSON = 46,
  kNPmapCount = 57,         // ends the map-type table; not a map type
};

// Type codes: the layout of a value.
enum {
  kNPnodeRef = 3,           // node reference: stored as a pointer, written as the node's id
  kNPfloat = 26,
  kNPint = 27,
  kNPbool = 29,
  kNPubyte = 31,
  kNPcstrPtr = 32,          // text
  kNPboolXYZ = 33,
  kNPboolXYZS = 34,
  kNPintXYZ = 36,
  kNPfloatXY = 38,
  kNPfloatXYZ = 39,
  kNPfloatXYZA = 40,
  kNPfloatXYZS = 41,
  kNPubyteRGB = 42,         // RGB byte triple (no row of its own in the type-code table)
  kNPubyteRGBA = 43,
  kNPfloatRGB = 44,
  kNPfloatRGBA = 45,
  kNPGLboolean = 47,
  kNPGLubyte = 48,
  kNPGLint = 49,
  kNPGLfloat = 50,
};

// Table sizes (rows, not counting the map-type table's closing "count" row).
constexpr int kNPmapTypeRows = 12;
constexpr int kNPtypeCodeRows = 18;
constexpr int kNPnodeFieldCount = 52;
constexpr int kNPnodeColumnCount = 94;      // columns of a node table row
constexpr int kNPtagFieldCount = 5;
constexpr int kNPchMapFieldCount = 7;
constexpr int kNPcameraFieldCount = 17;
constexpr int kNPgridFieldCount = 5;
constexpr int kNPtopoFieldCount = 12;
constexpr int kNPtextureFieldCount = 14;
constexpr int kNPmodelFieldCount = 12;
constexpr int kNPcolorFieldCount = 5;

// The constant tables. The map-type table has kNPmapTypeRows + 1 rows (the last is "count").
extern const NPfieldDesc kNPmapTypeTable[kNPmapTypeRows + 1];
extern const NPfieldDesc kNPtypeCodeTable[kNPtypeCodeRows];
extern const NPfieldDesc kNPnodeFieldTable[kNPnodeFieldCount];
extern const NPfieldDesc kNPtagFieldTable[kNPtagFieldCount];
extern const NPfieldDesc kNPchMapFieldTable[kNPchMapFieldCount];
extern const NPfieldDesc kNPcameraFieldTable[kNPcameraFieldCount];
extern const NPfieldDesc kNPgridFieldTable[kNPgridFieldCount];
extern const NPfieldDesc kNPtopoFieldTable[kNPtopoFieldCount];
extern const NPfieldDesc kNPtextureFieldTable[kNPtextureFieldCount];
extern const NPfieldDesc kNPmodelFieldTable[kNPmodelFieldCount];
extern const NPfieldDesc kNPcolorFieldTable[kNPcolorFieldCount];

// Points the context's map sub-record at the constant field tables (start-up).
void npMapTablesInit(NPdata* data);

// Column suffixes of a type code: null for one-column types, else e.g. {"_x","_y","_z"} with count.
const char* const* npTypeSuffixes(int type, int* count);

// Writes the node table's header line (94 columns and "\n", terminated) into buffer, which must
// hold at least kNPnodeHeaderMax bytes. Returns the characters written.
constexpr int kNPnodeHeaderMax = 2048;
int npNodeCSVHeader(char* buffer, NPdata* data);
