// Scene drawing.
// Contents: start-up arrays; frame matrices and projection; screen tag list; highlights; node draw
// (root and child); the explicit-stack subtree traversal; queued links; the scene.
#include "render/npdraw.h"
#include <GL/freeglut.h>
#include <cmath>
#include <cstdlib>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "render/npdetail.h"
#include "render/npgeometry.h"
#include "render/nptag.h"
#include "types/npmat.h"

// Draws the node scene for one pass, visible or pick, through OpenGL. npDrawScene reads the frame
// matrices and goes through the roots; npDrawRootGlyph places and draws a root, then npDrawSubtree
// walks its descendants, handing each child the frame of its parent. Frames are multiplied on the
// CPU and loaded as view * model, so the matrices must be read before anything is drawn or
// projected. Links met on the way are queued and drawn between roots, once both ends have been met
// and have a world position. The queues, the traversal stack and the tag list live in NPdata and
// must be allocated by npDrawInit first.
static constexpr int kNPdrawStackStart = 64;

// Ends the program when the allocation fails, so callers use the result unchecked.
static void* npDrawArray(size_t count, size_t size, int code) {
  void* p = npCalloc(count, size, code);
  if (!p) exit(1);
  return p;
}

void npDrawInit(NPdata* data) {
  data = npData(data);
  NPwindowData& w = data->win;
  w.highlight = true;
  w.subsample_level = 1;
  // Each array is made only while its pointer is null, so a repeated call keeps the arrays already
  // there.
  if (!w.link_queue_a) w.link_queue_a = static_cast<NPnode**>(npDrawArray(kNPnodeMax, sizeof(NPnode*), 4274));
  if (!w.link_queue_b) w.link_queue_b = static_cast<NPnode**>(npDrawArray(kNPnodeMax, sizeof(NPnode*), 4275));
  if (!data->tags.screen_list)
    data->tags.screen_list = static_cast<void**>(npDrawArray(kNPscreenTagMax, sizeof(void*), 4278));
  if (!w.draw_stack) {
    w.draw_stack = static_cast<NPdrawFrame*>(npDrawArray(kNPdrawStackStart, sizeof(NPdrawFrame), 4279));
    w.draw_stack_capacity = kNPdrawStackStart;
  }
  w.cam.stereo_view_scale = 1.0f;
  npMatIdentity(&w.view);
  npMatIdentity(&w.view_inverse);
  npMatIdentity(&w.projection);
}

// Pointers, the stack capacity and the tag info count are cleared after freeing, so a second call
// does no harm and npDrawInit can allocate again. Without its array, npScreenTagAdd or
// npDrawSubtree simply returns.
void npDrawFree(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPwindowData& w = data->win;
  free(w.link_queue_a);
  free(w.link_queue_b);
  free(w.draw_stack);
  free(data->tags.screen_list);
  free(data->tags.screen_info);
  data->tags.screen_info = nullptr;
  data->tags.screen_info_count = 0;
  npDetailFree(data);
  w.link_queue_a = w.link_queue_b = nullptr;
  w.draw_stack = nullptr;
  w.draw_stack_capacity = 0;
  data->tags.screen_list = nullptr;
}

// Call it while the GL model-view matrix holds only the camera: the stored view is later
// multiplied with each model matrix, so a model transform left in it would be applied to
// everything.
void npDrawReadFrameMatrices(NPdata* data) {
  NPwindowData& w = data->win;
  glGetFloatv(GL_MODELVIEW_MATRIX, w.view.m);
  glGetFloatv(GL_PROJECTION_MATRIX, w.projection.m);
  glGetIntegerv(GL_VIEWPORT, w.viewport);
  npMatInverse(&w.view_inverse, w.view);
}

