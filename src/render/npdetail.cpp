// Detail by screen size. Contents: geometry bounds; frame figures; the level of one glyph; whole
// trees; mesh batches; point batches and sphere sprites.
#define GL_GLEXT_PROTOTYPES 1
#include "render/npdetail.h"
#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "node/npupdate.h"
#include "render/npgeometry.h"
#include "types/npmat.h"

// ---- Geometry bounds -------------------------------------------------------------------------------

namespace {

// Bounding sphere of each built-in shape (centre on the z axis, radius) and the radius of its
// largest curved outline, in the shape's model units as the geometry table builds it.
struct NPshapeBounds {
  float centre_z, radius, outline;
};
constexpr float kNPsqrt2 = 1.4142136f, kNPsqrt3 = 1.7320508f;
constexpr NPshapeBounds kNPshapeBounds[kNPgeometryBuiltIn] = {
    {0.0f, 0.7071068f * kNPsqrt3, 0.0f},  // 0 wire cube, edge 1.4142
    {0.0f, 0.7071068f * kNPsqrt3, 0.0f},  // 1 solid cube
    {0.0f, 1.0f, 1.0f},                   // 2, 3 spheres
    {0.0f, 1.0f, 1.0f},
    {1.0f, kNPsqrt2, 1.0f},               // 4, 5 cones: base at 0, apex at 2
    {1.0f, kNPsqrt2, 1.0f},
    {0.0f, 1.65f, 1.5f},                  // 6, 7 tori: ring 1.5, tube 0.15
    {0.0f, 1.65f, 1.5f},
    {0.0f, 0.6f * kNPsqrt3, 0.0f},        // 8, 9 dodecahedra (radius sqrt 3, scaled 0.6)
    {0.0f, 0.6f * kNPsqrt3, 0.0f},
    {0.0f, 1.0f, 0.0f},                   // 10, 11 octahedra
    {0.0f, 1.0f, 0.0f},
    {0.0f, kNPsqrt3, 0.0f},               // 12, 13 tetrahedra
    {0.0f, kNPsqrt3, 0.0f},
    {0.0f, 1.0f, 0.0f},                   // 14, 15 icosahedra
    {0.0f, 1.0f, 0.0f},
    {2.75f, 2.8f, 0.5f},                  // 16, 17 pins: cone from 0 to 5, ball of 0.5 on top
    {2.75f, 2.8f, 0.5f},
    {1.0f, kNPsqrt2, 1.0f},               // 18, 19 cylinders: 0 to 2
    {1.0f, kNPsqrt2, 1.0f},
    {0.0f, kNPsqrt2, 0.0f},               // 20, 21 planes
    {0.0f, kNPsqrt2, 0.0f},
};

}  // namespace

float npDetailLevelRadius(int g, int level) {
  if (level <= 0 || level >= kNPdetailLevels) return 0.0f;
  const NPsegments& s = kNPsegments[level];
  int around = g == kNPgeoTorus ? s.torus_rings : (g == kNPgeoPin || g == kNPgeoWirePin) ? s.pin_slices : s.sphere_slices;
  // A regular polygon of n sides stays within d of its circle of radius R while R (1 - cos(pi / n)) <= d.
  float r = kNPdetailOutlineError / (1.0f - std::cos(3.14159265f / static_cast<float>(around)));
  return std::min(r, kNPdetailShadingRadius);
}

bool npDetailBounds(int g, int topo, float ratio, float* centre_z, float* radius, float* outline) {
  if (g < 0 || g >= kNPgeometryBuiltIn) return false;
  NPshapeBounds b = kNPshapeBounds[g];
  // The offsets the node geometry draw applies: cones and cylinders centred on their height, pins
  // moved down unless they sit on a pin topology of their own.
  bool offset = g == kNPgeoWireCone || g == kNPgeoCone || g == kNPgeoWireCylinder || g == kNPgeoCylinder ||
                ((g == kNPgeoPin || g == kNPgeoWirePin) && topo != kNPtopoPin);
  if (offset) b.centre_z -= 1.0f;
  // A solid torus with its own thickness ratio is tessellated with a tube of ratio * 1.5.
  if (g == kNPgeoTorus && ratio != 0.0f && ratio != 0.1f) b.radius = 1.5f + std::fabs(ratio) * 1.5f;
  *centre_z = b.centre_z;
  *radius = b.radius;
  *outline = b.outline;
  return true;
}

