// Glyph geometry: the 22 built-in shapes compiled once into a block of 4096 display lists (the rest
// of the block is reserved for imported models), the per-node geometry draw with its texturing,
// offsets, torus ratio and pick-pass substitution, and the grid draw. Needs a current GL context,
// except npGeometryPickId and npGridSize.
#pragma once

struct NPdata;
struct NPnode;

constexpr int kNPgeometryListBlock = 4096;   // list names reserved at start-up
constexpr int kNPgeometryBuiltIn = 22;       // ids 0..21 are built in
constexpr int kNPdetailLevels = 4;           // full detail, then three levels with fewer segments

// Segment counts of the curved shapes by level of detail: full detail first (the shapes of the
// geometry table), then the reduced levels drawn for glyphs smaller on the screen.
struct NPsegments {
  int sphere_slices, sphere_stacks;   // spheres; cones and cylinders take the slices
  int torus_sides, torus_rings;
  int pin_slices, pin_stacks;         // the pin's cone and ball
};
constexpr NPsegments kNPsegments[kNPdetailLevels] = {
    {24, 12, 7, 16, 10, 10},
    {16, 8, 6, 12, 10, 8},
    {10, 6, 5, 8, 8, 6},
    {6, 4, 4, 6, 6, 4},
};

enum {
  kNPgeoWireCube = 0, kNPgeoCube = 1, kNPgeoWireSphere = 2, kNPgeoSphere = 3, kNPgeoWireCone = 4,
  kNPgeoCone = 5, kNPgeoWireTorus = 6, kNPgeoTorus = 7, kNPgeoWireDodeca = 8, kNPgeoDodeca = 9,
  kNPgeoWireOcta = 10, kNPgeoOcta = 11, kNPgeoWireTetra = 12, kNPgeoTetra = 13, kNPgeoWireIcosa = 14,
  kNPgeoIcosa = 15, kNPgeoPin = 16, kNPgeoWirePin = 17, kNPgeoWireCylinder = 18, kNPgeoCylinder = 19,
  kNPgeoWirePlane = 20, kNPgeoPlane = 21
};

// Reserves the list block and compiles the built-in shapes (replacing an earlier block), and the
// reduced levels of the curved shapes in a block of their own. Returns 0, or 4488 after posting
// "err 4488 - glGenLists() failed" with the geometry count left 0.
int npGeometryListsBuild(NPdata* data);
// True for the shapes drawn with fewer segments at the reduced levels (spheres, cones, tori, pins,
// cylinders); the others look the same at every level.
bool npGeometryHasLevels(int g);
// Calls geometry g at a level of detail (0 full: the main list; others fall back to it when the
// shape has no reduced levels).
void npGeometryCallLevel(int g, int level, NPdata* data);
// The list drawn for geometry id g: in the pick pass wire shapes become their solid twins
// (17 -> 16, other even ids g -> g + 1); model ids (22 and up) are never replaced.
int npGeometryPickId(int g, bool pick_pass);
// Calls the list of geometry g when it names a built list; other ids draw nothing.
void npGeometryCall(int g, NPdata* data);
// Torus with a thickness ratio: the list for ratio 0 or exactly 0.1, else a tessellated torus with
// inner radius ratio * 1.5 and outer radius 1.5.
void npDrawTorusRatio(bool solid, float ratio, NPdata* data);
// The same at a level of detail (fewer sides and rings at the reduced levels).
void npDrawTorusRatioLevel(bool solid, float ratio, int level, NPdata* data);
// Draws a node's geometry at the current matrix (grids through npDrawGrid).
void npDrawNodeGeometry(NPnode* node, NPdata* data);
// The same at a level of detail (0 full; see npdetail.h for how a level is chosen).
void npDrawNodeGeometryLevel(NPnode* node, int level, NPdata* data);
// Draws a grid node: its pickable area in the pick pass (grid pick mode only), else its layers of
// lines, highlighted when it is the current node or a selected grid in grid mode.
void npDrawGrid(NPnode* grid, NPdata* data);
// Width and height of a grid (its held segments, npGridSegments, times spacing).
void npGridSize(const NPnode* grid, float* width, float* height);
// Sets the GL line width, skipping the call when the width is already set (drawing keeps its own
// record of the width; npDrawLineWidthReset re-syncs it at the start of a draw).
void npDrawLineWidth(float width, NPdata* data);
void npDrawLineWidthReset(NPdata* data);

// Draws the axis-aligned rectangle (x0, y0)-(x1, y1) at z 0 as a filled quad (GL_QUADS) or an
// outline (GL_LINE_LOOP), in the current colour.
void npGLRect(float x0, float y0, float x1, float y1, unsigned int mode);
