// Topologies: how a glyph carries its children. The topology table (names, the geometry each one
// selects), and the placement maths that puts a child on its parent's surface, as plain functions
// on matrices and nodes, so that tests can check every coordinate system without a GL context.
#pragma once
#include "types/npmat.h"
#include "types/npvec.h"

struct NPdata;
struct NPnode;

enum {
  kNPtopoDefault = 0, kNPtopoCube = 1, kNPtopoSphere = 2, kNPtopoTorus = 3, kNPtopoCylinder = 4,
  kNPtopoPin = 5, kNPtopoRod = 6, kNPtopoPoint = 7, kNPtopoPlane = 8, kNPtopoZCube = 9,
  kNPtopoZSphere = 10, kNPtopoZTorus = 11, kNPtopoZCylinder = 12, kNPtopoRodZ = 13,
  kNPtopoCount = 14
};

// One row of the topology table: the message posted when it is chosen and the geometry it sets
// (-1: chosen by branch level for the default topology).
struct NPtopoDesc {
  const char* format;
  int geometry;
};
extern const NPtopoDesc kNPtopoTable[kNPtopoCount];

inline bool npTopoIsRod(int topo) { return topo == kNPtopoRod || topo == kNPtopoRodZ; }

// Chooses the node's topology: sets np_topo_id, the geometry of the table (the default topology
// picks the solid pin at branch level 1, else the solid torus; the plane fills a zero grid spacing
// with 30 and zero segments with 12 x 6), recomputes the tag anchor offset for the new shape and
// posts "topo: %d ..." (kind 8).
void npTopoSet(NPnode* node, int topo, NPdata* data);

// Cube facet of a child: its subspace, or (id mod 6) + 1 when the subspace is 0.
int npCubeFacet(int subspace, int id);
// A cylinder child's y brought into -90 .. 90 by steps of 180 (100 is placed as -80).
float npCylinderWrapY(float y);
// Height of a child on a pin (rod_parent false) or on a rod of the given scale.z.
float npPinHeight(float child_x, bool rod_parent, float parent_scale_z);
// Root stride of the scene: subsample at subsample level 1, else 1 (values below 1 count as 1).
int npRootStride(int subsample, int subsample_level);
// Child stride under a node at branch_level: subsample when the children sit on the subsampled level.
int npChildStride(int branch_level, int subsample, int subsample_level);

// A root's transform on the main grid: m *= T(grid.scale * n.translate), then the node's rotation.
void npPlaceRoot(NPmat4* m, const NPnode* n, const NPnode* grid);
// The three rotations of a node (heading about -Z, tilt about -X, roll about -Z).
void npApplyRotation(NPmat4* m, const NPnode* n);
// Places child k on parent p by p's topology, then the surface offset by k's own topology. Writes a
// subspace 0 on a cube parent to the facet it is given, as the drawing does.
void npPlaceChild(NPmat4* m, NPnode* k, const NPnode* p);
// World anchor point in the node's frame: the pin head (0, 0, 5), a rod's top (0, 0, 10), else 0.
NPfloatXYZ npAnchorPoint(int topo);