bool npProjectPoint(NPfloatXYZ* out, NPfloatXYZ p, const NPmat4& model, NPdata* data) {
  NPwindowData& w = data->win;
  NPmat4 mv;
  npMatMul(&mv, w.view, model);
  if (!npMatProject(out, p, mv, w.projection, w.viewport)) return false;
  // The cast cuts towards zero: 12.9 becomes 12, and -0.7 becomes 0, which then passes the
  // left-edge test in npScreenTagAdd. The depth in z keeps its fraction.
  out->x = (float)(int)out->x;
  out->y = (float)(int)out->y;
  return true;
}

void npScreenTagAdd(NPnode* n, NPdata* data) {
  NPtagData& t = data->tags;
  if (!t.screen_list) return;
  if (n->screen.z > 1.0f) return;
  // The limits themselves pass: x equal to the window width is still accepted.
  if (n->screen.x < 0 || n->screen.x > data->win.width || n->screen.y < 0 || n->screen.y > data->win.height) return;
  npTagCandidateAdd(n, data);  // a full list keeps the nearest
}

// Loads view * model as the GL model-view matrix.
static void npLoadModel(const NPmat4& model, NPdata* data) {
  NPmat4 mv;
  npMatMul(&mv, data->win.view, model);
  // The load replaces the current matrix rather than multiplying it, so glyphs need no push and
  // pop of their own. The caller's matrix comes back through the outer pair in npDrawScene.
  glLoadMatrixf(mv.m);
}

static void npSetNodeColor(const NPnode* n, bool pick) {
  // The pick colour identifies the node, so the node's own alpha is left out and full opacity is
  // used.
  if (pick) glColor4ub(n->pick_color[0], n->pick_color[1], n->pick_color[2], 255);
  else glColor4ub(n->color.r, n->color.g, n->color.b, n->color.a);
}

// Draws node n's geometry with model matrix `geom` (world from the geometry's own frame) at the detail
// its size on the screen calls for: skipped, a point of the batch, or a display list.
static void npDrawGlyph(NPnode* n, const NPmat4& geom, NPdata* data) {
  if (n->type == kNPnodeGrid) npDetailTreeOpen(data);
  // A grid bypasses the detail choice: it is always drawn in full and never skipped or turned into
  // a point.
  int level = n->type == kNPnodeGrid ? 0 : npDetailChoose(n, geom, data);
  if (level == kNPdetailSkip) return;
  if (level == kNPdetailPoint) {
    npDetailAddPoint(n, geom, data);
    return;
  }
  if (npDetailBatch(n, geom, level, data)) return;
  // The colour is set only for a glyph drawn by itself (batches carry their glyphs' colours).
  npSetNodeColor(n, data->win.pick_pass != 0);
  npLoadModel(geom, data);
  npDrawNodeGeometryLevel(n, level, data);
}

static const float kNPgrey[4] = {0.7f, 0.7f, 0.7f, 0.5f};
static const float kNPyellow[4] = {1.0f, 1.0f, 0.0f, 0.8f};
static const float kNPred[4] = {1.0f, 0.0f, 0.0f, 1.0f};
static const float kNPcyan[4] = {0.0f, 1.0f, 1.0f, 0.6f};

// Highlight of a root: the current root gets two wire pins, a selected root one.
static void npRootHighlight(bool is_current_root, NPnode* n, NPdata* data) {
  bool rod = npTopoIsRod(n->np_topo_id);
  bool glyph_mode = data->mouse.pick_mode == 3;
  bool current = n == data->node.current_node;
  npDrawLineWidth(1.0f, data);
  glPushMatrix();
  if (is_current_root) {
    // A rod root's model matrix does not include its scale (npDrawRootGlyph scales only a copy),
    // so the pin's height takes scale.z in here.
    if (rod) glScalef(1.15f, 1.15f, 2.0f * n->scale.z);
    else {
      glTranslatef(0.0f, 0.0f, -0.1f);
      glScalef(1.15f, 1.15f, 1.15f);
    }
    const float* c = kNPgrey;
    if (glyph_mode) {
      // In this mode selection wins over being current for the first pin. The second pin shows
      // current in red, so a root that is both gets one yellow and one red pin.
      if (n->selected) c = kNPyellow;
      else if (current) c = kNPred;
    }
    glColor4fv(c);
    npGeometryCall(kNPgeoWirePin, data);
    if (glyph_mode) glColor4fv(current ? kNPred : kNPgrey);
    if (rod) {
      glTranslatef(0.0f, 0.0f, 5.0f);
      // Cancels the z scale set above, so the second pin has the same height on any rod. With
      // scale.z 1.5 the first factor is 3, the offset of 5 becomes 15, and 0.6667 / 3 = 0.2222
      // brings the height factor back to 0.6667.
      glScalef(1.0f, 1.0f, 0.6666667f / (2.0f * n->scale.z));
    } else {
      glScalef(1.0f, 1.0f, 0.6666667f);
    }
    npGeometryCall(kNPgeoWirePin, data);
  } else {
    glColor4fv(glyph_mode ? kNPyellow : kNPgrey);
    if (!rod) glTranslatef(0.0f, 0.0f, -0.1f);
    glScalef(1.05f, 1.05f, 1.05f);
    npGeometryCall(kNPgeoWirePin, data);
  }
  glPopMatrix();
}