// Bounds of node n's geometry: a built-in shape's, or a loaded model's (models are normalised into
// the cube two units wide round their origin, which a sphere of radius sqrt 3 holds; 2 leaves a
// margin; no curved outline sets a level). False for an id that names no geometry.
static bool npDetailNodeBounds(const NPnode* n, const NPwindowData& w, float* centre_z, float* radius, float* outline) {
  int g = n->np_geometry_id;
  if (g >= kNPgeometryBuiltIn && g < w.geometry_count) {
    *centre_z = 0.0f;
    *radius = 2.0f;
    *outline = 0.0f;
    return true;
  }
  return npDetailBounds(g, n->np_topo_id, n->ratio, centre_z, radius, outline);
}

// ---- Frame figures ---------------------------------------------------------------------------------

void npDetailFrameBegin(NPdata* data) {
  data = npData(data);
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  NPmat4 pv;
  npMatMul(&pv, w.projection, w.view);
  // Clip planes from the rows of projection * view: left, right, bottom, top, near, far.
  const float* m = pv.m;
  for (int i = 0; i < 6; i++) {
    int row = i / 2;
    float sign = (i % 2) ? -1.0f : 1.0f;
    float* p = d.planes[i];
    for (int c = 0; c < 4; c++) p[c] = m[4 * c + 3] + sign * m[4 * c + row];
    float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (len > 0.0f)
      for (int c = 0; c < 4; c++) p[c] /= len;
  }
  d.pixel_scale = w.projection.m[5] * 0.5f * static_cast<float>(w.viewport[3]);
  for (auto& kind : d.point_count)
    for (int& c : kind) c = 0;
  for (int& n : d.drawn) n = 0;
  d.edits = data->node.scene_edits.load(std::memory_order_relaxed);
  d.measuring = false;
  d.in_tree = false;
  d.active = true;
  // Only the display call's full draw, and only while a budget may call for a reduced scene.
  d.recording = !d.reduced && !w.pick_pass && w.keep.enabled && w.keep.budget > 0.0;
  if (d.recording) d.near_count = 0;
}

// ---- The level of one glyph ------------------------------------------------------------------------

namespace {

// The largest and smallest column lengths (scales) of a matrix's 3 x 3 part.
void npMatScales(const NPmat4& model, float* largest, float* smallest) {
  const float* m = model.m;
  float a = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
  float b = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
  float c = m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
  *largest = std::sqrt(std::max(a, std::max(b, c)));
  *smallest = std::sqrt(std::min(a, std::min(b, c)));
}

// Adds a sphere (world centre, radius) drawn in the tree being measured.
void npDetailMeasure(NPdetailState& d, float cx, float cy, float cz, float radius) {
  const float* m = d.tree_inverse.m;
  float x = m[0] * cx + m[4] * cy + m[8] * cz + m[12];
  float y = m[1] * cx + m[5] * cy + m[9] * cz + m[13];
  float z = m[2] * cx + m[6] * cy + m[10] * cz + m[14];
  float reach = std::sqrt(x * x + y * y + z * z) + radius * d.tree_shrink;
  if (!(reach <= d.tree_radius)) d.tree_radius = reach;  // a reach that is not a number keeps it open
  if (!(d.tree_radius < 1e30f)) d.tree_open = true;
}

// True when a sphere (world centre, radius) lies wholly outside one of the frame's clip planes.
bool npDetailOutside(const NPdetailState& d, float cx, float cy, float cz, float radius) {
  for (const float* p : d.planes)
    if (p[0] * cx + p[1] * cy + p[2] * cz + p[3] < -radius) return true;
  return false;
}

// Pick pass: true when a sphere (world centre, radius) misses the picked pixel. Its outline on the
// screen is taken round the window position of its centre, at most a little wider than its radius
// at that depth (perspective stretch off the view axis), so the margin is generous. False when the
// sphere reaches the eye (or the figures are not finite).
bool npDetailMissesPick(const NPwindowData& w, float cx, float cy, float cz, float radius) {
  const NPdetailState& d = w.detail;
  const float* v = w.view.m;
  float ex = v[0] * cx + v[4] * cy + v[8] * cz + v[12];
  float ey = v[1] * cx + v[5] * cy + v[9] * cz + v[13];
  float ez = v[2] * cx + v[6] * cy + v[10] * cz + v[14];
  if (!(-ez > radius)) return false;
  const float* P = w.projection.m;
  float clipx = P[0] * ex + P[4] * ey + P[8] * ez + P[12];
  float clipy = P[1] * ex + P[5] * ey + P[9] * ez + P[13];
  float clipw = P[3] * ex + P[7] * ey + P[11] * ez + P[15];
  if (!(clipw > 0.0f)) return false;
  float wx = w.viewport[0] + w.viewport[2] * (clipx / clipw + 1.0f) * 0.5f;
  float wy = w.viewport[1] + w.viewport[3] * (clipy / clipw + 1.0f) * 0.5f;
  float reach = radius * d.pixel_scale / -ez * 1.5f + 2.0f;
  float dx = wx - (d.pick_x + 0.5f), dy = wy - (d.pick_y + 0.5f);
  return dx * dx + dy * dy > reach * reach;
}

// The glyphs drawn as shaded sphere sprites when small: opaque, untextured solid spheres.
bool npDetailSpriteShape(const NPnode* n) {
  return n->np_geometry_id == kNPgeoSphere && n->color.a == 255 && n->np_texture_id == 0;
}

}  // namespace

