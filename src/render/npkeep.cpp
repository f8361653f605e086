// The kept scene image and the frame budget. Contents: the view record; the texture (capture and
// restore); the frame's choice between the kept image, the full and the reduced scene.
#include "render/npkeep.h"
#include <GL/freeglut.h>
#include <algorithm>
#include <cstring>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npupdate.h"
#include "platform/npos.h"
#include "render/npframe.h"

namespace {

// Share of the budget a reduced frame aims at (the rest of the frame, and its changes, fit beside it).
constexpr double kNPkeepAim = 0.8;

// ---- The view record -------------------------------------------------------------------------------

void npKeepViewRead(NPkeepView* v, NPdata* data) {
  *v = NPkeepView{};
  glGetFloatv(GL_MODELVIEW_MATRIX, v->view);
  glGetFloatv(GL_PROJECTION_MATRIX, v->projection);
  glGetIntegerv(GL_VIEWPORT, v->viewport);
  const NPnode* box = data->tool.select_box;
  v->selecting = npNodeRegionSelecting(data) && box && !box->hide;
}

bool npKeepViewSame(const NPkeepView& a, const NPkeepView& b) {
  return memcmp(a.view, b.view, sizeof a.view) == 0 && memcmp(a.projection, b.projection, sizeof a.projection) == 0 &&
         memcmp(a.viewport, b.viewport, sizeof a.viewport) == 0 && !a.selecting && !b.selecting;
}

// ---- The texture -----------------------------------------------------------------------------------

// Copies the window's back buffer into the texture (made or resized to fit): the whole window, as
// points and wide lines may reach past the viewport's edge.
bool npKeepCapture(NPkeepState& k) {
  int w = glutGet(GLUT_WINDOW_WIDTH), h = glutGet(GLUT_WINDOW_HEIGHT);
  if (w <= 0 || h <= 0) return false;
  glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
  if (k.texture == 0) glGenTextures(1, &k.texture);
  glBindTexture(GL_TEXTURE_2D, k.texture);
  if (k.tex_w != w || k.tex_h != h) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    k.tex_w = w;
    k.tex_h = h;
  }
  glReadBuffer(GL_BACK);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
  glPopAttrib();
  return true;
}

// Clears the window as the scene draw does (background, depth) and draws the texture over the
// window, texel for pixel, replacing colour and alpha.
void npKeepRestore(const NPkeepState& k, NPdata* data) {
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT |
               GL_VIEWPORT_BIT);
  glViewport(0, 0, k.tex_w, k.tex_h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_DITHER);
  const NPfloatRGBA& bg = data->run.background;
  glClearColor(bg.r, bg.g, bg.b, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, k.texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

// The share of glyphs a reduced scene draws, as a 24-bit threshold on the id hash.
unsigned npKeepThreshold(float fraction) {
  fraction = std::clamp(fraction, 1.0f / 16777216.0f, 1.0f);
  return static_cast<unsigned>(fraction * 16777216.0f);
}

}  // namespace

void npKeepInit(NPdata* data) {
  NPkeepState& k = npData(data)->win.keep;
  k.budget = kNPkeepBudget;
  k.rest_frames = kNPkeepRestFrames;
  k.keep_fraction = 1.0f;
  k.last = -1;
}

void npKeepDrop(NPdata* data) { npData(data)->win.keep.valid = false; }

void npKeepDraw(NPdata* data) {
  data = npData(data);
  NPwindowData& w = data->win;
  NPkeepState& k = w.keep;
  NPkeepView view;
  npKeepViewRead(&view, data);
  unsigned edits = data->node.scene_edits.load(std::memory_order_relaxed);
  unsigned moves = data->node.motion_frames;
  bool changed = !k.valid || edits != k.edits || moves != k.moves || !npKeepViewSame(view, k.view);
  k.still = changed ? 0 : k.still + 1;
  if (!changed && (!k.reduced || k.still < k.rest_frames)) {
    npKeepRestore(k, data);
    k.frames[0]++;
    k.last = 0;
    return;
  }
  // A change while the full scene is slower than the budget: a reduced scene now, the full one at rest.
  bool reduce = changed && k.budget > 0.0 && k.full_seconds > k.budget && !w.detail.full_detail;
  if (reduce && k.last != 2) k.keep_fraction = static_cast<float>(kNPkeepAim * k.budget / k.full_seconds);
  double t0 = npGetTime();
  w.detail.reduced = reduce;
  w.detail.reduced_keep = npKeepThreshold(k.keep_fraction);
  npFrameDrawScene(data);
  w.detail.reduced = false;
  npFrameDrawTags(data);
  k.valid = npKeepCapture(k);
  double seconds = npGetTime() - t0;
  if (reduce) {
    // Fitted to the budget from the last reduced frame (cost grows about with the share drawn).
    k.reduced_seconds = seconds;
    float step = seconds > 0.0 ? static_cast<float>(kNPkeepAim * k.budget / seconds) : 2.0f;
    k.keep_fraction *= std::clamp(step, 0.5f, 2.0f);
    k.keep_fraction = std::clamp(k.keep_fraction, 1.0f / 16777216.0f, 1.0f);
  } else {
    k.full_seconds = seconds;
  }
  k.reduced = reduce;
  k.edits = edits;
  k.moves = moves;
  k.view = view;
  k.last = reduce ? 2 : 1;
  k.frames[k.last]++;
}
