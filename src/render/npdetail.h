// Detail by screen size: what a glyph is drawn as, from how large it is on the screen this frame.
// A glyph whose bounds lie outside the view is skipped; a glyph a few pixels across is drawn with
// fewer segments (three reduced levels, each chosen so that its outline stays within a pixel of the
// full shape's); a glyph of a pixel or two becomes a point of its colour, and a plain sphere of up to
// kNPspriteRadius a shaded sprite, drawn in batches by size at the end of the scene. The pick pass draws, at full detail, only the glyphs whose bounds cover the
// picked pixel, so it reads exactly what a full pick pass would. The full-detail setting turns all of
// it off. Main thread, GL context current, inside the scene draw.
#pragma once
#include "render/npwindowdata.h"
#include "types/npvec.h"

struct NPdata;
struct NPnode;

// Levels npDetailChoose returns besides 0 (full) .. kNPdetailLevels - 1 (fewest segments).
constexpr int kNPdetailPoint = 4;      // drawn as a point
constexpr int kNPdetailSkip = 5;       // not drawn: outside the view, or away from the picked pixel
// How far (pixels) a reduced level's outline may stray from the true curve; the largest outline
// radius (pixels) drawn at any reduced level, as a larger glyph shows its segments in its shading
// too; and the bounding radius (pixels) below which a glyph is a point.
constexpr float kNPdetailOutlineError = 0.5f;
constexpr float kNPdetailShadingRadius = 10.0f;
constexpr float kNPdetailPointRadius = 1.0f;
// Opaque, untextured solid spheres below this bounding radius (pixels) are drawn as shaded sphere
// sprites: one vertex each, from a vertex buffer, one draw call per whole-pixel diameter.
constexpr float kNPspriteRadius = 8.0f;
// A reduced scene (drawn while the view changes and the full scene would take longer than the frame
// budget, render/npkeep.h): glyphs below this radius are points, and glyphs at least this large are
// drawn whatever share of the others is left out.
constexpr float kNPreducedPointRadius = 3.0f;
constexpr float kNPreducedLargeRadius = 12.0f;
// A tree skipped whole this many frames in a row is drawn (and measured) once again.
constexpr int kNPdetailTreeSkipsMax = 64;
// Within this fraction of the size where the level changes, a glyph keeps its last frame's level.
constexpr float kNPdetailHysteresis = 0.06f;

// Bounding sphere of built-in geometry g in its own model units: centre on the z axis (after the
// geometry's own offset, for a node of topology topo) and radius; the radius of its largest curved
// outline, which sets the level. False for model geometries (never reduced or skipped).
bool npDetailBounds(int g, int topo, float ratio, float* centre_z, float* radius, float* outline);

// Largest on-screen radius (pixels) of shape g's curved outline that the level may draw: the outline's
// polygon stays within kNPdetailOutlineError of the curve, and no more than kNPdetailShadingRadius.
// 0 for level 0.
float npDetailLevelRadius(int g, int level);

// Starts a scene draw: this frame's clip planes and pixel scale from the frame matrices
// (npDrawReadFrameMatrices), empty point batches, zero counts.
void npDetailFrameBegin(NPdata* data);
// Level for node n drawn with model matrix `model` (world from the geometry's frame); remembered in
// the node (detail_last) for the next frame's choice.
int npDetailChoose(NPnode* n, const NPmat4& model, NPdata* data);
// Draws n at a reduced level through a batch of one geometry (vertex arrays transformed on the CPU,
// drawn per full buffer and at the end of the scene) when its shape has one: the untextured, opaque
// solid sphere outside the pick pass. False: the caller draws the display list.
bool npDetailBatch(const NPnode* n, const NPmat4& model, int level, NPdata* data);
// Adds n as a point at the centre of its geometry.
void npDetailAddPoint(const NPnode* n, const NPmat4& model, NPdata* data);
// Ends a scene draw: draws the point batches through the frame's view matrix and restores the state.
void npDetailFrameEnd(NPdata* data);
// Whole trees: a data root's tree (its descendants) is measured while it is drawn, as a sphere round
// the root's frame, and is skipped whole in later frames while its bounds lie outside the view (or
// away from the picked pixel), as long as the scene has not changed (node.scene_edits), the tree
// has not moved (the update's motion_stamp), it holds no link, grid or model, the root does not hold
// the current node and the Select tool is off; after kNPdetailTreeSkipsMax skipped frames it is drawn
// once again, so that a change made where nothing reported it shows within about a second.
// True when root's tree may be skipped whole in this frame; model is the frame it is drawn in.
bool npDetailSkipTree(NPnode* root, const NPmat4& model, bool is_current_root, NPdata* data);
// Starts measuring the tree drawn in frame model; every glyph drawn until npDetailTreeEnd counts.
void npDetailTreeBegin(const NPmat4& model, NPdata* data);
// Something without bounds is drawn in the tree being measured: it will not be skipped whole.
void npDetailTreeOpen(NPdata* data);
// Stores the measured bounds in root.
void npDetailTreeEnd(NPnode* root, NPdata* data);
// Frees the point batches.
void npDetailFree(NPdata* data);
// A reduced scene's stable share: true when the glyph of this id is drawn (its 24-bit id hash lies
// below d.reduced_keep), so a smaller share is always part of a larger one.
bool npDetailReducedKeeps(int id, const NPdetailState& d);
// Whether data root `index` (its place in the root list) and its tree are drawn: always, but in a
// reduced scene only the stable share (by index) and the trees that are large on the screen (by
// where the last full scene drew the root and how far its tree reached then).
bool npDetailReducedRoot(int index, NPnode* root, NPdata* data);
// Records where a full scene drew root `index` and how far its tree reaches, for the reduced scene.
void npDetailRootDrawn(int index, const NPnode* root, NPdata* data);
// A reduced scene's data roots without a pass over all of them: the stable share (root indexes by
// their hash, sorted once per root count) and the roots the last full scene drew large that are
// large now. Null (and *count 0) when there is no reduced scene or a list could not be made: the
// caller then goes through every root with npDetailReducedRoot.
const int* npDetailReducedRoots(int roots, int* count, NPdata* data);
// Pick pass: only the glyphs whose bounds cover window pixel (x, y) are drawn; clear: all at full detail.
void npDetailPickPixel(bool on, int x, int y, NPdata* data);