// The 24-bit hash that orders ids (and root indexes) for a reduced scene's stable share.
static uint32_t npDetailShareHash(int id) {
  uint32_t h = static_cast<uint32_t>(id) * 2654435761u;
  h ^= h >> 15;
  return h & 0xFFFFFFu;
}

bool npDetailReducedKeeps(int id, const NPdetailState& d) { return npDetailShareHash(id) < d.reduced_keep; }

namespace {

// How far a root's tree reaches round its place (world units): the glyph's own bounds; with
// children, the reach its tree was measured at (unmeasured: wide).
float npDetailRootReach(const NPnode* root, const NPwindowData& w) {
  float cz = 0.0f, reach = kNPsqrt3, outline = 0.0f;
  npDetailNodeBounds(root, w, &cz, &reach, &outline);
  reach += std::fabs(cz);
  if (root->child_count > 0) reach = root->bound_state == 1 ? std::max(root->bound_radius, reach) : 4.0f * reach;
  float s = std::max(std::fabs(root->scale.x), std::max(std::fabs(root->scale.y), std::fabs(root->scale.z)));
  return reach * s;
}

}  // namespace

// Appends v to a growable list of ints; false when it cannot grow.
static bool npDetailPush(int** list, int* count, int* capacity, int v) {
  if (*count >= *capacity) {
    int want = *capacity ? 2 * *capacity : 1024;
    auto* grown = static_cast<int*>(realloc(*list, sizeof(int) * static_cast<size_t>(want)));
    if (!grown) return false;
    *list = grown;
    *capacity = want;
  }
  (*list)[(*count)++] = v;
  return true;
}

// Where root is drawn now and how far its tree reaches.
static NPdetailRootPlace npDetailPlaceOf(const NPnode* root, const NPwindowData& w) {
  return {root, root->world.x, root->world.y, root->world.z, npDetailRootReach(root, w)};
}

// The root's place is large on the screen with this frame's view (or reaches the eye).
static bool npDetailPlaceLarge(const NPdetailRootPlace& p, const NPwindowData& w, float large) {
  const float* v = w.view.m;
  float depth = -(v[2] * p.x + v[6] * p.y + v[10] * p.z + v[14]);
  return !(depth > p.reach) || p.reach * w.detail.pixel_scale / depth >= large;
}

void npDetailRootDrawn(int index, const NPnode* root, NPdata* data) {
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  if (!d.recording || index < 0) return;
  if (index >= d.root_place_capacity) {
    int want = std::max(index + 1, d.root_place_capacity ? 2 * d.root_place_capacity : 4096);
    auto* grown = static_cast<NPdetailRootPlace*>(realloc(d.root_places, sizeof(NPdetailRootPlace) * static_cast<size_t>(want)));
    if (!grown) return;  // the reduced scene reads the nodes themselves
    for (int k = d.root_place_capacity; k < want; k++) grown[k] = NPdetailRootPlace{};
    d.root_places = grown;
    d.root_place_capacity = want;
  }
  d.root_places[index] = npDetailPlaceOf(root, w);
  // Drawn at half the large size or more: looked at in every reduced frame until the next full one.
  if (npDetailPlaceLarge(d.root_places[index], w, 0.5f * kNPreducedLargeRadius))
    npDetailPush(&d.near_roots, &d.near_count, &d.near_capacity, index);
}

// The data root indexes kNPfixedRoots .. roots - 1 sorted into 256 buckets by their hash's top bits.
static bool npDetailShareOrder(int roots, NPdetailState& d) {
  if (d.share_roots == roots && d.share_order) return true;
  int n = roots - kNPfixedRoots;
  if (n <= 0) return false;
  free(d.share_order);
  d.share_order = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(n)));
  d.share_roots = 0;
  if (!d.share_order) return false;
  auto bucket = [](int i) { return static_cast<int>(npDetailShareHash(i) >> 16); };
  int count[256] = {};
  for (int i = kNPfixedRoots; i < roots; i++) count[bucket(i)]++;
  d.share_bucket[0] = 0;
  for (int b = 0; b < 256; b++) d.share_bucket[b + 1] = d.share_bucket[b] + count[b];
  int at[256];
  for (int b = 0; b < 256; b++) at[b] = d.share_bucket[b];
  for (int i = kNPfixedRoots; i < roots; i++) d.share_order[at[bucket(i)]++] = i;
  d.share_roots = roots;
  return true;
}

