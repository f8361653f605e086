// Topology table and child placement maths.
// Contents: the table; npTopoSet; small placement rules (facet, wraps, heights, strides); root and
// child placement by parent topology; the surface offset; anchor points.
#include "node/nptopo.h"
#include <cmath>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodetag.h"
#include "types/npmat.h"

// Turns a glyph's stored position, rotation and scale into matrix steps that seat it on its
// parent. npPlaceChild branches on the parent's topology to a placing helper, then lifts the child
// by the child's own topology; npPlaceRoot does the simpler job for nodes on the grid. Matrix
// calls multiply onto m, so a step acts in the frame left by the steps before it, and swapping two
// can move the glyph. npTopoSet indexes the table below by topology id, so its rows must stay in
// the order of the kNPtopo constants.
const NPtopoDesc kNPtopoTable[kNPtopoCount] = {
    {"topo: %d default", -1}, {"topo: %d cube", 1},      {"topo: %d sphere", 3},
    {"topo: %d torus", 7},    {"topo: %d cylinder", 19}, {"topo: %d pin", 16},
    {"topo: %d rod", 19},     {"topo: %d point", 10},    {"topo: %d plane", 21},
    {"topo: %d zcube", 0},    {"topo: %d zsphere", 2},   {"topo: %d ztorus", 6},
    {"topo: %d zcylinder", 18}, {"topo: %d rodz", 19},
};

// Geometry ids the placement rules test.
enum { kNPgeoSolidPin = 16, kNPgeoWirePin = 17, kNPgeoSolidTorus = 7 };

void npTopoSet(NPnode* node, int topo, NPdata* data) {
  if (!node) return;
  node->np_topo_id = topo;
  // The id is already stored, so an out-of-range one stays on the node with its old geometry; the
  // early return keeps it from indexing the table.
  if (topo < 0 || topo >= kNPtopoCount) {
    npNodeTagOffset(node);
    npPostMsgF(kNPmsgInfo, data, "topo: %d", topo);
    return;
  }
  int geo = kNPtopoTable[topo].geometry;
  if (geo < 0) geo = node->branch_level == 1 ? kNPgeoSolidPin : kNPgeoSolidTorus;
  node->np_geometry_id = geo;
  if (topo == kNPtopoPlane) {
    // One zero in x or y resets all three spacings: (0, 50, 10) becomes (30, 30, 30). The segment
    // counts are filled one by one instead.
    if (node->aux_a.x == 0.0f || node->aux_a.y == 0.0f) node->aux_a = {30.0f, 30.0f, 30.0f};
    if (node->segments.x == 0) node->segments.x = 12;
    if (node->segments.y == 0) node->segments.y = 6;
  }
  // The tag anchor follows the new shape (pin head, rod top, torus ring).
  npNodeTagOffset(node);
  // The row's text is used as the format, so it must hold exactly one %d.
  npPostMsgF(kNPmsgInfo, data, kNPtopoTable[topo].format, topo);
}

int npCubeFacet(int subspace, int id) {
  if (subspace != 0) return subspace;
  int f = id % 6;
  // The remainder keeps the sign of id: -1 gives -1, then 5, so facet 6.
  if (f < 0) f += 6;
  return f + 1;
}

// 300 lies 210 above the range, which rounds up to two steps and gives -60. Infinities and NaN
// become 0.
float npCylinderWrapY(float y) {
  if (!std::isfinite(y)) return 0.0f;
  // Whole steps of 180 towards the range, counted at once so that huge values cannot loop.
  if (y > 90.0f) y -= 180.0f * ceilf((y - 90.0f) / 180.0f);
  else if (y < -90.0f) y += 180.0f * ceilf((-90.0f - y) / 180.0f);
  // With huge values, float rounding in the step above can leave y outside the range, hence the
  // clamp.
  if (y > 90.0f) y = 90.0f;
  if (y < -90.0f) y = -90.0f;
  return y;
}

// A child x of -180 to 180 runs from about 0.16 to 9.84 on a pin, with 0 at height 5. On a rod the
// span doubles before scale.z is applied.
float npPinHeight(float x, bool rod_parent, float parent_scale_z) {
  if (!rod_parent) return x / 37.22f + 5.0f;
  return (2.0f * x / 37.22f + 10.0f) * parent_scale_z;
}

int npRootStride(int subsample, int level) {
  if (level != 1 || subsample < 1) return 1;
  return subsample;
}

int npChildStride(int branch_level, int subsample, int level) {
  if (branch_level != level + 1 || subsample < 1) return 1;
  return subsample;
}

// At tilt 0 heading and roll share one axis and add up: 30 and 20 turn the node by 50.
void npApplyRotation(NPmat4* m, const NPnode* n) {
  npMatRotate(m, n->rotate.y, 0.0f, 0.0f, -1.0f);
  npMatRotate(m, n->rotate.x, -1.0f, 0.0f, 0.0f);
  npMatRotate(m, n->rotate.z, 0.0f, 0.0f, -1.0f);
}

