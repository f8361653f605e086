// Built-in geometry lists, node geometry draw and grid draw.
// Contents: list compilation (shape table order); pick substitution; torus with ratio; node geometry
// draw; grid draw; line width record.
#include "render/npgeometry.h"
#include <cstdint>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include "core/npdata.h"
#include "media/nptexture.h"
#include "node/npnode.h"
#include "node/nppalette.h"
#include "node/nptopo.h"

// Compiles the built-in shapes into GL display lists once, then draws node glyphs and grids by
// calling those lists. npGeometryListsBuild must run with the GL context current before a shape
// can appear; it fills the list bases and the count in the window record, which the call functions
// check before drawing. A glyph goes from npDrawNodeGeometryLevel through pick substitution and
// level choice to one list call, while grids and tori of unusual thickness are drawn directly. The
// window record also remembers the line width last set, so width changes have to go through
// npDrawLineWidth.
static void npCompileCube() {
  // Half the edge length: corners at ±0.707107 give an edge of 1.414214, the size of
  // glutWireCube(1.4142), so the wire and solid cubes coincide.
  const float s = 0.707107f;
  // Face normal, then the four corners (counter-clockwise seen from outside).
  static const float kFaces[6][5][3] = {
      {{0, 0, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
      {{0, 0, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
      {{0, 1, 0}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
      {{0, -1, 0}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {{1, 0, 0}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
      {{-1, 0, 0}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
  };
  static const float kTex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  glBegin(GL_QUADS);
  for (const auto& f : kFaces) {
    glNormal3fv(f[0]);
    for (int v = 0; v < 4; v++) {
      glTexCoord2fv(kTex[v]);
      glVertex3f(f[v + 1][0] * s, f[v + 1][1] * s, f[v + 1][2] * s);
    }
  }
  glEnd();
}

// The solid plane is two quads in the same place with opposite winding and normals. With face
// culling on, just the one facing the viewer is drawn, so the plane is lit correctly from above
// and below. The wire plane has neither normals nor texture coordinates.
static void npCompilePlane(bool solid) {
  if (!solid) {
    glBegin(GL_LINE_LOOP);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    return;
  }
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  glTexCoord2f(0, 0); glVertex3f(-1, -1, 0);
  glTexCoord2f(1, 0); glVertex3f(1, -1, 0);
  glTexCoord2f(1, 1); glVertex3f(1, 1, 0);
  glTexCoord2f(0, 1); glVertex3f(-1, 1, 0);
  // The back face walks the same corners in reverse and keeps each corner's texture coordinate, so
  // the image seen from below is mirrored.
  glNormal3f(0, 0, -1);
  glTexCoord2f(0, 1); glVertex3f(-1, 1, 0);
  glTexCoord2f(1, 1); glVertex3f(1, 1, 0);
  glTexCoord2f(1, 0); glVertex3f(1, -1, 0);
  glTexCoord2f(0, 0); glVertex3f(-1, -1, 0);
  glEnd();
}

// Draws built-in geometry g with GLUT and GLU shapes at a level of detail; used only while
// compiling the lists.
static void npGeometryPrimitive(int g, GLUquadric* q, int level) {
  const NPsegments& n = kNPsegments[level];
  switch (g) {
    case kNPgeoWireCube: glutWireCube(1.4142); break;
    case kNPgeoCube: npCompileCube(); break;
    case kNPgeoWireSphere:
    case kNPgeoSphere:
      gluQuadricDrawStyle(q, g == kNPgeoSphere ? GLU_FILL : GLU_LINE);
      gluQuadricTexture(q, GL_TRUE);
      gluQuadricNormals(q, g == kNPgeoSphere ? GLU_SMOOTH : GLU_FLAT);
      // Matrix calls compiled into a list run again at each glCallList, on the caller's matrix.
      // The turn is therefore undone after the sphere; otherwise it would carry over into what the
      // caller draws next.
      glRotatef(180.0f, 0, 0, 1);
      gluSphere(q, 1.0, n.sphere_slices, n.sphere_stacks);
      glRotatef(-180.0f, 0, 0, 1);
      break;
    case kNPgeoWireCone: glutWireCone(1.0, 2.0, n.sphere_slices, 1); break;
    case kNPgeoCone: glutSolidCone(1.0, 2.0, n.sphere_slices, 1); break;
    case kNPgeoWireTorus: glutWireTorus(0.15, 1.5, n.torus_sides, n.torus_rings); break;
    case kNPgeoTorus: glutSolidTorus(0.15, 1.5, n.torus_sides, n.torus_rings); break;
    case kNPgeoWireDodeca:
    case kNPgeoDodeca:
      glScalef(0.6f, 0.6f, 0.6f);
      if (g == kNPgeoDodeca) glutSolidDodecahedron(); else glutWireDodecahedron();
      // Undoes the 0.6 scale, since 0.6 * 1.666667 is 1 to within float precision. Change both
      // factors together.
      glScalef(1.666667f, 1.666667f, 1.666667f);
      break;
    case kNPgeoWireOcta: glutWireOctahedron(); break;
    case kNPgeoOcta: glutSolidOctahedron(); break;
    case kNPgeoWireTetra: glutWireTetrahedron(); break;
    case kNPgeoTetra: glutSolidTetrahedron(); break;
    case kNPgeoWireIcosa: glutWireIcosahedron(); break;
    case kNPgeoIcosa: glutSolidIcosahedron(); break;
    case kNPgeoPin:
    case kNPgeoWirePin:
      // A cone from the head at z = 5 down to its point at the origin, with a ball on the head.
      glPushMatrix();
      glTranslatef(0, 0, 5);
      // GLUT builds the cone with its base at z = 0 and its tip at z = 5. The half turn after the
      // translation puts the base at z = 5 and the tip at the origin. Turning back leaves the ball
      // centred at z = 5.
      glRotatef(180.0f, 0, 1, 0);
      if (g == kNPgeoPin) glutSolidCone(0.5, 5.0, n.pin_slices, 1); else glutWireCone(0.5, 5.0, n.pin_slices, 1);
      glRotatef(-180.0f, 0, 1, 0);
      if (g == kNPgeoPin) glutSolidSphere(0.5, n.pin_slices, n.pin_stacks);
      else glutWireSphere(0.5, n.pin_slices, n.pin_stacks);
      glPopMatrix();
      break;
    case kNPgeoWireCylinder:
    case kNPgeoCylinder: {
      bool solid = g == kNPgeoCylinder;
      gluQuadricDrawStyle(q, solid ? GLU_FILL : GLU_LINE);
      gluQuadricTexture(q, GL_TRUE);
      gluQuadricNormals(q, GLU_SMOOTH);
      glPushMatrix();
      glRotatef(180.0f, 0, 0, 1);
      gluCylinder(q, 1.0, 1.0, 2.0, n.sphere_slices, 1);
      if (solid) {
        // The bottom cap is turned over so that it faces down, away from the wall. The second half
        // turn makes z point up again, so the translation by 2 lands the other cap on the top rim,
        // facing up.
        glRotatef(180.0f, 1, 0, 0);
        gluDisk(q, 0.0, 1.0, n.sphere_slices, 1);
        glRotatef(180.0f, 0, 1, 0);
        glTranslatef(0, 0, 2.0f);
        gluDisk(q, 0.0, 1.0, n.sphere_slices, 1);
      }
      glPopMatrix();
      break;
    }
    case kNPgeoWirePlane: npCompilePlane(false); break;
    case kNPgeoPlane: npCompilePlane(true); break;
    default: break;
  }
}

// Both the list builder and npGeometryCallLevel ask this function. They have to agree, because the
// reduced lists of a shape that answers false are compiled empty.
bool npGeometryHasLevels(int g) {
  // Solid shapes only: fewer lines would show through a wire shape at any size.
  switch (g) {
    case kNPgeoSphere: case kNPgeoCone: case kNPgeoTorus: case kNPgeoPin: case kNPgeoCylinder:
      return true;
    default:
      return false;
  }
}

int npGeometryListsBuild(NPdata* data) {
  data = npData(data);
  NPwindowData& w = data->win;
  // A rebuild deletes the whole main block, including the ids above the built-in shapes. The count
  // then covers the built-in shapes alone, so npGeometryCall ignores higher ids until the count is
  // raised again.
  if (w.geometry_base && glIsList(w.geometry_base)) glDeleteLists(w.geometry_base, kNPgeometryListBlock);
  if (w.geometry_lod_base && glIsList(w.geometry_lod_base))
    glDeleteLists(w.geometry_lod_base, (kNPdetailLevels - 1) * kNPgeometryBuiltIn);
  w.geometry_base = 0;
  w.geometry_lod_base = 0;
  w.geometry_count = 0;
  GLuint base = glGenLists(kNPgeometryListBlock);
  // Base and count are already 0 here, so after a failure npGeometryCall draws nothing, and
  // npFrameDrawScene tries the build again on the next frame.
  if (base == 0) return npPostErr(4488, "glGenLists() failed");
  GLUquadric* q = gluNewQuadric();
  for (int g = 0; g < kNPgeometryBuiltIn; g++) {
    glNewList(base + g, GL_COMPILE);
    if (q) npGeometryPrimitive(g, q, 0);
    glEndList();
  }
  // The reduced levels of the curved shapes, in a block of their own (the main block's ids above the
  // built-in shapes belong to models).
  GLuint lod = glGenLists((kNPdetailLevels - 1) * kNPgeometryBuiltIn);
  // Failing to get this block is not an error: the base stays 0 and npGeometryCallLevel falls back
  // to full detail.
  if (lod != 0) {
    for (int level = 1; level < kNPdetailLevels; level++)
      for (int g = 0; g < kNPgeometryBuiltIn; g++) {
        // Level 0 lives in the main block, so level 1 starts at offset 0 here and level 2 at
        // kNPgeometryBuiltIn. Shapes without levels still take a slot, which keeps this sum valid
        // for each g.
        glNewList(lod + (level - 1) * kNPgeometryBuiltIn + g, GL_COMPILE);
        if (q && npGeometryHasLevels(g)) npGeometryPrimitive(g, q, level);
        glEndList();
      }
  }
  if (q) gluDeleteQuadric(q);
  w.geometry_base = base;
  w.geometry_lod_base = lod;
  w.geometry_count = kNPgeometryBuiltIn;
  return 0;
}

// An unusable level, a missing reduced block or a shape without levels all draw the full-detail
// list, so callers may pass a level without checking the shape first.
void npGeometryCallLevel(int g, int level, NPdata* data) {
  const NPwindowData& w = data->win;
  if (level <= 0 || level >= kNPdetailLevels || !w.geometry_lod_base || !npGeometryHasLevels(g)) {
    npGeometryCall(g, data);
    return;
  }
  glCallList(w.geometry_lod_base + (level - 1) * kNPgeometryBuiltIn + g);
}

// In the pick pass a wire shape is replaced by its solid partner, so that a click between the
// lines still hits the node. The rule relies on the order of the shape ids: an even id is wire and
// the next one its solid form. The pins run the other way round and are handled first. Model ids
// pass through unchanged.
int npGeometryPickId(int g, bool pick) {
  if (!pick || g < 0 || g >= kNPgeometryBuiltIn) return g;
  if (g == kNPgeoWirePin) return kNPgeoPin;
  if (g == kNPgeoPin) return g;
  return (g % 2 == 0) ? g + 1 : g;
}

void npGeometryCall(int g, NPdata* data) {
  const NPwindowData& w = data->win;
  if (g < 0 || g >= w.geometry_count || !w.geometry_base) return;
  glCallList(w.geometry_base + g);
}

void npDrawTorusRatio(bool solid, float ratio, NPdata* data) { npDrawTorusRatioLevel(solid, ratio, 0, data); }

void npDrawTorusRatioLevel(bool solid, float ratio, int level, NPdata* data) {
  if (level < 0 || level >= kNPdetailLevels) level = 0;
  // The compiled torus has a tube radius of 0.15, which is 0.1 * 1.5, so ratio 0.1 can use the
  // list; ratio 0 means the same default. Another ratio, say 0.2 with a tube radius of 0.3, is
  // tessellated anew at each call.
  if (ratio == 0.0f || ratio == 0.1f) {
    npGeometryCallLevel(solid ? kNPgeoTorus : kNPgeoWireTorus, level, data);
    return;
  }
  const NPsegments& n = kNPsegments[level];
  if (solid) glutSolidTorus(ratio * 1.5, 1.5, n.torus_sides, n.torus_rings);
  else glutWireTorus(ratio * 1.5, 1.5, n.torus_sides, n.torus_rings);
}

void npDrawLineWidth(float width, NPdata* data) {
  // GL refuses widths of 0 and below (GL_INVALID_VALUE); such a width draws as the thinnest line.
  if (!(width >= 1.0f)) width = 1.0f;
  float& cur = data->win.line_width_set;
  if (cur == width) return;
  glLineWidth(width);
  cur = width;
}

// Sets GL and the record together without comparing them, for when GL's width may no longer match
// the record and npDrawLineWidth would wrongly skip the call.
void npDrawLineWidthReset(NPdata* data) {
  glLineWidth(1.0f);
  data->win.line_width_set = 1.0f;
}

// Texture set-up for a glyph: the shape's own coordinates for the cube, sphere, cylinder, plane and
// models; object-linear repeating coordinates for every other shape.
static void npBindGlyphTexture(const NPnode* n) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)n->np_texture_id);
  int g = n->np_geometry_id;
  if (g == kNPgeoCube || g == kNPgeoSphere || g == kNPgeoCylinder || g == kNPgeoPlane || g >= kNPgeometryBuiltIn) {
    // Coordinate generation stays enabled from one glyph to the next, so it has to be switched off
    // here or it would override the shape's own coordinates.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    return;
  }
  static const GLfloat kPlaneS[4] = {1, 0, 0, 0};
  static const GLfloat kPlaneT[4] = {0, 1, 0, 0};
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  // The planes make s the object-space x and t the object-space y, so x = 1.25 wraps to 0.25 under
  // GL_REPEAT.
  glTexGenfv(GL_S, GL_OBJECT_PLANE, kPlaneS);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, kPlaneT);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  // Wrap modes belong to the texture object, and npDrawGrid sets GL_CLAMP on the texture it uses,
  // so repeat is set at each bind.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void npDrawNodeGeometry(NPnode* n, NPdata* data) { npDrawNodeGeometryLevel(n, 0, data); }

// Sets no colour for a glyph: the caller does that beforehand, with the pick colour in the pick
// pass. Matrix and line width are put back before returning.
void npDrawNodeGeometryLevel(NPnode* n, int level, NPdata* data) {
  data = npData(data);
  if (n->type == kNPnodeGrid) {
    npDrawGrid(n, data);
    return;
  }
  bool pick = data->win.pick_pass != 0;
  int g = n->np_geometry_id;
  // Cones and cylinders are compiled from z = 0 to 2; moving them down by 1 centres them on the
  // node. A pin is moved too unless its topology is the pin's own, where the point has to stay at
  // the node's origin.
  bool offset = g == kNPgeoWireCone || g == kNPgeoCone || g == kNPgeoWireCylinder || g == kNPgeoCylinder ||
                ((g == kNPgeoPin || g == kNPgeoWirePin) && n->np_topo_id != kNPtopoPin);
  bool textured = !pick && npTextureLoaded(n->np_texture_id, data);
  bool push = offset || textured;
  if (push) glPushMatrix();
  npDrawLineWidth(n->line_width, data);
  if (textured) npBindGlyphTexture(n);
  if (g == kNPgeoTorus) {
    npDrawTorusRatioLevel(true, n->ratio, level, data);
  } else {
    if (offset) glTranslatef(0.0f, 0.0f, -1.0f);
    npGeometryCallLevel(npGeometryPickId(g, pick), level, data);
  }
  if (textured) glDisable(GL_TEXTURE_2D);
  npDrawLineWidth(1.0f, data);
  if (push) glPopMatrix();
}

// Segments times spacing: 36 segments of 10 give a width of 360. The layers along z are not part
// of this size.
void npGridSize(const NPnode* grid, float* width, float* height) {
  NPintXYZ seg = npGridSegments(grid);
  *width = seg.x * grid->aux_a.x;
  *height = seg.y * grid->aux_a.y;
}

// Outline and the two centre lines of one grid layer.
static void npGridOutline(float w, float h, float z) {
  glBegin(GL_LINE_LOOP);
  glVertex3f(0, 0, z);
  glVertex3f(w, 0, z);
  glVertex3f(w, h, z);
  glVertex3f(0, h, z);
  glEnd();
  glBegin(GL_LINES);
  glVertex3f(w * 0.5f, 0, z);
  glVertex3f(w * 0.5f, h, z);
  glVertex3f(0, h * 0.5f, z);
  glVertex3f(w, h * 0.5f, z);
  glEnd();
}

void npDrawGrid(NPnode* grid, NPdata* data) {
  data = npData(data);
  bool pick = data->win.pick_pass != 0;
  // Outside this pick mode grids leave no colour in the pick image, so they cannot cover the nodes
  // behind them.
  if (pick && data->mouse.pick_mode != 2) return;
  bool main_grid = grid == data->node.grid;
  if (pick) glColor4ub(grid->pick_color[0], grid->pick_color[1], grid->pick_color[2], 255);
  else glColor4ub(grid->color.r, grid->color.g, grid->color.b, grid->color.a);
  if (main_grid && !pick) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);

  float w, h;
  npGridSize(grid, &w, &h);
  glPushMatrix();
  // Everything below is drawn from corner (0, 0) to (w, h); this shift puts the grid's centre on
  // the node.
  glTranslatef(-w * 0.5f, -h * 0.5f, 0.0f);
  // Only a texture the texture loader made counts: other GL names (the fonts' glyph textures) or an
  // empty name would fill the grid area with the wrong image or the plain grid colour.
  bool textured = !pick && npTextureLoaded(grid->np_texture_id, data);
  if (textured || pick) {
    if (textured) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, (GLuint)grid->np_texture_id);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // In the pick pass the filled quad makes the whole area clickable, not just the lines. It lies
    // 0.4 below the first layer so that the lines at z = 0 do not fight with it for depth.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex3f(0, 0, -0.4f);
    glTexCoord2f(1, 0); glVertex3f(w, 0, -0.4f);
    glTexCoord2f(1, 1); glVertex3f(w, h, -0.4f);
    glTexCoord2f(0, 1); glVertex3f(0, h, -0.4f);
    glEnd();
    if (textured) glDisable(GL_TEXTURE_2D);
  }

  if (!pick && !grid->hide) {
    bool current = grid == data->node.current_node;
    bool marked = current || (data->mouse.pick_mode == 2 && grid->selected);
    uint8_t rgb[3];
    npPaletteColor(rgb, grid->np_palette_id_alt, grid->np_color_id_alt);
    NPintXYZ seg = npGridSegments(grid);
    int layers = seg.z;
    // Both ends are included: 0 segments along z still give one layer, and 2 give three. The
    // 64-bit counters keep the <= test from overflowing when a segment count is the largest int.
    for (int64_t k = 0; k <= layers; k++) {
      float z = k * grid->aux_a.z;
      // The highlight is drawn before the grid lines: under GL_LESS a later line at equal depth
      // loses, so the wider coloured one stays visible. Red for the current grid wins over yellow
      // for a selected one.
      if (marked) {
        npDrawLineWidth(grid->line_width + 2.0f, data);
        if (current) glColor4ub(255, 0, 0, 192); else glColor4ub(255, 255, 0, 192);
        npGridOutline(w, h, z);
      }
      glColor4ub(rgb[0], rgb[1], rgb[2], grid->color_alpha_alt);
      npDrawLineWidth(grid->line_width, data);
      glBegin(GL_LINES);
      for (int64_t i = 0; i <= seg.x; i++) {
        float x = i * grid->aux_a.x;
        glVertex3f(x, 0, z);
        glVertex3f(x, h, z);
      }
      for (int64_t j = 0; j <= seg.y; j++) {
        float y = j * grid->aux_a.y;
        glVertex3f(0, y, z);
        glVertex3f(w, y, z);
      }
      glEnd();
    }
  }
  glPopMatrix();

  if (main_grid && pick) {
    npDrawLineWidth(1.0f, data);
    return;
  }
  if (main_grid) glEnable(GL_CULL_FACE);
  // Lighting stays off in the pick pass, because shading would alter the colours that npPickRender
  // turns back into ids.
  if (!pick) glEnable(GL_LIGHTING);
  npDrawLineWidth(1.0f, data);
}

// Corners run counter-clockwise when x0 < x1 and y0 < y1, so the same order serves GL_QUADS for a
// filled rectangle and GL_LINE_LOOP for its outline.
void npGLRect(float x0, float y0, float x1, float y1, unsigned int mode) {
  glBegin(mode);
  glVertex3f(x0, y0, 0.0f);
  glVertex3f(x1, y0, 0.0f);
  glVertex3f(x1, y1, 0.0f);
  glVertex3f(x0, y1, 0.0f);
  glEnd();
}