const int* npDetailReducedRoots(int roots, int* count, NPdata* data) {
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  *count = 0;
  if (!d.reduced || w.pick_pass || !npDetailShareOrder(roots, d)) return nullptr;
  d.reduced_count = 0;
  // The share: the buckets below the threshold, whole, and the one it falls in, entry by entry.
  int last = static_cast<int>(d.reduced_keep >> 16);
  for (int b = 0; b <= last && b < 256; b++)
    for (int k = d.share_bucket[b]; k < d.share_bucket[b + 1]; k++) {
      int i = d.share_order[k];
      if ((b < last || npDetailReducedKeeps(i, d)) && !npDetailPush(&d.reduced_list, &d.reduced_count, &d.reduced_capacity, i))
        return nullptr;
    }
  // The roots the last full scene drew large that are large now, and not in the share already.
  for (int k = 0; k < d.near_count; k++) {
    int i = d.near_roots[k];
    if (i >= roots || npDetailReducedKeeps(i, d) || i >= d.root_place_capacity) continue;
    if (npDetailPlaceLarge(d.root_places[i], w, kNPreducedLargeRadius) &&
        !npDetailPush(&d.reduced_list, &d.reduced_count, &d.reduced_capacity, i))
      return nullptr;
  }
  d.drawn[kNPdetailSkip] += roots - kNPfixedRoots - d.reduced_count;
  *count = d.reduced_count;
  return d.reduced_list;
}

bool npDetailReducedRoot(int index, NPnode* root, NPdata* data) {
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  // The share is taken by the root's place in the list, and its place and reach from the last full
  // scene: a root left out costs no read of its node.
  if (!d.reduced || w.pick_pass || npDetailReducedKeeps(index, d)) return true;
  bool kept = index < d.root_place_capacity && d.root_places[index].node == root;
  if (npDetailPlaceLarge(kept ? d.root_places[index] : npDetailPlaceOf(root, w), w, kNPreducedLargeRadius)) return true;
  d.drawn[kNPdetailSkip]++;
  return false;
}

int npDetailChoose(NPnode* n, const NPmat4& model, NPdata* data) {
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  bool pick = w.pick_pass != 0;
  float cz, r, outline;
  bool bounded = npDetailNodeBounds(n, w, &cz, &r, &outline);
  if (!bounded && d.measuring) d.tree_open = true;
  if (!d.active || d.full_detail || (pick && !d.pick_pixel) || !bounded) {
    d.drawn[0]++;
    return 0;
  }
  const float* m = model.m;
  float cx = m[8] * cz + m[12], cy = m[9] * cz + m[13], cw = m[10] * cz + m[14];
  float scale, smallest;
  npMatScales(model, &scale, &smallest);
  float rw = r * scale;
  // A selected glyph's highlight reaches a little further than the glyph.
  if (d.measuring) npDetailMeasure(d, cx, cy, cw, n->selected ? 1.6f * rw : rw);
  if (npDetailOutside(d, cx, cy, cw, rw)) {
    d.drawn[kNPdetailSkip]++;
    if (!pick) n->detail_last = 0;
    return kNPdetailSkip;
  }
  const float* v = w.view.m;
  float depth = -(v[2] * cx + v[6] * cy + v[10] * cw + v[14]);
  if (!(depth > rw)) {  // reaching the eye (or not finite): drawn as it is
    d.drawn[0]++;
    return 0;
  }
  if (pick) {
    int level = npDetailMissesPick(w, cx, cy, cw, rw) ? kNPdetailSkip : 0;
    d.drawn[level]++;
    return level;
  }
  float px = d.pixel_scale / depth;
  float pr = rw * px, ro = outline * scale * px;
  // A reduced scene draws a stable share of the glyphs (roots by their place in the list, chosen
  // before they are drawn; the glyphs of their trees by id) and every glyph large on the screen.
  if (d.reduced && d.in_tree && pr < kNPreducedLargeRadius && !npDetailReducedKeeps(n->id, d)) {
    d.drawn[kNPdetailSkip]++;
    return kNPdetailSkip;
  }
  // Below this radius the glyph is one vertex: a shaded sprite for a plain sphere, else a point of
  // its colour (larger points while a reduced scene is drawn).
  float edge = npDetailSpriteShape(n) ? kNPspriteRadius : d.reduced ? kNPreducedPointRadius : kNPdetailPointRadius;
  int level = 0;
  if (pr < edge) {
    level = kNPdetailPoint;
  } else if (npGeometryHasLevels(n->np_geometry_id)) {
    while (level + 1 < kNPdetailLevels && ro <= npDetailLevelRadius(n->np_geometry_id, level + 1)) level++;
  }
  // Near the size where the level changes, a glyph keeps the level of its last frame, so that a
  // camera gliding to rest does not switch it back and forth.
  int last = n->detail_last - 1;
  if (last >= 0 && last != level) {
    auto near = [](float value, float edge) { return std::fabs(value - edge) < kNPdetailHysteresis * edge; };
    if (level == kNPdetailPoint || last == kNPdetailPoint) {
      if (near(pr, edge)) level = last;
    } else if (std::abs(level - last) == 1 && near(ro, npDetailLevelRadius(n->np_geometry_id, std::max(level, last)))) {
      level = last;
    }
  }
  n->detail_last = static_cast<uint8_t>(level + 1);
  d.drawn[level]++;
  return level;
}

