// Stereo display with tracked stylus (see npzspace.h).
// Contents: posting; start-up; tracking and stylus buttons; eye draw and beam; stereo render; shutdown.
#include "device/npzspace.h"
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"
#include "device/npzsbind.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "render/npframe.h"
#include "render/npgeometry.h"
#include "types/npmat.h"

namespace {

constexpr float kNPbeamMid = -0.065f;     // the beam runs along -z from the tip
constexpr float kNPbeamEnd = -0.13f;
constexpr float kNPbeamMarker = 0.0025f;  // scale of the end marker sphere
constexpr float kNPfeedbackTime = 0.04f;  // stylus feedback: two durations and a count
constexpr int kNPfeedbackCount = 2;

// Beam colours (RGBA) by pick mode 1, 2, 3 and any other; the tip is blue.
constexpr unsigned char kNPbeamTip[4] = {0, 0, 255, 25};
constexpr unsigned char kNPbeamColor[4][4] = {
    {255, 0, 0, 215}, {255, 225, 0, 205}, {0, 200, 255, 225}, {128, 180, 180, 205}};
// LED colours by pick mode 1, 2, 3 and any other.
constexpr float kNPledColor[4][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}};

int npModeIndex(int pick_mode) { return pick_mode >= 1 && pick_mode <= 3 ? pick_mode - 1 : 3; }

NPzSpace* npZsState(NPdata* data) { return data->stereo.active ? data->stereo.zs : nullptr; }

// Frees the state record and the binding; stereo is off afterwards.
void npZsRelease(NPdata* data) {
  NPstereoData& s = data->stereo;
  s.active = false;
  free(s.zs);
  s.zs = nullptr;
  npZsUnbind(data);
}

// A step of start-up: prints its line on success; posts its error and returns it on failure.
int npZsStep(int err, int code, const char* line) {
  if (code) {
    npZsPostErr(err, code);
    return err;
  }
  npPrintF("%s", line);
  return 0;
}

}  // namespace

// ---- Posting -------------------------------------------------------------------------------------------

int npZsPostErr(int err, int code) {
  if (!code) return 0;
  char text[64];
  if (npZsErrorText(code, text, sizeof text) != kNPzsOk) snprintf(text, sizeof text, "unknown code %d", code);
  npPostErrText(err, "ZS msg:", text);
  return code;
}

// ---- Start-up ------------------------------------------------------------------------------------------

int npZsInit(NPdata* data) {
  data = npData(data);
  NPstereoData& s = data->stereo;
  if (s.active) return 0;
  s.zs = static_cast<NPzSpace*>(npCalloc(1, sizeof(NPzSpace), kNPzsErrAlloc));
  if (!s.zs) return kNPzsErrAlloc;
  s.active = true;
  NPzSpace* zs = s.zs;
  int code = npZsBind(data);
  if (!code) code = npZsCall(kNPzsInitialize, {npZsPtr(zs)}, data);
  if (code) {
    npZsRelease(data);
    return code;
  }
  npPrintF("\nzSpace Initializing...\n");
  int err = npZsStep(kNPzsErrBuffer,
                     npZsCall(kNPzsCreateBuffer, {npZsPtr(zs->context), npZsInt(0), npZsInt(0), npZsPtr(&zs->stereo_buffer)}, data),
                     "ZS Stereo Buffer\n");
  if (!err)
    err = npZsStep(kNPzsErrViewport, npZsCall(kNPzsCreateViewport, {npZsPtr(zs->context), npZsPtr(&zs->viewport)}, data),
                   "ZS Viewport\n");
  if (!err)
    err = npZsStep(kNPzsErrFrustum, npZsCall(kNPzsFrustum, {npZsPtr(zs->viewport), npZsPtr(&zs->frustum)}, data),
                   "ZS Frustrum\n");
  if (!err)
    err = npZsStep(kNPzsErrStylus,
                   npZsCall(kNPzsFindStylus, {npZsPtr(zs->context), npZsInt(1), npZsInt(0), npZsPtr(&zs->stylus)}, data),
                   "ZS Found Stylus\n");
  if (!err) err = npZsStep(kNPzsErrLed, npZsCall(kNPzsStylusLed, {npZsPtr(zs->stylus), npZsInt(1)}, data), "");
  if (!err) err = npZsStep(kNPzsErrFeature, npZsCall(kNPzsStylusFeature, {npZsPtr(zs->stylus), npZsInt(1)}, data), "");
  if (!err)
    err = npZsStep(kNPzsErrDisplay,
                   npZsCall(kNPzsFindDisplay, {npZsPtr(zs->context), npZsInt(1), npZsInt(0), npZsPtr(&zs->display)}, data),
                   "ZS Found Display\n");
  if (!err) {
    int32_t x = 0, y = 0;
    err = npZsStep(kNPzsErrDisplayPos, npZsCall(kNPzsDisplayPosition, {npZsPtr(zs->display), npZsPtr(&x), npZsPtr(&y)}, data),
                   "");
    if (!err) {
      zs->display_x = x;
      zs->display_y = y;
      npPrintF("ZS Display Position X: %d  Y: %d\n", x, y);
    }
  }
  if (err) {
    // The runtime is up but unusable: shut it down again so that it releases what it made.
    npZsCall(kNPzsShutdown, {npZsPtr(zs->context)}, data);
    npZsRelease(data);
    return err;
  }
  npMatIdentity(&zs->camera_view);
  zs->camera_view_inv = zs->stylus_world = zs->camera_view;
  memcpy(zs->pose.matrix, zs->camera_view.m, sizeof zs->pose.matrix);
  return 0;
}

