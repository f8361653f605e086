// Frame loop, reshape, GL state, camera view, mono render path and pick pass.
// Contents: window arrays; callbacks; service step; selection list; frame update; display; reshape;
// GL state; camera view; mono path; pick pass.
#include "render/npframe.h"
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <cstdlib>
#include "channel/npchplay.h"
#include "core/npdata.h"
#include "db/npdbupdate.h"
#include "device/npdof.h"
#include "device/npzspace.h"
#include "gen/npgitviz.h"
#include "media/npmedia.h"
#include "media/npscreenshot.h"
#include "media/npshot.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/npupdate.h"
#include "osc/npdetect.h"
#include "osc/nposcmsg.h"
#include "render/npdetail.h"
#include "render/npdraw.h"
#include "render/npfit.h"
#include "render/npgeometry.h"
#include "render/nphud.h"
#include "render/npaxes.h"
#include "render/nplegend.h"
#include "render/nptag.h"
#include "render/npkeep.h"
#include "render/npwindow.h"
#include "types/npmap.h"
#include "types/npmat.h"

// Blend functions by alpha_mode (0 turns blending off; other values blend like 1).
struct NPblendMode {
  GLenum src, dst;
};
static const NPblendMode kNPblendModes[4] = {
    {GL_ONE, GL_ZERO}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_SRC_ALPHA, GL_DST_COLOR},
    {GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA}};

// The two fixed lights: position, specular, ambient, diffuse.
static const GLfloat kNPlights[2][4][4] = {
    {{-1500.0f, 1200.0f, -1800.0f, 1.0f}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}},
    {{1500.0f, -1200.0f, 1800.0f, 1.0f}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}}};

static constexpr int kNPmsgCodeGL = 2388;

static void* npWindowArray(size_t count, size_t size, int code) {
  void* p = npCalloc(count, size, code);
  if (!p) exit(1);
  return p;
}

void npInitWindow(NPdata* data) {
  data = npData(data);
  NPtagData& t = data->tags;
  if (!t.tag_list) t.tag_list = static_cast<void**>(npWindowArray(kNPnodeMax, sizeof(void*), 1282));
  if (!t.tag_sort) t.tag_sort = static_cast<void**>(npWindowArray(kNPnodeMax, sizeof(void*), 1284));
  npDrawInit(data);
  npKeepInit(data);
  data->win.console_pos_x = 5.0f;
  data->win.console_pos_y = 5.0f;
}

void npFreeWindow(NPdata* data) {
  data = npData(data);
  if (!data) return;
  free(data->tags.tag_list);
  free(data->tags.tag_sort);
  data->tags.tag_list = data->tags.tag_sort = nullptr;
  npDrawFree(data);
}

void npFrameIdle() {}

// A window that got no display call for this long counts as not drawn; the timer then steps in.
static constexpr double kNPhiddenAfter = 0.25;
static constexpr unsigned int kNPhiddenStepMs = 16;

// One frame without the draw, for a window that is not being drawn.
static void npFrameHidden(NPdata* data) {
  npMapApplyPending(data);
  npFrameUpdate(data);
  {
    NPsceneGuard guard(data, false);  // the frame loop's own section, as in the display call
    npShotFrame(data);
  }
  npUpdateTime(data);
  if (data->win.quit_requested) glutLeaveMainLoop();
}

static void npFrameTimer(int) {
  NPdata* data = gData;
  if (!data) return;
  if (!data->win.quit_requested && npGetTime() - data->win.last_display > kNPhiddenAfter) npFrameHidden(data);
  glutTimerFunc(kNPhiddenStepMs, npFrameTimer, 0);
}

void npFrameTimerStart(NPdata* data) {
  data = npData(data);
  data->win.last_display = npGetTime();
  glutTimerFunc(kNPhiddenStepMs, npFrameTimer, 0);
}