// ---- Whole trees -----------------------------------------------------------------------------------

bool npDetailSkipTree(NPnode* root, const NPmat4& model, bool is_current_root, NPdata* data) {
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  bool pick = w.pick_pass != 0;
  if (!d.active || d.full_detail || (pick && !d.pick_pixel) || is_current_root || npNodeRegionSelecting(data))
    return false;
  if (root->bound_state != 1 || root->bound_edits != d.edits || root->bound_stamp < root->motion_stamp) return false;
  // Measured again now and then, so that a change nothing reported cannot keep a tree away for long.
  if (!pick && root->bound_skips >= kNPdetailTreeSkipsMax) return false;
  float scale, smallest;
  npMatScales(model, &scale, &smallest);
  float rw = root->bound_radius * scale;
  float cx = model.m[12], cy = model.m[13], cz = model.m[14];
  bool outside = npDetailOutside(d, cx, cy, cz, rw);
  if (outside || !pick) {
    if (outside) {
      d.drawn[kNPdetailSkip]++;
      if (!pick) root->bound_skips++;
    }
    return outside;
  }
  // The pick pass: skipped when the bounds' circle on the screen misses the picked pixel.
  return npDetailMissesPick(w, cx, cy, cz, rw);
}

void npDetailTreeBegin(const NPmat4& model, NPdata* data) {
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  d.measuring = false;
  d.in_tree = true;
  if (!d.active || d.full_detail || w.pick_pass) return;
  float scale, smallest;
  npMatScales(model, &scale, &smallest);
  if (!(smallest > 0.0f) || !npMatInverse(&d.tree_inverse, model)) return;
  d.tree_shrink = 1.0f / smallest;
  d.tree_radius = 0.0f;
  d.tree_open = false;
  d.measuring = true;
}

void npDetailTreeOpen(NPdata* data) {
  NPdetailState& d = npData(data)->win.detail;
  if (d.measuring) d.tree_open = true;
}

void npDetailTreeEnd(NPnode* root, NPdata* data) {
  NPdetailState& d = npData(data)->win.detail;
  d.in_tree = false;
  if (!d.measuring) return;
  d.measuring = false;
  root->bound_state = d.tree_open ? 2 : 1;
  root->bound_skips = 0;
  root->bound_radius = d.tree_radius;
  root->bound_edits = d.edits;
  root->bound_stamp = data->node.motion_count;
}

// ---- Mesh batches ----------------------------------------------------------------------------------