// ---- Tracking and stylus buttons ---------------------------------------------------------------------

namespace {

// Button 2 steps the pick mode 1 -> 2 -> 3 -> 4 -> 1: camera mode makes the current camera the
// current node, grid mode runs the grid-mode command, glyph mode makes the current node current
// again (which re-targets the orbit); then the tool is announced.
void npZsNextPickMode(NPdata* data) {
  int& mode = data->mouse.pick_mode;
  int next = mode >= 1 && mode < 4 ? mode + 1 : 1;
  NPnodeData& nd = data->node;
  const NPstereoHooks& h = data->stereo.hooks;
  switch (next) {
    case 1:
      mode = 1;
      if (nd.current_cam) npSelectNode(nd.current_cam, data);
      break;
    case 2:
      if (h.grid_mode) h.grid_mode(data);
      mode = 2;
      break;
    case 3:
      mode = 3;
      if (nd.current_node) npSelectNode(nd.current_node, data);
      break;
    default: mode = next; break;
  }
  if (h.show_tool) h.show_tool(data);
}

// Reads the three stylus buttons. Buttons 0 and 1 act as the left and right mouse buttons at the
// stylus screen point (the right eye's beam end, y from the top): a press, a release, or a drag while
// held. Button 2 steps the pick mode when pressed. Returns false after a failed read (posted).
bool npZsButtons(NPzSpace* zs, NPdata* data) {
  static constexpr int kErr[3] = {kNPzsErrButton0, kNPzsErrButton1, kNPzsErrButton2};
  bool now[3];
  for (int b = 0; b < 3; b++) {
    uint8_t state = 0;
    int code = npZsCall(kNPzsStylusButton, {npZsPtr(zs->stylus), npZsInt(b), npZsPtr(&state)}, data);
    if (npZsPostErr(kErr[b], code)) return false;
    now[b] = state != 0;
  }
  const NPstereoHooks& h = data->stereo.hooks;
  int x = zs->beam_x[1], y = data->win.height - zs->beam_y[1];
  bool held = false;
  for (int b = 0; b < 2; b++) {
    int button = b == 0 ? GLUT_LEFT_BUTTON : GLUT_RIGHT_BUTTON;
    if (now[b] && zs->button[b]) held = true;
    else if (now[b] != zs->button[b] && h.mouse_button)
      h.mouse_button(button, now[b] ? GLUT_DOWN : GLUT_UP, x, y, npGetTime(), data);
  }
  if (held && h.mouse_motion) h.mouse_motion(x, y, data);
  if (now[2] && !zs->button[2]) npZsNextPickMode(data);
  for (int b = 0; b < 3; b++) zs->button[b] = now[b];
  return true;
}

}  // namespace