void npRegisterCallbacks(NPdata* data) {
  data = npData(data);
  if (data && data->win.hooks.register_input) data->win.hooks.register_input(data);
  glutSpaceballMotionFunc(npDofMotion);
  glutSpaceballRotateFunc(npDofRotate);
  glutSpaceballButtonFunc(npDofButton);
  glutDisplayFunc(npFrameDisplay);
  glutIdleFunc(npFrameIdle);
  glutReshapeFunc(npFrameReshape);
}

// Reports a 3D mouse when it appears and when it goes away.
static void npFrameSpaceball(NPdata* data) {
  bool present = glutDeviceGet(GLUT_HAS_SPACEBALL) != 0;
  NPwindowData& w = data->win;
  if (present && !w.spaceball_announced) {
    npPostMsgF(kNPmsgLib, data, "%s: %d", "3D Mouse buttons", glutDeviceGet(GLUT_NUM_SPACEBALL_BUTTONS));
    w.spaceball_announced = true;
  } else if (!present && w.spaceball_announced) {
    npPostMsg("3D Mouse disconnected", kNPmsgLib, data);
    w.spaceball_announced = false;
  }
}

// The per-frame service step (scene lock held).
static void npFrameService(NPdata* data) {
  const NPframeHooks& hooks = data->win.hooks;
  if (hooks.mouse_smooth) hooks.mouse_smooth(data);
  npMsgFilterReset(data);
  double frac = data->run.time_last - (double)(long long)data->run.time_last;
  data->win.blink = frac < 0.5;
  if (data->console.mode != 0 && hooks.console_frame) hooks.console_frame(&data->console, data);
  // Remote control and the detection feed write nodes here, in the frame loop's own section: when
  // they did, the scene changed.
  int roots = data->node.root_count;
  if (npOscApply(data) > 0) npSceneTouch(data);
  npOscTakeDetections(data);
  if (data->node.root_count != roots) npSceneTouch(data);
  // Playback writes the subscribed nodes' values when the playhead moves on: the scene changed.
  int track_frame = data->console.hud_track_frame;
  npChPlay(data);
  if (data->console.hud_track_frame != track_frame) npSceneTouch(data);
  npdbFrameUpdate(data);
}

void npFrameSelectionList(NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!nd.id || !nd.sel) return;
  int count = 0;
  int top = nd.max_id < kNPnodeMax ? nd.max_id : kNPnodeMax - 1;
  for (int i = 0; i <= top; i++) {
    NPnode* n = nd.id[i];
    if (n && n->selected && (n->type == kNPnodeGlyph || n->type == kNPnodeLink)) nd.sel[count++] = n;
  }
  nd.sel_count = count;
}

// The selection list as the frame loop keeps it: rebuilt when the scene may have changed since the
// last time (see npSceneLock) and while the Select tool selects by region; else as it is.
static void npFrameSelectionKept(NPdata* data) {
  NPnodeData& nd = data->node;
  unsigned edits = nd.scene_edits.load(std::memory_order_relaxed);
  if (nd.sel_valid && edits == nd.sel_edits && !npNodeRegionSelecting(data)) return;
  npFrameSelectionList(data);
  nd.sel_edits = edits;
  nd.sel_valid = true;
}

// The node update of every root: data roots only while nothing is loading; the camera root and the
// HUD root always. Root 0 is never updated.
static void npFrameNodeUpdate(NPdata* data) {
  NPnodeData& nd = data->node;
  if (!nd.root) return;
  bool loading = data->file.loading || nd.loads_in_flight.load() > 0;
  if (!loading) npNodeUpdateScene(data);
  if (nd.root_count > 1 && nd.root[1]) npNodeUpdate(nd.root[1], data);
  if (nd.root_count > 2 && nd.root[2]) npNodeUpdate(nd.root[2], data);
}