namespace {

// The unit sphere as gluSphere lays it out inside the sphere list (rotated half a turn about z):
// rings from +z down, `slices` points per ring, smooth normals, counter-clockwise from outside.
bool npDetailSphereMesh(NPdetailMesh* m, int slices, int stacks) {
  int verts = 2 + slices * (stacks - 1);
  int tris = 2 * slices * (stacks - 1);
  m->vertex = static_cast<float*>(malloc(sizeof(float) * 6 * static_cast<size_t>(verts)));
  m->glyphs_per_draw = 65535 / verts;
  m->index_count = 3 * tris;
  m->index = static_cast<unsigned short*>(
      malloc(sizeof(unsigned short) * static_cast<size_t>(m->index_count) * static_cast<size_t>(m->glyphs_per_draw)));
  m->batch = static_cast<NPdetailVertex*>(
      malloc(sizeof(NPdetailVertex) * static_cast<size_t>(verts) * static_cast<size_t>(m->glyphs_per_draw)));
  if (!m->vertex || !m->index || !m->batch) return false;
  m->vertex_count = verts;
  auto put = [&](int i, float x, float y, float z) {
    float* v = m->vertex + 6 * i;
    v[0] = v[3] = x;
    v[1] = v[4] = y;
    v[2] = v[5] = z;
  };
  const double pi = 3.14159265358979323846;
  put(0, 0.0f, 0.0f, 1.0f);
  for (int i = 1; i < stacks; i++) {
    double rho = i * pi / stacks;
    for (int j = 0; j < slices; j++) {
      double theta = j * 2.0 * pi / slices;
      put(1 + (i - 1) * slices + j, static_cast<float>(std::sin(theta) * std::sin(rho)),
          static_cast<float>(-std::cos(theta) * std::sin(rho)), static_cast<float>(std::cos(rho)));
    }
  }
  int bottom = verts - 1;
  put(bottom, 0.0f, 0.0f, -1.0f);
  unsigned short* ix = m->index;
  auto ring = [&](int i, int j) { return static_cast<unsigned short>(1 + (i - 1) * slices + (j % slices)); };
  for (int j = 0; j < slices; j++) {
    *ix++ = 0;
    *ix++ = ring(1, j);
    *ix++ = ring(1, j + 1);
  }
  for (int i = 1; i < stacks - 1; i++) {
    for (int j = 0; j < slices; j++) {
      unsigned short a = ring(i, j), b = ring(i, j + 1), c = ring(i + 1, j), e = ring(i + 1, j + 1);
      *ix++ = a;
      *ix++ = c;
      *ix++ = e;
      *ix++ = a;
      *ix++ = e;
      *ix++ = b;
    }
  }
  for (int j = 0; j < slices; j++) {
    *ix++ = ring(stacks - 1, j);
    *ix++ = static_cast<unsigned short>(bottom);
    *ix++ = ring(stacks - 1, j + 1);
  }
  // The same pattern for every glyph of a buffer, each offset by its vertices.
  for (int g = 1; g < m->glyphs_per_draw; g++)
    for (int k = 0; k < m->index_count; k++)
      m->index[g * m->index_count + k] = static_cast<unsigned short>(m->index[k] + g * verts);
  return true;
}

void npDetailMeshFree(NPdetailMesh* m) {
  free(m->vertex);
  free(m->index);
  free(m->batch);
  *m = NPdetailMesh{};
}

// Draws the glyphs gathered in mesh (world coordinates) and empties it.
void npDetailMeshFlush(NPdetailMesh* m, NPdata* data) {
  if (m->batch_glyphs == 0) return;
  glPushAttrib(GL_CURRENT_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(data->win.view.m);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(NPdetailVertex), &m->batch->x);
  glNormalPointer(GL_FLOAT, sizeof(NPdetailVertex), &m->batch->nx);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(NPdetailVertex), m->batch->rgba);
  glDrawElements(GL_TRIANGLES, m->batch_glyphs * m->index_count, GL_UNSIGNED_SHORT, m->index);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopAttrib();
  m->batch_glyphs = 0;
}

}  // namespace

bool npDetailBatch(const NPnode* n, const NPmat4& model, int level, NPdata* data) {
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  if (level < 1 || level >= kNPdetailLevels || w.pick_pass || n->np_geometry_id != kNPgeoSphere || n->color.a < 255)
    return false;
  if (n->np_texture_id != 0) return false;
  NPdetailMesh* mesh = &d.sphere[level - 1];
  if (!mesh->vertex) {
    if (mesh->index || mesh->batch) return false;  // could not be built: display lists instead
    if (!npDetailSphereMesh(mesh, kNPsegments[level].sphere_slices, kNPsegments[level].sphere_stacks)) {
      npDetailMeshFree(mesh);
      mesh->index = reinterpret_cast<unsigned short*>(mesh);  // marks the failure; never dereferenced
      return false;
    }
  }
  if (mesh->batch_glyphs >= mesh->glyphs_per_draw) npDetailMeshFlush(mesh, data);
  // Normals go through the inverse transpose of the model's 3 x 3 part A (its cofactor matrix over
  // the determinant), as GL transforms the normals of a display list; cRC is the cofactor of A(C, R).
  const float* a = model.m;
  float c00 = a[5] * a[10] - a[9] * a[6], c01 = a[8] * a[6] - a[4] * a[10], c02 = a[4] * a[9] - a[8] * a[5];
  float c10 = a[9] * a[2] - a[1] * a[10], c11 = a[0] * a[10] - a[8] * a[2], c12 = a[8] * a[1] - a[0] * a[9];
  float c20 = a[1] * a[6] - a[5] * a[2], c21 = a[4] * a[2] - a[0] * a[6], c22 = a[0] * a[5] - a[4] * a[1];
  float det = a[0] * c00 + a[4] * c10 + a[8] * c20;
  float inv = det != 0.0f ? 1.0f / det : 0.0f;
  NPdetailVertex* out = mesh->batch + static_cast<size_t>(mesh->batch_glyphs) * mesh->vertex_count;
  const float* v = mesh->vertex;
  for (int i = 0; i < mesh->vertex_count; i++, v += 6, out++) {
    out->x = a[0] * v[0] + a[4] * v[1] + a[8] * v[2] + a[12];
    out->y = a[1] * v[0] + a[5] * v[1] + a[9] * v[2] + a[13];
    out->z = a[2] * v[0] + a[6] * v[1] + a[10] * v[2] + a[14];
    out->nx = (c00 * v[3] + c10 * v[4] + c20 * v[5]) * inv;
    out->ny = (c01 * v[3] + c11 * v[4] + c21 * v[5]) * inv;
    out->nz = (c02 * v[3] + c12 * v[4] + c22 * v[5]) * inv;
    out->rgba[0] = n->color.r;
    out->rgba[1] = n->color.g;
    out->rgba[2] = n->color.b;
    out->rgba[3] = n->color.a;
  }
  mesh->batch_glyphs++;
  return true;
}