static void npChildHighlight(NPnode* k, NPdata* data) {
  bool glyph_mode = data->mouse.pick_mode == 3;
  if (k->selected) {
    glColor4fv(glyph_mode ? kNPyellow : kNPgrey);
    glPushMatrix();
    glScalef(1.03f, 1.03f, 1.03f);
    npDrawTorusRatio(false, k->ratio, data);
    glPopMatrix();
  }
  if (k == data->node.current_node) {
    glColor4fv(!glyph_mode ? kNPgrey : (k->freeze ? kNPcyan : kNPred));
    glPushMatrix();
    // Slightly larger than the selection ring's 1.03, so that both rings show on a node that is
    // selected and current.
    glScalef(1.04f, 1.04f, 1.04f);
    npDrawTorusRatio(false, k->ratio, data);
    glPopMatrix();
  }
}

// Puts a link met under one of its ends into the queues: the second meeting completes it.
static void npQueueLink(NPnode* k, NPdata* data) {
  NPwindowData& w = data->win;
  // A skipped tree would not meet its links, and their other ends would then wait in vain for the
  // second meeting.
  npDetailTreeOpen(data);
  if (k->link_queued) {
    if (w.link_count_b >= kNPnodeMax) {
      npPostErr(6289, "kNPlinkQueMax");
      return;
    }
    // The flag stays set here; npDrawScene clears it at the end of the scene by going through
    // queue a.
    w.link_queue_b[w.link_count_b++] = k;
    return;
  }
  // With queue a full the flag is not set, which keeps the rule that every flagged link is in
  // queue a and gets cleared. Such a link is not drawn in this scene.
  if (w.link_count_a >= kNPnodeMax) {
    npPostErr(6290, "kNPlinkQueMax");
    return;
  }
  w.link_queue_a[w.link_count_a++] = k;
  k->link_queued = 1;
}

// Draws child k on parent p whose frame is `parent_model`; leaves k's frame in *model.
static void npDrawChild(NPnode* k, const NPnode* p, const NPmat4& parent_model, NPmat4* model, NPdata* data) {
  bool pick = data->win.pick_pass != 0;
  int c = k->np_topo_id;
  *model = parent_model;
  npPlaceChild(model, k, p);
  // Set for hidden children too, as their own children are still walked and drawn.
  k->world = npMatPoint(*model, npAnchorPoint(c));
  if (!k->hide) {
    npDrawLineWidth(k->line_width, data);
    bool rod = npTopoIsRod(c);
    bool pin_off = c == kNPtopoPin && k->np_geometry_id != kNPgeoPin && k->np_geometry_id != kNPgeoWirePin;
    // The stretch and lift below go into a copy. *model must stay without them, because the
    // children, the tag and the highlight are placed from it.
    NPmat4 geom = *model;
    if (rod) {
      // The shift of 1 after the scale is in scaled units. With scale.z 2 the z factor is 10, so a
      // geometry reaching from -1 to 1 ends up from 0 to 20, standing on the frame's origin.
      npMatScale(&geom, 2.0f * k->ratio, 2.0f * k->ratio, 5.0f * k->scale.z);
      npMatTranslate(&geom, 0.0f, 0.0f, 1.0f);
    } else if (pin_off) {
      npMatTranslate(&geom, 0.0f, 0.0f, 5.0f);
    }
    npDrawGlyph(k, geom, data);
    npDrawLineWidth(1.0f, data);
    npProjectPoint(&k->screen, k->tag_offset, *model, data);
    if (k->tag_mode) npScreenTagAdd(k, data);
  }
  if (!pick && data->win.highlight && k->type == kNPnodeGlyph && (k->selected || k == data->node.current_node)) {
    // npDrawGlyph may have skipped or batched the glyph, or loaded the stretched copy, so the
    // child's own frame is loaded here. This is outside the hide test: a hidden child that is
    // selected still shows its ring.
    npLoadModel(*model, data);
    npChildHighlight(k, data);
  }
}

