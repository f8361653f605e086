// Pixel-space 2D overlay.
#include "render/npoverlay.h"
#include <GL/gl.h>
#include <FTGL/ftgl.h>
#include "core/npdata.h"
#include "render/nptag.h"

// FTGL declares its C interface inside namespace FTGL when compiled as C++.
using namespace FTGL;

// Only the two matrices are saved: the enable flags and the blend function set here stay changed
// after npOverlayEnd, so a caller that needs them otherwise sets them again. Each call needs its
// npOverlayEnd, or the matrix stacks keep growing.
void npOverlayBegin(NPdata* data) {
  data = npData(data);
  // An empty window counts as 1 pixel, since glOrtho rejects equal left and right planes.
  float w = static_cast<float>(data->win.width > 0 ? data->win.width : 1);
  float h = static_cast<float>(data->win.height > 0 ? data->win.height : 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Leaves the modelview matrix mode current.
void npOverlayEnd() {
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

float npOverlayTextWidth(float px, const char* text, NPdata* data) {
  auto* font = static_cast<FTGLfont*>(npFontHandle(0, data));
  // The advance is in units of the face size, so px at half that size halves it.
  if (!font || !text) return 0.0f;
  return ftglGetFontAdvance(font, text) * px / static_cast<float>(kNPfontFaceSize);
}

void npOverlayText(float x, float y, float px, int align, const char* text, NPdata* data) {
  auto* font = static_cast<FTGLfont*>(npFontHandle(0, data));
  if (!font || !text || !text[0]) return;
  float s = px / static_cast<float>(kNPfontFaceSize);
  float width = ftglGetFontAdvance(font, text) * s;
  // With x = 200 and a width of 50, right alignment starts the text at 150 and centring at 175.
  if (align == kNPalignRight) x -= width;
  if (align == kNPalignCentre) x -= 0.5f * width;
  glPushMatrix();
  // Snaps the origin to a whole pixel: 12.6 becomes 13.
  glTranslatef(static_cast<float>(static_cast<int>(x + 0.5f)), static_cast<float>(static_cast<int>(y + 0.5f)), 0.0f);
  glScalef(s, s, 1.0f);
  ftglRenderFont(font, text, FTGL::RENDER_FRONT);
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
}

// The colour stays current, and npOverlayText, which sets none, draws in it.
void npOverlayRect(float x0, float y0, float x1, float y1, const unsigned char rgba[4]) {
  glColor4ubv(rgba);
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

void npOverlayLine(float x0, float y0, float x1, float y1, const unsigned char rgba[4]) {
  glColor4ubv(rgba);
  glBegin(GL_LINES);
  // Half a pixel moves the ends to pixel centres: 10 becomes 10.5.
  glVertex2f(x0 + 0.5f, y0 + 0.5f);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glEnd();
}