// ---- Point batches ---------------------------------------------------------------------------------

namespace {

// Texels across the sphere sprite.
constexpr int kNPspriteTexels = 32;

// The sprite's shading, as the fixed lights shade a sphere: half of 0.2 (the light model's ambient)
// plus the two diffuse terms, to be doubled by the texture combiner (so that colour times shading
// clamps as lighting does); alpha covers the disc. Light directions in eye space, unit length; the
// sprite's top row is the sphere's top (point sprites start their rows at the top).
void npSpriteShade(unsigned char* texels, const float light[2][3]) {
  for (int j = 0; j < kNPspriteTexels; j++) {
    for (int i = 0; i < kNPspriteTexels; i++) {
      float x = (i + 0.5f) / kNPspriteTexels * 2.0f - 1.0f;
      float y = 1.0f - (j + 0.5f) / kNPspriteTexels * 2.0f;
      float rr = x * x + y * y;
      float z = rr < 1.0f ? std::sqrt(1.0f - rr) : 0.0f;
      float lum = 0.2f;
      for (int l = 0; l < 2; l++) lum += std::max(0.0f, x * light[l][0] + y * light[l][1] + z * light[l][2]);
      unsigned char* t = texels + 2 * (j * kNPspriteTexels + i);
      t[0] = static_cast<unsigned char>(std::min(255.0f, lum * 0.5f * 255.0f + 0.5f));
      t[1] = rr < 1.0f ? 255 : 0;
    }
  }
}

// Eye-space direction of each fixed light (its place as GL keeps it) from the eye-space origin of
// the world, where the scene sits.
void npSpriteLights(float out[2][3], NPdata* data) {
  const float* v = data->win.view.m;
  for (int l = 0; l < 2; l++) {
    float p[4];
    glGetLightfv(GL_LIGHT0 + l, GL_POSITION, p);
    float dx = p[0] - v[12], dy = p[1] - v[13], dz = p[2] - v[14];
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(len > 0.0f)) len = 1.0f;
    out[l][0] = dx / len;
    out[l][1] = dy / len;
    out[l][2] = dz / len;
  }
}

// Binds the sprite texture, shaded again when the lights turned (by more than a degree) against the view.
void npSpriteTexture(NPdata* data) {
  NPdetailState& d = data->win.detail;
  float light[2][3];
  npSpriteLights(light, data);
  bool fresh = d.sprite_texture == 0;
  if (fresh) glGenTextures(1, &d.sprite_texture);
  glBindTexture(GL_TEXTURE_2D, d.sprite_texture);
  float turned = 0.0f;
  for (int l = 0; l < 2; l++)
    for (int c = 0; c < 3; c++) turned = std::max(turned, std::fabs(light[l][c] - d.sprite_light[l][c]));
  if (!fresh && turned < 0.017f) return;
  unsigned char texels[2 * kNPspriteTexels * kNPspriteTexels];
  npSpriteShade(texels, light);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, kNPspriteTexels, kNPspriteTexels, 0, GL_LUMINANCE_ALPHA,
               GL_UNSIGNED_BYTE, texels);
  memcpy(d.sprite_light, light, sizeof light);
}

// State of the sphere sprites: textured points, colour times twice the shading, the disc by alpha.
void npSpriteBegin(NPdata* data) {
  npSpriteTexture(data);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_POINT_SPRITE);
  glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
}