void npZsUpdate(NPdata* data) {
  data = npData(data);
  if (!npZsState(data)) return;
  float view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  npZsTrack(view, data);
}

void npZsTrack(const float* camera_view, NPdata* data) {
  data = npData(data);
  NPzSpace* zs = npZsState(data);
  if (!zs || !camera_view) return;
  const NPwindowData& w = data->win;
  void* vp = zs->viewport;
  if (npZsPostErr(kNPzsErrViewportPos,
                  npZsCall(kNPzsViewportPosition, {npZsPtr(vp), npZsInt(w.position_x), npZsInt(w.position_y)}, data)))
    return;
  if (npZsPostErr(kNPzsErrViewportSize, npZsCall(kNPzsViewportSize, {npZsPtr(vp), npZsInt(w.width), npZsInt(w.height)}, data)))
    return;
  if (npZsCall(kNPzsUpdate, {npZsPtr(zs->context)}, data)) return;  // a tracking gap: silently skipped
  if (npZsPostErr(kNPzsErrPose, npZsCall(kNPzsStylusPose, {npZsPtr(zs->stylus), npZsPtr(&zs->pose)}, data))) return;
  if (npZsPostErr(kNPzsErrTransform,
                  npZsCall(kNPzsTransform, {npZsPtr(vp), npZsInt(0), npZsInt(3), npZsPtr(zs->pose.matrix)}, data)))
    return;

  // The camera look-at of this frame; the stylus in world coordinates.
  NPmat4 pose;
  memcpy(zs->camera_view.m, camera_view, sizeof zs->camera_view.m);
  memcpy(pose.m, zs->pose.matrix, sizeof pose.m);
  npMatInverse(&zs->camera_view_inv, zs->camera_view);
  npMatMul(&zs->stylus_world, zs->camera_view_inv, pose);

  if (!npZsButtons(zs, data)) return;
  const float* c = kNPledColor[npModeIndex(data->mouse.pick_mode)];
  npZsPostErr(kNPzsErrLedColor,
              npZsCall(kNPzsStylusLedColor, {npZsPtr(zs->stylus), npZsFloat(c[0]), npZsFloat(c[1]), npZsFloat(c[2])}, data));
}

// ---- Eye draw and beam ---------------------------------------------------------------------------------

namespace {

// The eye's back buffer; without a quad-buffered window both eyes share the one back buffer.
GLenum npZsBuffer(int eye, const NPdata* data) {
  if (!data->win.stereo) return GL_BACK;
  return eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
}

// The stylus beam along -z from its tip: blue at the tip into the pick mode's colour, then the end
// marker sphere. Stores the end's window position for this eye and its world position.
void npZsDrawBeam(int eye, NPzSpace* zs, NPdata* data) {
  const unsigned char* c = kNPbeamColor[npModeIndex(data->mouse.pick_mode)];
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(zs->stylus_world.m);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_LINES);
  glColor4ubv(kNPbeamTip);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glColor4ubv(c);
  glVertex3f(0.0f, 0.0f, kNPbeamMid);
  glVertex3f(0.0f, 0.0f, kNPbeamMid);
  glVertex3f(0.0f, 0.0f, kNPbeamEnd);
  glEnd();
  glPopAttrib();

  GLdouble mv[16], pr[16], wx = 0, wy = 0, wz = 0;
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  if (gluProject(0.0, 0.0, kNPbeamEnd, mv, pr, vp, &wx, &wy, &wz) == GL_TRUE) {
    zs->beam_x[eye] = (int)std::lround(wx);
    zs->beam_y[eye] = (int)std::lround(wy);
    zs->beam_depth[eye] = (float)wz;
    if (eye == 1) zs->beam_drawn = true;
  }
  zs->beam_world = npMatPoint(zs->stylus_world, {0.0f, 0.0f, kNPbeamEnd});