// The frame loop's own locked section: the time it waited for the lock counts in this frame's wait.
// A loader blocked on the lock goes first (its sections are short), so that it never waits for a
// whole frame of a large scene.
struct NPframeSection {
  NPdata* d;
  explicit NPframeSection(NPdata* data) : d(data) {
    double t = npGetTime();
    npSceneYield(d);
    npSceneLockFrame(d);
    d->win.lock_wait_frame += npGetTime() - t;
  }
  ~NPframeSection() { npSceneUnlock(d); }
  NPframeSection(const NPframeSection&) = delete;
  NPframeSection& operator=(const NPframeSection&) = delete;
};

// What loaders asked of the view: keep the camera view a node table gave, fit the view to a plain
// table of points. Scene lock held.
static void npFrameViewRequests(NPdata* data) {
  if (std::atomic_ref<int>(data->file.camera_from_file).exchange(0)) npCameraHoldView(data);
  int fit = std::atomic_ref<int>(data->file.frame_request).exchange(0);
  if (fit == 2) npFitThreeQuarter(data);
  if (fit) {
    npFitView(kNPfitAll, false, data);
    npTagViewForPoints(data);
  }
}

void npFrameViewPending(NPdata* data) {
  data = npData(data);
  if (std::atomic_ref<int>(data->file.camera_from_file).load() || std::atomic_ref<int>(data->file.frame_request).load()) {
    NPframeSection section(data);
    npFrameViewRequests(data);
  }
}

void npFrameUpdate(NPdata* data) {
  data = npData(data);
  // What finished loads asked of the view (the framing of a table of points and its label size)
  // comes before the start-up commands, so a command given after a load acts on the view it left.
  npFrameViewPending(data);
  // The start-up commands may wait for the loads they start, so they run without the scene lock.
  if (data->win.frame_count >= 5 && data->win.hooks.command_line) data->win.hooks.command_line(data);
  data->win.frame_count++;
  npMediaServe(data);  // textures and models other threads asked for
  // A triggered issue feed downloads outside the scene lock (loaders keep going); it takes the lock
  // itself while it builds.
  npGitvizUpdate(data);
  {
    NPframeSection section(data);
    npFrameService(data);
    npFrameSelectionKept(data);
    npFrameNodeUpdate(data);
    npHudTextUpdate(data);
  }
  npMsgTransfer(data);
  data->mouse.average.x = 0.0f;
  data->mouse.average.y = 0.0f;
}

void npFrameDisplay() {
  NPdata* data = gData;
  if (!data) return;
  if (data->win.quit_requested) {
    glutLeaveMainLoop();
    return;
  }
  // Window settings read from a globals file on a loader thread are applied here, on the main thread.
  npMapApplyPending(data);
  npFrameSpaceball(data);
  npFrameUpdate(data);
  npWindowTrackPosition(data);
  {
    NPframeSection section(data);
    if (data->win.screenshot) {
      npScreenGrab(data);
    } else if (!npShotFrame(data)) {
      // Only this draw keeps the scene image (or draws a reduced scene): picks, screenshots and
      // the shot draw the full scene of their own.
      data->win.keep.enabled = true;
      npCameraView(data);
      data->win.keep.enabled = false;
    }
  }
  NPwindowData& w = data->win;
  if (w.lock_wait_frame > w.lock_wait_max) w.lock_wait_max = w.lock_wait_frame;
  w.lock_wait_frame = 0.0;
  double elapsed = npGetTime() - data->run.time_last;
  if (data->run.frame_period > elapsed) npSleep(data->run.frame_period - elapsed);
  glutPostRedisplay();
  glutSwapBuffers();
  npUpdateTime(data);
  // Stamped once the frame is on the screen: a frame that drew for longer than the hidden-window
  // timer waits is still a drawn frame, so the timer neither runs a second update nor a second
  // clock step (which would make the frame rate read the gap to the timer instead).
  data->win.last_display = npGetTime();
  if (data->win.quit_requested) glutLeaveMainLoop();
}

void npFrameProjection(NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  NPcamera* c = cam && cam->type == kNPnodeCamera ? static_cast<NPcamera*>(cam->data) : nullptr;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, data->win.width, data->win.height);
  if (c) gluPerspective(c->fov, c->aspect_ratio, c->clip_near, c->clip_far);
  glMatrixMode(GL_MODELVIEW);
}

