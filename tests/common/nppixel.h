// Pixel probes and a cube glyph for the drawing tests: the back buffer read one pixel at a time, the
// brightest pixel of a small block (thin lines may fall a pixel aside), a readable failure line, and a
// solid cube glyph on the main grid. Header-only; needs a current GL context.
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdio>
#include <string>
#include "core/npdata.h"
#include "node/npnode.h"

struct NPpx {
  int r, g, b;
};

inline NPpx npTestReadPixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// The brightest pixel of the (2 r + 1) square around (x, y).
inline NPpx npTestBrightest(int x, int y, int r = 2) {
  NPpx best{0, 0, 0};
  for (int dy = -r; dy <= r; dy++)
    for (int dx = -r; dx <= r; dx++) {
      NPpx p = npTestReadPixel(x + dx, y + dy);
      if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
    }
  return best;
}

// Window position of a world point through the model-view and projection GL holds.
inline void npTestProject(NPfloatXYZ w, int* x, int* y) {
  GLdouble mv[16], pr[16], wx, wy, wz;
  GLint vp[4];
  glMatrixMode(GL_MODELVIEW);
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  gluProject(w.x, w.y, w.z, mv, pr, vp, &wx, &wy, &wz);
  *x = (int)wx;
  *y = (int)wy;
}

inline std::string npTestPxLine(const char* what, NPpx p, int x, int y) {
  char b[160];
  snprintf(b, sizeof b, "%s at (%d, %d): rgb %d %d %d; ", what, x, y, p.r, p.g, p.b);
  return b;
}

// A solid cube glyph (topology and geometry 1) on the main grid.
inline NPnode* npTestCube(NPdata* data, NPfloatXYZ at, NPubyteRGBA color, float scale) {
  NPnode* n = npNodeNew(kNPnodeGlyph, data->node.grid, data);
  n->translate = at;
  n->np_topo_id = 1;
  n->np_geometry_id = 1;
  n->scale = {scale, scale, scale};
  n->color = color;
  return n;
}