  glColor4ubv(c);
  glTranslatef(0.0f, 0.0f, kNPbeamEnd);
  glScalef(kNPbeamMarker, kNPbeamMarker, kNPbeamMarker);
  npGeometryCall(kNPgeoSphere, data);
  glPopMatrix();
}

}  // namespace

void npZsDrawEye(int eye, NPdata* data) {
  data = npData(data);
  NPzSpace* zs = npZsState(data);
  NPnode* cam = data->node.current_cam;
  if (!zs || !cam) return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  NPmat4 m;
  npMatIdentity(&m);
  npZsPostErr(kNPzsErrEyeView, npZsCall(kNPzsEyeView, {npZsPtr(zs->frustum), npZsInt(eye), npZsPtr(m.m)}, data));
  glLoadMatrixf(m.m);
  glMultMatrixf(zs->camera_view.m);
  if (!npZsPostErr(kNPzsErrEyeProjection,
                   npZsCall(kNPzsEyeProjection, {npZsPtr(zs->frustum), npZsInt(eye), npZsPtr(m.m)}, data))) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m.m);
    glMatrixMode(GL_MODELVIEW);
  }
  glDrawBuffer(npZsBuffer(eye, data));

  if (cam->type == kNPnodeCamera && cam->data) static_cast<NPcamera*>(cam->data)->translate_prev = cam->translate;
  // The stereo view scale applies to the scene only; the stylus is placed in the eye's own space.
  glPushMatrix();
  float s = data->win.cam.stereo_view_scale;
  glScalef(s, s, s);
  npFrameCameraMatrix(data);
  npFrameDrawScene(data);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (!data->win.pick_pass) npZsDrawBeam(eye, zs, data);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  npFrameDrawHud(data);
}

// ---- Stereo render -------------------------------------------------------------------------------------

void npZsRender(NPdata* data) {
  data = npData(data);
  NPzSpace* zs = npZsState(data);
  if (!zs) return;
  if (npZsPostErr(kNPzsErrFrame, npZsCall(kNPzsBeginFrame, {npZsPtr(zs->stereo_buffer)}, data))) return;
  npFrameCursor(data);
  const NPstereoHooks& h = data->stereo.hooks;
  if (data->win.pick_pass) {
    // The pick colours of the left eye first; the right eye only when the left found nothing.
    int id = 0;
    for (int eye = 0; eye < 2 && !id; eye++) {
      npZsDrawEye(eye, data);
      glFinish();
      glReadBuffer(npZsBuffer(eye, data));
      id = h.pick_read ? h.pick_read(data) : 0;
    }
    int pick_mode = data->mouse.pick_mode;
    int found = h.pick_end ? h.pick_end(id, data) : 0;
    if (pick_mode != 1 && !found)
      npZsPostErr(kNPzsErrFeedback,
                  npZsCall(kNPzsStylusFeedback,
                           {npZsPtr(zs->stylus), npZsFloat(kNPfeedbackTime), npZsFloat(kNPfeedbackTime), npZsInt(kNPfeedbackCount)},
                           data));
    data->win.pick_pass = 0;
  }
  npZsDrawEye(0, data);
  npZsDrawEye(1, data);
  glDrawBuffer(GL_BACK);
}

// ---- Shutdown ------------------------------------------------------------------------------------------

void npZsShutdown(NPdata* data) {
  data = npData(data);
  NPstereoData& s = data->stereo;
  if (!s.active || !s.zs) {
    npZsRelease(data);
    return;
  }
  s.active = false;
  NPzSpace* zs = s.zs;
  if (npZsCall(kNPzsStylusLed, {npZsPtr(zs->stylus), npZsInt(0)}, data)) npPrintF("err %d - ZS failed to disable LED\n", kNPzsErrLedOff);
  int code = npZsCall(kNPzsShutdown, {npZsPtr(zs->context)}, data);
  if (code) npZsPostErr(kNPzsErrShutdown, code);
  else npPrintF("ZS shutdown\n");
  npZsRelease(data);
}