void npPlaceRoot(NPmat4* m, const NPnode* n, const NPnode* g) {
  // The grid's scale stretches the position alone: with scale 2, an x of 10 lands at 20. Without a
  // grid the position is used as it is.
  NPfloatXYZ s = g ? g->scale : NPfloatXYZ{1.0f, 1.0f, 1.0f};
  npMatTranslate(m, s.x * n->translate.x, s.y * n->translate.y, s.z * n->translate.z);
  npApplyRotation(m, n);
}

// The child scale: the node's own scale, never for rods.
static void npChildScale(NPmat4* m, const NPnode* k, float factor) {
  if (npTopoIsRod(k->np_topo_id)) {
    // A rod still takes the parent's factor, so under a sphere it shrinks to a quarter like other
    // children.
    if (factor != 1.0f) npMatScale(m, factor, factor, factor);
    return;
  }
  npMatScale(m, k->scale.x * factor, k->scale.y * factor, k->scale.z * factor);
}

static void npPlaceCube(NPmat4* m, NPnode* k, int t) {
  // The facet is stored before the switch, so the drawn facet and the node's own value agree.
  k->subspace = npCubeFacet(k->subspace, k->id);
  switch (k->subspace) {
    case 1: npMatRotate(m, 90, 0, 1, 0); npMatRotate(m, 90, 0, 0, 1); break;
    case 2: npMatRotate(m, 90, 0, 1, 0); npMatRotate(m, 180, 1, 0, 0); npMatRotate(m, 90, 0, 0, 1); break;
    case 3: npMatRotate(m, 90, 0, 1, 0); npMatRotate(m, -90, 1, 0, 0); npMatRotate(m, 90, 0, 0, 1); break;
    case 4: npMatRotate(m, 90, 0, 1, 0); npMatRotate(m, 90, 1, 0, 0); npMatRotate(m, 90, 0, 0, 1); break;
    case 6: npMatRotate(m, 180, 0, 1, 0); break;
    default: break;  // 5: the top facet needs no turn
  }
  // Moves from the cube's centre out to the facet; children of a zcube stay in planes through the
  // centre.
  if (t != kNPtopoZCube) npMatTranslate(m, 0.0f, 0.0f, 0.7071068f);
  // Makes 180 units equal 0.7071068, so a translate of 180 ends at the facet's edge, where
  // npCubeFacetChange takes over.
  npMatScale(m, 0.0039283712f, 0.0039283712f, 0.0039283712f);
  npMatTranslate(m, k->translate.x, k->translate.y, k->translate.z);
  npApplyRotation(m, k);
  // Together with the small scale above this comes to 0.5, so a child of scale 1 is drawn at half
  // size.
  npMatScale(m, 127.27921f, 127.27921f, 127.27921f);
  npChildScale(m, k, 1.0f);
}

static void npPlaceSphere(NPmat4* m, const NPnode* k, int t) {
  npMatRotate(m, k->translate.x + 180.0f, 0, 0, 1);
  // At y 90 this turn is zero and the child sits on the pole along z; at y 0 it is on the equator.
  npMatRotate(m, k->translate.y - 90.0f, -1, 0, 0);
  float d = k->translate.z;
  // On a sphere z 0 is the surface (1.0) and z 229.18312 is one radius above it. A point parent
  // takes z undivided, and a zsphere measures it from the centre.
  if (t != kNPtopoPoint) d /= 229.18312f;
  if (t == kNPtopoSphere) d += 1.0f;
  npMatTranslate(m, 0.0f, 0.0f, d);
  npApplyRotation(m, k);
  npChildScale(m, k, t == kNPtopoPoint ? 1.0f : 0.25f);
}

static void npPlaceCylinder(NPmat4* m, const NPnode* k, int t) {
  // The wrapped y is used for drawing and not stored; 45 becomes 0.5, halfway from the middle to
  // the end of the cylinder.
  float y = npCylinderWrapY(k->translate.y);
  npMatRotate(m, k->translate.x + 180.0f, 0, 0, 1);
  npMatRotate(m, 90.0f, 1, 0, 0);
  float z = k->translate.z / 229.18312f;
  if (t != kNPtopoZCylinder) z += 1.0f;
  npMatTranslate(m, 0.0f, y / 90.0f, z);
  npApplyRotation(m, k);
  npChildScale(m, k, 0.25f);
}

static void npPlacePin(NPmat4* m, const NPnode* k, const NPnode* p, int t) {
  int c = k->np_topo_id;
  // npChildScale leaves a rod's own scale out of its matrix, so the parent's scale.z has to reach
  // the height here.
  npMatTranslate(m, 0.0f, 0.0f, npPinHeight(k->translate.x, t != kNPtopoPin, p->scale.z));
  if (c == kNPtopoPin && t == kNPtopoPin)
    npMatScale(m, k->scale.x * 0.5f, k->scale.y * 0.5f, k->scale.z * 0.5f);
  else if (!npTopoIsRod(c))
    npChildScale(m, k, 1.0f);
  npMatRotate(m, k->translate.y, 0, 0, -1);
  // The scale came earlier, so it stretches this distance too: z 120 is 1 unit out at scale 1 and
  // 2 units at scale 2.
  npMatTranslate(m, k->translate.z * 0.008333333f, 0.0f, 0.0f);
  npApplyRotation(m, k);
}

