// Placement maths of the topologies: where a child sits on a cube facet, a pin, a rod, a cylinder,
// a sphere and a plane; strides of subsampling; topology choice. No GL context.
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <tuple>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "types/npmat.h"

namespace {

struct TopoTest : ::testing::Test {
  NPdata* data = nullptr;
  void SetUp() override { data = npTestContext(); }
  void TearDown() override { npTestContextFree(data); }

  // A root glyph at the origin with the given topology and a child glyph under it.
  NPnode* Parent(int topo) {
    NPnode* p = npNodeNew(kNPnodeGlyph, data->node.grid, data);
    p->translate = {0, 0, 0};
    p->np_topo_id = topo;
    return p;
  }
  NPnode* Child(NPnode* p, NPfloatXYZ t, int topo = kNPtopoPin) {
    NPnode* k = npNodeNew(kNPnodeGlyph, p, data);
    k->translate = t;
    k->np_topo_id = topo;
    return k;
  }
  // World position of the child's frame origin when the parent sits at the world origin.
  NPfloatXYZ Place(NPnode* k, NPnode* p) {
    NPmat4 m;
    npMatIdentity(&m);
    npPlaceChild(&m, k, p);
    return npMatPoint(m, {0, 0, 0});
  }
};

void ExpectNear(NPfloatXYZ a, NPfloatXYZ b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(TopoRules, CubeFacetFromIdWhenUnset) {
  EXPECT_EQ(npCubeFacet(0, 7), 2);
  EXPECT_EQ(npCubeFacet(0, 6), 1);
  EXPECT_EQ(npCubeFacet(0, 11), 6);
  EXPECT_EQ(npCubeFacet(4, 7), 4);
}

TEST(TopoRules, CylinderWrapsBySteps) {
  const std::pair<float, float> cases[] = {
      {100, -80}, {90, 90}, {-90, -90}, {-100, 80}, {270, 90}, {-270, -90}, {45, 45}, {1e9f, std::nanf("")}};
  for (auto [in, out] : cases) {
    float got = npCylinderWrapY(in);
    EXPECT_GE(got, -90.0f) << in;
    EXPECT_LE(got, 90.0f) << in;
    if (!std::isnan(out)) {
      EXPECT_FLOAT_EQ(got, out) << in;
    }
  }
  EXPECT_EQ(npCylinderWrapY(INFINITY), 0.0f);
}

TEST(TopoRules, PinHeights) {
  EXPECT_FLOAT_EQ(npPinHeight(0, false, 1), 5.0f);
  EXPECT_NEAR(npPinHeight(-186.1f, false, 1), 0.0f, 1e-5);
  EXPECT_FLOAT_EQ(npPinHeight(0, true, 2), 20.0f);
}

TEST(TopoRules, SubsampleStrides) {
  // subsample 3 at level 1 thins the roots (4, 7, 10, ...), not the children of roots.
  EXPECT_EQ(npRootStride(3, 1), 3);
  EXPECT_EQ(npRootStride(3, 2), 1);
  EXPECT_EQ(npRootStride(0, 1), 1);
  EXPECT_EQ(npChildStride(2, 3, 1), 3);
  EXPECT_EQ(npChildStride(1, 3, 1), 1);
  EXPECT_EQ(npChildStride(3, 3, 2), 3);
}

TEST_F(TopoTest, CubeChildWithoutFacetTakesItFromItsId) {
  NPnode* p = Parent(kNPtopoCube);
  NPnode* k = Child(p, {0, 0, 0});
  k->subspace = 0;
  Place(k, p);
  EXPECT_EQ(k->subspace, npCubeFacet(0, k->id));
  EXPECT_GE(k->subspace, 1);
  EXPECT_LE(k->subspace, 6);
}

TEST_F(TopoTest, CubeFacetsAreTheSixFaces) {
  NPnode* p = Parent(kNPtopoCube);
  NPnode* k = Child(p, {0, 0, 0});
  std::set<std::tuple<int, int, int>> centres;
  for (int f = 1; f <= 6; f++) {
    k->subspace = f;
    NPfloatXYZ c = Place(k, p);
    float len = sqrtf(c.x * c.x + c.y * c.y + c.z * c.z);
    EXPECT_NEAR(len, 0.7071068f, 1e-4) << "facet " << f;
    centres.insert({(int)lroundf(c.x / 0.7071068f), (int)lroundf(c.y / 0.7071068f), (int)lroundf(c.z / 0.7071068f)});
  }
  EXPECT_EQ(centres.size(), 6u);
  // Facet 5 is the top; translate spans the face: 180 units reach its edge.
  k->subspace = 5;
  k->translate = {180, -180, 0};
  ExpectNear(Place(k, p), {0.7071068f, -0.7071068f, 0.7071068f});
}

TEST_F(TopoTest, ZCubeFacetsSitAtTheCentre) {
  NPnode* p = Parent(kNPtopoZCube);
  NPnode* k = Child(p, {0, 0, 0});
  k->subspace = 3;
  ExpectNear(Place(k, p), {0, 0, 0});
}

TEST_F(TopoTest, PinChildHeights) {
  NPnode* p = Parent(kNPtopoPin);
  NPnode* k = Child(p, {0, 0, 0});
  ExpectNear(Place(k, p), {0, 0, 5});
  k->translate.x = -186.1f;
  ExpectNear(Place(k, p), {0, 0, 0});
  // Around the pin: translate.z is the distance from the axis, translate.y the angle; a pin on a
  // pin is drawn at half size, so its distance halves too.
  k->translate = {0, 90, 120};
  NPfloatXYZ c = Place(k, p);
  EXPECT_NEAR(sqrtf(c.x * c.x + c.y * c.y), 0.5f, 1e-4);
  EXPECT_NEAR(c.z, 5.0f, 1e-4);
  k->np_topo_id = kNPtopoCube;
  c = Place(k, p);
  EXPECT_NEAR(sqrtf(c.x * c.x + c.y * c.y), 1.0f, 1e-4);
}

TEST_F(TopoTest, RodChildHeightScalesWithTheRod) {
  NPnode* p = Parent(kNPtopoRod);
  p->scale.z = 2;
  NPnode* k = Child(p, {0, 0, 0});
  ExpectNear(Place(k, p), {0, 0, 20});
}

TEST_F(TopoTest, CylinderChildAt100IsPlacedAsAtMinus80) {
  NPnode* p = Parent(kNPtopoCylinder);
  NPnode* a = Child(p, {30, 100, 0});
  NPnode* b = Child(p, {30, -80, 0});
  ExpectNear(Place(a, p), Place(b, p));
}

TEST_F(TopoTest, SphereChildSitsOnTheUnitSphere) {
  NPnode* p = Parent(kNPtopoSphere);
  NPnode* k = Child(p, {0, 0, 0}, kNPtopoPin);
  for (float lon : {0.0f, 45.0f, 170.0f}) {
    for (float lat : {-60.0f, 0.0f, 80.0f}) {
      k->translate = {lon, lat, 0};
      NPfloatXYZ c = Place(k, p);
      EXPECT_NEAR(sqrtf(c.x * c.x + c.y * c.y + c.z * c.z), 1.0f, 1e-4) << lon << " " << lat;
    }
  }
  // Latitude 90 is the pole above the parent.
  k->translate = {0, 90, 0};
  ExpectNear(Place(k, p), {0, 0, 1});
}

TEST_F(TopoTest, PlaneChildUsesTranslateDirectly) {
  NPnode* p = Parent(kNPtopoPlane);
  p->ratio = 0.5f;
  NPnode* k = Child(p, {12, -7, 2});
  ExpectNear(Place(k, p), {12, -7, 10});
}

TEST_F(TopoTest, RootPlacementUsesTheGridScale) {
  NPnode* g = data->node.grid;
  g->scale = {2, 3, 1};
  NPnode* n = Parent(kNPtopoPin);
  n->translate = {10, 10, 4};
  NPmat4 m;
  npMatIdentity(&m);
  npPlaceRoot(&m, n, g);
  ExpectNear(npMatPoint(m, {0, 0, 0}), {20, 30, 4});
  n->rotate = {0, 90, 0};  // heading 90 turns +y towards +x
  npMatIdentity(&m);
  npPlaceRoot(&m, n, g);
  ExpectNear(npMatPoint(m, {0, 1, 0}), {21, 30, 4});
}

TEST_F(TopoTest, TorusChildrenRunAlongTheRing) {
  // With no tube offset (ratio 0, translate.z 0) a pin or torus child sits on the ring's centre line,
  // 1.5 units from the axis in the parent's plane; translate.x is the angle around the ring.
  for (int t : {kNPtopoTorus, kNPtopoZTorus}) {
    NPnode* p = Parent(t);
    p->ratio = 0;
    for (int c : {kNPtopoPin, kNPtopoTorus}) {
      NPnode* k = Child(p, {0, 0, 0}, c);
      k->branch_level = 2;
      for (float angle : {0.0f, 90.0f, 200.0f}) {
        k->translate = {angle, 30, 0};
        NPfloatXYZ at = Place(k, p);
        EXPECT_NEAR(sqrtf(at.x * at.x + at.y * at.y), 1.5f, 1e-4) << t << " " << c << " " << angle;
        EXPECT_NEAR(at.z, 0.0f, 1e-4) << t << " " << c << " " << angle;
      }
      k->translate = {0, 0, 0};
      ExpectNear(Place(k, p), {0, 1.5f, 0});  // angle 0 is the ring's +y point
    }
  }
}

TEST_F(TopoTest, ChoosingATopologyMovesTheTagAnchor) {
  NPnode* n = Parent(kNPtopoCube);
  const struct {
    int topo;
    NPfloatXYZ offset;
  } cases[] = {{kNPtopoRod, {0, 0, 10}}, {kNPtopoTorus, {0, 1.5f, 0}}, {kNPtopoPin, {0, 0, 5.5f}},
               {kNPtopoCube, {0, 0, 1}}, {kNPtopoRodZ, {0, 0, 10}}};
  for (const auto& c : cases) {
    npTopoSet(n, c.topo, data);
    ExpectNear(n->tag_offset, c.offset);
  }
}

TEST_F(TopoTest, ChoosingAPlaneFillsAnEmptyGrid) {
  NPnode* n = Parent(kNPtopoPin);
  n->aux_a = {0, 0, 0};
  n->segments = {0, 0, 0};
  npTopoSet(n, kNPtopoPlane, data);
  EXPECT_EQ(n->np_geometry_id, 21);
  EXPECT_EQ(n->aux_a.x, 30.0f);
  EXPECT_EQ(n->aux_a.z, 30.0f);
  EXPECT_EQ(n->segments.x, 12);
  EXPECT_EQ(n->segments.y, 6);
  npTopoSet(n, kNPtopoDefault, data);
  EXPECT_EQ(n->np_geometry_id, 16);  // a root glyph is at branch level 1
  NPnode* k = Child(n, {0, 0, 0});
  npTopoSet(k, kNPtopoDefault, data);
  EXPECT_EQ(k->np_geometry_id, 7);
  npTopoSet(k, 42, data);
  EXPECT_EQ(k->np_geometry_id, 7);
  EXPECT_EQ(k->np_topo_id, 42);
}

}  // namespace