// Walks the subtree below `top` (already drawn, frame `top_model`) with an explicit stack.
static void npDrawSubtree(NPnode* top, const NPmat4& top_model, int stride, NPdata* data) {
  if (top->child_count <= 0 || !top->child) return;
  NPwindowData& w = data->win;
  if (!w.draw_stack) return;
  int depth = 0;
  w.draw_stack[0] = {top, 0, stride, top->np_topo_id, top_model};
  depth = 1;
  while (depth > 0) {
    // Fetched anew on each turn, since growing the stack below may move it and leave the old
    // pointer dangling.
    NPdrawFrame* f = &w.draw_stack[depth - 1];
    NPnode* parent = f->node;
    if (f->next_child >= parent->child_count) {
      depth--;
      continue;
    }
    NPnode* k = parent->child[f->next_child];
    // Advanced before going down, so the walk resumes at the next sibling when the child's frame
    // is popped. A stride of 4 visits children 0, 4, 8 and so on.
    f->next_child += f->stride;
    if (!k) continue;
    if (k->type == kNPnodeLink) {
      npQueueLink(k, data);
      continue;
    }
    NPmat4 model;
    npDrawChild(k, parent, f->model, &model, data);
    if (k->child_count <= 0 || !k->child) continue;
    if (depth >= w.draw_stack_capacity) {
      int want = w.draw_stack_capacity * 2;
      // The result goes to a separate pointer because a failed realloc leaves the old block valid,
      // and the walk goes on in it. Capacity doubles from 64 up to kNPdrawDepthMax.
      void* grown = want <= kNPdrawDepthMax ? realloc(w.draw_stack, (size_t)want * sizeof(NPdrawFrame)) : nullptr;
      if (!grown) {
        if (!w.depth_error_posted) npPostErrValue(4280, "branch too deep to draw", kNPdrawDepthMax);
        w.depth_error_posted = true;
        continue;  // this branch's deeper levels are skipped; the rest of the scene is drawn
      }
      w.draw_stack = static_cast<NPdrawFrame*>(grown);
      w.draw_stack_capacity = want;
    }
    int child_stride = npChildStride(k->branch_level, w.subsample, w.subsample_level);
    w.draw_stack[depth++] = {k, 0, child_stride, k->np_topo_id, model};
  }
}