static void npPlaceTorus(NPmat4* m, const NPnode* k, const NPnode* p, int t) {
  npMatScale(m, 1.5f, 1.5f, 1.5f);
  npMatRotate(m, k->translate.x + 90.0f, 0, 0, 1);
  // After the 1.5 scale this puts the child on a ring of radius 1.5 around the parent, at the
  // angle given by x.
  npMatTranslate(m, 1.0f, 0.0f, 0.0f);
  if (k->np_topo_id == kNPtopoTorus) {
    npMatRotate(m, 90, 1, 0, 0);
    npMatRotate(m, -90, 0, 0, 1);
    npMatRotate(m, k->translate.y, 0, 0, 1);
    // With scale.x 1, a z of 180 slides the child by about 0.5.
    npMatTranslate(m, 0.0f, k->scale.x * 0.1591f * k->translate.z / 57.29578f, 0.0f);
    if (t == kNPtopoZTorus) npMatScale(m, 0.5f, 0.5f, 0.5f);
  } else {
    npMatRotate(m, 90, 0, 1, 0);
    npMatRotate(m, k->translate.y, 0, -1, 0);
    npMatRotate(m, 90, 0, 0, 1);
    float d = k->translate.z / 360.0f;
    // The ratio sets the distance from the ring's centre line at z 0; a ztorus parent starts on
    // that line.
    if (t != kNPtopoZTorus) d += p->ratio;
    npMatTranslate(m, 0.0f, 0.0f, d);
    npMatScale(m, 0.5f, 0.5f, 0.5f);
  }
  npApplyRotation(m, k);
  npChildScale(m, k, 0.33333334f);
}

void npPlaceChild(NPmat4* m, NPnode* k, const NPnode* p) {
  int t = p->np_topo_id;
  int c = k->np_topo_id;
  switch (t) {
    case kNPtopoCube:
    case kNPtopoZCube: npPlaceCube(m, k, t); break;
    case kNPtopoSphere:
    case kNPtopoPoint:
    case kNPtopoZSphere: npPlaceSphere(m, k, t); break;
    case kNPtopoCylinder:
    case kNPtopoZCylinder: npPlaceCylinder(m, k, t); break;
    case kNPtopoPin:
    case kNPtopoRod:
    case kNPtopoRodZ: npPlacePin(m, k, p, t); break;
    case kNPtopoPlane:
      npMatTranslate(m, k->translate.x, k->translate.y, p->ratio * k->translate.z * 10.0f);
      npApplyRotation(m, k);
      npChildScale(m, k, 1.0f);
      break;
    default:
      // Children at branch level 3 and deeper under a default parent use the torus rules, matching
      // the torus npTopoSet gives default nodes away from level 1.
      if (k->branch_level <= 2 && t != kNPtopoTorus && t != kNPtopoZTorus) {
        // The child's own scale multiplies x and y but not z: at scale 2 an x of 10 lands at 20.
        npMatTranslate(m, k->translate.x * k->scale.x, k->translate.y * k->scale.y, k->translate.z);
        npApplyRotation(m, k);
        npChildScale(m, k, 1.0f);
      } else {
        npPlaceTorus(m, k, p, t);
      }
      break;
  }
  // Surface offset: lift the child onto the parent's surface by its own shape.
  bool offset = (t >= 0 && t <= 4) || t == kNPtopoPlane || t > kNPtopoRodZ;
  // Pins, rods, points and the z topologies skip the lift. Where it applies it comes last, so it
  // follows the child's rotation and grows with its scale.
  if (!offset) return;
  switch (c) {
    case kNPtopoCube: npMatTranslate(m, 0.0f, 0.0f, 0.7071068f); break;
    case kNPtopoTorus:
      if (t != kNPtopoTorus) npMatTranslate(m, 0.0f, 0.0f, 0.75f);
      break;
    case kNPtopoPin:
    case kNPtopoRod:
    case kNPtopoPlane:
    case kNPtopoRodZ: break;
    default: npMatTranslate(m, 0.0f, 0.0f, 1.0f); break;
  }
}

// These heights equal npPinHeight at x 0, for a rod with scale.z 1, so the two must change
// together.
NPfloatXYZ npAnchorPoint(int topo) {
  if (topo == kNPtopoPin) return {0.0f, 0.0f, 5.0f};
  if (npTopoIsRod(topo)) return {0.0f, 0.0f, 10.0f};
  return {0.0f, 0.0f, 0.0f};
}