void npSpriteEnd() {
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

void npDetailAddPoint(const NPnode* n, const NPmat4& model, NPdata* data) {
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  float cz, r, outline;
  if (!npDetailNodeBounds(n, w, &cz, &r, &outline)) return;
  const float* m = model.m;
  NPdetailPoint p{m[8] * cz + m[12], m[9] * cz + m[13], m[10] * cz + m[14],
                  {n->color.r, n->color.g, n->color.b, n->color.a}};
  // Size from the glyph's width on the screen, in whole pixels.
  const float* v = w.view.m;
  float depth = -(v[2] * p.x + v[6] * p.y + v[10] * p.z + v[14]);
  float s2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
  float across = depth > 0.0f ? 2.0f * r * std::sqrt(s2) * d.pixel_scale / depth : 1.0f;
  int size = across < 1.5f ? 0 : std::min(kNPpointSizes - 1, static_cast<int>(across + 0.5f) - 1);
  // Spheres of three pixels and more are shaded sprites; plain points stay square.
  int kind = size >= 2 && npDetailSpriteShape(n) ? 1 : 0;
  if (n->color.a < 255) {
    // Translucent: drawn now, in its place in the drawing order, as blending wants.
    glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glPointSize(static_cast<float>(size + 1));
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(w.view.m);
    glBegin(GL_POINTS);
    glColor4ubv(p.rgba);
    glVertex3f(p.x, p.y, p.z);
    glEnd();
    glPopAttrib();
    return;
  }
  NPdetailPoint*& batch = d.points[kind][size];
  int& count = d.point_count[kind][size];
  int& capacity = d.point_capacity[kind][size];
  if (count >= capacity) {
    int want = capacity ? 2 * capacity : 4096;
    auto* grown = static_cast<NPdetailPoint*>(realloc(batch, sizeof(NPdetailPoint) * static_cast<size_t>(want)));
    if (!grown) {
      if (!d.point_error_posted) npPostErr(4281, "point batch");
      d.point_error_posted = true;
      return;
    }
    batch = grown;
    capacity = want;
  }
  batch[count++] = p;
}

void npDetailFrameEnd(NPdata* data) {
  data = npData(data);
  NPwindowData& w = data->win;
  NPdetailState& d = w.detail;
  for (NPdetailMesh& m : d.sphere) npDetailMeshFlush(&m, data);
  d.active = false;
  bool any = false;
  for (const auto& kind : d.point_count)
    for (int c : kind) any = any || c > 0;
  if (!any) return;
  glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // The batches hold opaque glyphs only (translucent ones were drawn in their place): blending would
  // give the same colours at the cost of reading every pixel back.
  glDisable(GL_BLEND);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(w.view.m);
  if (d.point_buffer == 0) glGenBuffers(1, &d.point_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, d.point_buffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  for (int kind = 0; kind < kNPpointKinds; kind++) {
    bool begun = false;
    for (int size = 0; size < kNPpointSizes; size++) {
      int count = d.point_count[kind][size];
      if (count == 0) continue;
      if (kind == 1 && !begun) npSpriteBegin(data);
      begun = true;
      // One upload and one draw call per batch; the buffer is given new storage each time, so GL
      // never waits for the previous batch's draw.
      glBufferData(GL_ARRAY_BUFFER, sizeof(NPdetailPoint) * static_cast<size_t>(count), d.points[kind][size],
                   GL_STREAM_DRAW);
      glPointSize(static_cast<float>(size + 1));
      glVertexPointer(3, GL_FLOAT, sizeof(NPdetailPoint), reinterpret_cast<const void*>(offsetof(NPdetailPoint, x)));
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(NPdetailPoint),
                     reinterpret_cast<const void*>(offsetof(NPdetailPoint, rgba)));
      glDrawArrays(GL_POINTS, 0, count);
      d.point_count[kind][size] = 0;
    }
    if (kind == 1 && begun) npSpriteEnd();
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glPopAttrib();
}

void npDetailFree(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPdetailState& d = data->win.detail;
  for (NPdetailMesh& m : d.sphere) {
    if (m.vertex || m.batch) npDetailMeshFree(&m);
    m = NPdetailMesh{};
  }
  for (int kind = 0; kind < kNPpointKinds; kind++) {
    for (int size = 0; size < kNPpointSizes; size++) {
      free(d.points[kind][size]);
      d.points[kind][size] = nullptr;
      d.point_count[kind][size] = d.point_capacity[kind][size] = 0;
    }
  }
  free(d.root_places);
  d.root_places = nullptr;
  d.root_place_capacity = 0;
  free(d.near_roots);
  free(d.share_order);
  free(d.reduced_list);
  d.near_roots = d.share_order = d.reduced_list = nullptr;
  d.near_count = d.near_capacity = d.share_roots = d.reduced_count = d.reduced_capacity = 0;
  // GL names die with the context; they are made again on the next context's first points.
  d.point_buffer = 0;
  d.sprite_texture = 0;
}

void npDetailPickPixel(bool on, int x, int y, NPdata* data) {
  NPdetailState& d = npData(data)->win.detail;
  d.pick_pixel = on;
  d.pick_x = x;
  d.pick_y = y;
}