void npDrawRootGlyph(bool is_current_root, NPnode* n, NPdata* data) {
  data = npData(data);
  if (!n) return;
  NPwindowData& w = data->win;
  bool pick = w.pick_pass != 0;
  // Without a grid node the root serves as its own grid for placing.
  const NPnode* g = data->node.grid ? data->node.grid : n;
  int stride = npChildStride(n->branch_level, w.subsample, w.subsample_level);
  NPmat4 model;
  npMatIdentity(&model);
  npPlaceRoot(&model, n, g);
  NPfloatXYZ placed = {g->scale.x * n->translate.x, g->scale.y * n->translate.y, g->scale.z * n->translate.z};
  npDrawLineWidth(n->line_width, data);
  bool rod = npTopoIsRod(n->np_topo_id);
  if (rod) {
    if (!n->hide) {
      // A rod's stretch stays in a copy, so its children and highlight do not inherit it. For
      // other roots the scale below goes into model itself and reaches the whole tree.
      NPmat4 m = model;
      npMatScale(&m, 2.0f * n->ratio, 2.0f * n->ratio, 5.0f * n->scale.z);
      npMatTranslate(&m, 0.0f, 0.0f, 1.0f);
      npDrawGlyph(n, m, data);
    }
  } else {
    npMatScale(&model, n->scale.x, n->scale.y, n->scale.z);
    if (!n->hide) npDrawGlyph(n, model, data);
  }
  if (!n->hide && (n->tag_mode || data->mouse.tool == 1)) {
    npProjectPoint(&n->screen, {0.0f, 0.0f, 0.0f}, model, data);
    if (n->tag_mode) npScreenTagAdd(n, data);
  }
  // Pins and rods take their anchor point, other roots their translation times the grid's scale: 3
  // on an axis scaled by 2 gives 6. Link ends are drawn from this position.
  if (n->np_topo_id == kNPtopoPin || rod) n->world = npMatPoint(model, npAnchorPoint(n->np_topo_id));
  else n->world = placed;
  if (!pick && w.highlight && (n->selected || is_current_root)) {
    npLoadModel(model, data);
    npRootHighlight(is_current_root, n, data);
  }
  if (n->child_count <= 0) return;
  // By now the root itself is drawn and its world position set, so a skip leaves out only the
  // descendants.
  if (n != data->node.grid && npDetailSkipTree(n, model, is_current_root, data)) return;
  // Begin and end must enclose the walk: the glyphs drawn between them make up the tree's bounds,
  // and a link or grid met there marks it as not skippable.
  npDetailTreeBegin(model, data);
  npDrawSubtree(n, model, stride, data);
  npDetailTreeEnd(n, data);
}

void npDrawQueuedLinks(NPdata* data) {
  data = npData(data);
  NPwindowData& w = data->win;
  bool pick = w.pick_pass != 0;
  for (int i = 0; i < w.link_count_b; i++) {
    NPnode* l = w.link_queue_b[i];
    NPnode* a = l ? l->parent : nullptr;
    NPnode* b = l ? l->link_b : nullptr;
    if (!a || !b || l->hide || a->hide || b->hide) continue;
    NPfloatXYZ d = {a->world.x - b->world.x, a->world.y - b->world.y, a->world.z - b->world.z};
    float n = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // When both ends coincide a zero direction avoids dividing by zero; the angles below stay
    // finite and the geometry is flattened to zero length.
    NPfloatXYZ u = n > 0.0f ? NPfloatXYZ{d.x / n, d.y / n, d.z / n} : NPfloatXYZ{0.0f, 0.0f, 0.0f};
    l->world = {a->world.x - d.x * 0.5f, a->world.y - d.y * 0.5f, a->world.z - d.z * 0.5f};
    npSetNodeColor(l, pick);
    NPmat4 model;
    npMatIdentity(&model);
    npMatTranslate(&model, a->world.x, a->world.y, a->world.z);
    npLoadModel(model, data);
    npDrawLineWidth(l->line_width, data);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    // The origin is end a here, and d points from b to a, so -d is end b.
    glVertex3f(-d.x, -d.y, -d.z);
    glEnd();
    // Rounding can push the value just past 1, where asinf would return NaN.
    float uz = u.z < -1.0f ? -1.0f : (u.z > 1.0f ? 1.0f : u.z);
    // The two rotations turn the z axis from a towards b. With a at (4, 0, 0) and b at the origin,
    // the angles are -90 about z and 90 about x, which take z to (-1, 0, 0). Half the length, 2,
    // is the z scale, so the shift of 1 puts the centre at (2, 0, 0), the midpoint.
    npMatRotate(&model, atan2f(u.y, u.x) * 57.29578f - 90.0f, 0, 0, 1);
    npMatRotate(&model, asinf(uz) * 57.29578f + 90.0f, 1, 0, 0);
    npMatScale(&model, l->ratio, l->ratio, n * 0.5f);
    npMatTranslate(&model, 0.0f, 0.0f, 1.0f);
    npProjectPoint(&l->screen, l->tag_offset, model, data);
    npLoadModel(model, data);
    npDrawNodeGeometry(l, data);
    if (l->tag_mode) npScreenTagAdd(l, data);
    if (!pick) {
      glScalef(1.1f, 1.1f, 1.4142f);
      if (l->selected) {
        glColor4ub(255, 255, 0, 204);
        npGeometryCall(kNPgeoWireCube, data);
      }
      if (l == data->node.current_node) {
        // Turned about the link's axis so that the red cube does not coincide with the yellow one
        // when the link is both selected and current.
        glRotatef(22.0f, 0, 0, 1);
        glColor4ub(255, 0, 0, 255);
        npGeometryCall(kNPgeoWireCube, data);
      }
    }
  }
  npDrawLineWidth(1.0f, data);
  // Only the completed links are dropped. Queue a and the flags stay until the scene ends, so a
  // link's second end may turn up under a later root.
  w.link_count_b = 0;
}