void npFrameReshape(int width, int height) {
  NPdata* data = gData;
  if (!data) return;
  NPwindowData& w = data->win;
  w.width = width;
  w.height = height;
  if (!w.fullscreen) {
    w.window_size_x = width;
    w.window_size_y = height;
  }
  w.reshape_count++;
  if (w.reshape_count >= 4 && !w.screenshot) npPostMsgF(kNPmsgWindow, data, "Resize: %dx%d", width, height);
  npCameraSetAspect(width, height, data);
  npFrameProjection(data);
  w.console_origin_x = w.console_pos_x - width * 0.5f;
  w.console_origin_y = w.console_pos_y - height * 0.5f;
}

void npGLFrameState(NPdata* data) {
  data = npData(data);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  if (data->win.pick_pass) {
    // Exact colours: nothing may shade, mix, dither, texture or resolve samples.
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_MULTISAMPLE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glEnable(GL_DITHER);
    glEnable(GL_MULTISAMPLE);
    const NPfloatRGBA& bg = data->run.background;
    glClearColor(bg.r, bg.g, bg.b, 0.0f);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  int mode = data->win.alpha_mode;
  if (mode == 0) {
    glDisable(GL_BLEND);
  } else {
    if (mode < 1 || mode > 3) mode = 1;
    glBlendFunc(kNPblendModes[mode].src, kNPblendModes[mode].dst);
  }
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  for (int i = 0; i < 2; i++) {
    GLenum light = GL_LIGHT0 + i;
    glLightfv(light, GL_POSITION, kNPlights[i][0]);
    glLightfv(light, GL_SPECULAR, kNPlights[i][1]);
    glLightfv(light, GL_AMBIENT, kNPlights[i][2]);
    glLightfv(light, GL_DIFFUSE, kNPlights[i][3]);
  }
}

// Model-view = look-at from the eye along the camera's view direction, Z up.
static void npLookAlong(NPfloatXYZ eye, const NPfloatXYZS& dir) {
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, (double)eye.x + dir.x, (double)eye.y + dir.y + 1e-8, (double)eye.z + dir.z,
            0.0, 0.0, 1.0);
}

void npCameraView(NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  glMatrixMode(GL_MODELVIEW);
  if (!cam) {
    npGLFrameState(data);
    return;
  }
  NPcameraState& cs = data->win.cam;
  if (data->mouse.cam_mode != kNPcamFly && cam->proximity.x != 0.0f)
    cs.stereo_view_scale = cam->scale.x * 0.4f / cam->proximity.x;
  NPfloatXYZ eye = {cam->translate.x * cs.stereo_view_scale, cam->translate.y * cs.stereo_view_scale,
                    cam->translate.z * cs.stereo_view_scale};
  npLookAlong(eye, cam->rotate_vec);
  bool stereo = data->stereo.active;
  if (stereo) npZsUpdate(data);
  if (stereo) npZsRender(data);
  else npRenderScene(data);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) npPostErrValue(kNPmsgCodeGL, "GL err", (int)err);
}

void npFrameCursor(NPdata* data) {
  data = npData(data);
  if (!data->win.cursor_update) return;
  glutSetCursor(data->mouse.tool == 1 ? GLUT_CURSOR_CROSSHAIR : GLUT_CURSOR_INHERIT);
  data->win.cursor_update = 0;
}

void npFrameCameraMatrix(NPdata* data) {
  data = npData(data);
  NPnode* cam = data->node.current_cam;
  NPcamera* c = cam && cam->type == kNPnodeCamera ? static_cast<NPcamera*>(cam->data) : nullptr;
  if (!c) return;
  glGetFloatv(GL_MODELVIEW_MATRIX, c->view_matrix);
  NPmat4 v, inv;
  for (int i = 0; i < 16; i++) v.m[i] = c->view_matrix[i];
  npMatInverse(&inv, v);
  for (int i = 0; i < 16; i++) c->view_inverse[i] = inv.m[i];
}