void npDrawScene(NPdata* data) {
  data = npData(data);
  NPwindowData& w = data->win;
  NPnodeData& nd = data->node;
  if (!nd.root) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Must come before npDetailFrameBegin, which takes its clip planes and pixel scale from these
  // matrices.
  npDrawReadFrameMatrices(data);
  npDetailFrameBegin(data);
  npDrawLineWidthReset(data);
  int stride = npRootStride(w.subsample, w.subsample_level);
  if (nd.root_count > 3 && nd.root[3]) npDrawRootGlyph(false, nd.root[3], data);
  int reduced = 0;
  // The reduced list is asked for only at stride 1; a subsampled scene goes through the plain loop
  // below.
  const int* roots = stride == 1 ? npDetailReducedRoots(nd.root_count, &reduced, data) : nullptr;
  if (roots) {
    // A reduced scene: the root that holds the current node, then the share and the large ones.
    int cur = nd.root_index;
    if (cur >= kNPfixedRoots && cur < nd.root_count && nd.root[cur]) npDrawRootGlyph(true, nd.root[cur], data);
    if (w.link_count_b > 0) npDrawQueuedLinks(data);
    for (int k = 0; k < reduced; k++) {
      int i = roots[k];
      // The current root was drawn before this loop, so it is passed over here to avoid drawing it
      // twice.
      if (i != cur && i < nd.root_count && nd.root[i]) npDrawRootGlyph(false, nd.root[i], data);
      if (w.link_count_b > 0) npDrawQueuedLinks(data);
    }
  }
  for (int i = kNPfixedRoots; !roots && i < nd.root_count; i += stride) {
    // The current root is tested first, so a reduced scene does not leave it out for its share or
    // size.
    if (nd.root[i] && (i == nd.root_index || npDetailReducedRoot(i, nd.root[i], data))) {
      npDrawRootGlyph(i == nd.root_index, nd.root[i], data);
      npDetailRootDrawn(i, nd.root[i], data);
    }
    // Drawing after each root keeps queue b short, so its limit applies to the links one root
    // completes rather than to the whole scene.
    if (w.link_count_b > 0) npDrawQueuedLinks(data);
  }
  npDrawLineWidth(1.0f, data);
  // Needs link_count_a, so it runs before the reset. A flag left set would make the next scene
  // take the link's first meeting for its second and draw it before its other end is placed.
  for (int i = 0; i < w.link_count_a; i++) w.link_queue_a[i]->link_queued = 0;
  w.link_count_a = 0;
  w.link_count_b = 0;
  // Comes before the pop because the point batches and sprites gathered during the scene are drawn
  // here.
  npDetailFrameEnd(data);
  glPopMatrix();
}