void npFrameDrawScene(NPdata* data) {
  data = npData(data);
  npGLFrameState(data);
  glEnable(GL_CULL_FACE);
  glShadeModel(data->win.shade_model == 1 ? GL_SMOOTH : GL_FLAT);
  NPwindowData& w = data->win;
  if (w.normalize == 1) {
    glDisable(GL_NORMALIZE);
    w.normalize = 2;
  } else if (w.normalize == 2) {
    glEnable(GL_NORMALIZE);
  } else {
    glDisable(GL_NORMALIZE);
  }
  if (!w.geometry_base) npGeometryListsBuild(data);
  if (w.pick_pass != 2) npDrawScene(data);  // pick pass 2 reads the HUD alone
}

// Runs a HUD draw through the overlay look-at (the projection stays as it is).
static void npFrameHudLook(void (*draw)(NPdata*), NPdata* data) {
  data = npData(data);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(0.0, 0.0, 100.0, 0.0, 1e-8, 99.0, 0.0, 0.0, 1.0);
  draw(data);
  glPopMatrix();
}

// The axes go with the tags into the kept scene image (they move with the view); the legend is
// drawn over it with the rest of the overlay.
static void npFrameHudAll(NPdata* data) {
  npAxesDraw(data);
  npHudDraw(data);
  npLegendDraw(data);
}
static void npFrameHudTags(NPdata* data) {
  npAxesDraw(data);
  npHudDrawTags(data);
}
static void npFrameHudOverlay(NPdata* data) {
  npHudDrawOverlay(data);
  npLegendDraw(data);
}

void npFrameDrawHud(NPdata* data) { npFrameHudLook(npFrameHudAll, data); }
void npFrameDrawTags(NPdata* data) { npFrameHudLook(npFrameHudTags, data); }
void npFrameDrawOverlay(NPdata* data) { npFrameHudLook(npFrameHudOverlay, data); }

void npRenderScene(NPdata* data) {
  data = npData(data);
  // Labels keep clear of the legend's panel at the right edge, as Home does.
  data->win.fit_reserve_right = npLegendWidth(data);
  NPnode* cam = data->node.current_cam;
  if (!cam) return;
  NPcamera* c = cam->type == kNPnodeCamera ? static_cast<NPcamera*>(cam->data) : nullptr;
  if (c) c->translate_prev = cam->translate;
  npFrameCursor(data);
  glMatrixMode(GL_MODELVIEW);
  npLookAlong(cam->translate, cam->rotate_vec);
  npFrameCameraMatrix(data);
  if (data->win.keep.enabled && !data->win.pick_pass) {
    npKeepDraw(data);  // the kept image, or the full or reduced scene with its tags
    npFrameDrawOverlay(data);
  } else {
    npFrameDrawScene(data);
    npFrameDrawHud(data);
  }
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) npPrintF("err: 2388 - OpenGL error: %d\n", (int)err);
}

// One pick pass (the scene or only the HUD) and the id read at (x, y).
static int npPickPass(int x, int y, bool hud_only, NPdata* data) {
  data->win.pick_pass = hud_only ? 2 : 1;
  npDetailPickPixel(true, x, y, data);
  npCameraView(data);
  npDetailPickPixel(false, 0, 0, data);
  glFinish();
  unsigned char px[4] = {0, 0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  data->win.pick_pass = 0;
  int id = px[0] * 65536 + px[1] * 256 + px[2];
  return id >= kNPnodeMax ? 0 : id;
}

int npPickRender(int x, int y, NPdata* data) {
  data = npData(data);
  // The HUD is drawn over the scene without depth test, so a HUD item under the pixel is what the
  // full pass would read too: found first, it costs no pass over the scene.
  int id = npPickPass(x, y, true, data);
  NPnode* n = id > 0 && data->node.id ? data->node.id[id] : nullptr;
  if (n && n->type == kNPnodeHUD) return id;
  return npPickPass(x, y, false, data);
}
