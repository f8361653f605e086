// Window settings from the globals file and the full-screen switch.
#include "render/npwindow.h"
#include <GL/freeglut.h>
#include <atomic>
#include "core/npdata.h"
#include "render/npframe.h"
#include "render/nptag.h"
#include "types/npmap.h"

void npMapApplyPending(NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !npMapOnMainThread(d)) return;
  if (std::atomic_ref<int>(d->map.window_pending).exchange(0)) npMapApplyWindow(d);
}

void npWindowClampSettings(int screen_w, int screen_h, NPdata* data) {
  NPdata* d = npData(data);
  NPwindowData& w = d->win;
  if (w.window_size_x > 8192 || w.window_size_y > 4096) {
    npPostErr(8488, "window_size > 8K");
    w.window_size_x = 1280;
    w.window_size_y = 720;
  } else if (w.window_size_x < 1 || w.window_size_y < 1) {
    // The window system refuses an empty window and would end the program.
    npPostErr(8489, "window_size < 1");
    w.window_size_x = 1280;
    w.window_size_y = 720;
  }
  // The far edge a window may start at and still show kNPwindowKeepVisible pixels.
  auto hold = [](int v, int screen) {
    int far = screen > kNPwindowKeepVisible ? screen - kNPwindowKeepVisible : 0;
    if (v < 0) return 0;
    return screen > 0 && v > far ? far : v;
  };
  int x = hold(w.position_x, screen_w), y = hold(w.position_y, screen_h);
  if (x != w.position_x || y != w.position_y) {
    npPostMsgF(kNPmsgErr, d, "err 8490 - window position off the screen: %d,%d moved to %d,%d", w.position_x,
               w.position_y, x, y);
    w.position_x = x;
    w.position_y = y;
  }
}

void npWindowTrackPosition(NPdata* data) {
  NPdata* d = npData(data);
  if (!d || d->win.id == 0) return;
  // The frame loop's own section: reading the window's place changes no node, so it is not counted
  // as a change of the scene (a counted section every frame would make the update, the selection
  // list and the tree skipping start over each frame).
  NPsceneGuard guard(d, false);
  if (std::atomic_ref<int>(d->map.window_pending).load()) return;
  d->win.position_x = glutGet(GLUT_WINDOW_X);
  d->win.position_y = glutGet(GLUT_WINDOW_Y);
}

void npMapApplyWindow(NPdata* data) {
  NPdata* d = npData(data);
  NPwindowData& w = d->win;
  // The screen's size is known once there is a window; without one only negative positions count.
  int screen_w = w.id ? glutGet(GLUT_SCREEN_WIDTH) : 0, screen_h = w.id ? glutGet(GLUT_SCREEN_HEIGHT) : 0;
  npWindowClampSettings(screen_w, screen_h, d);
  npPrintF("fullscreen: %d  pos_x: %d  pos_y: %d  width: %d  height: %d\n", w.fullscreen, w.position_x,
           w.position_y, w.window_size_x, w.window_size_y);
  if (w.id == 0) return;
  int present_full = glutGet(GLUT_FULL_SCREEN) ? 1 : 0;
  if (w.fullscreen == present_full) {
    if (glutGet(GLUT_WINDOW_X) != w.position_x || glutGet(GLUT_WINDOW_Y) != w.position_y ||
        glutGet(GLUT_WINDOW_WIDTH) != w.window_size_x || glutGet(GLUT_WINDOW_HEIGHT) != w.window_size_y) {
      w.width = w.window_size_x;
      w.height = w.window_size_y;
      npFrameReshape(w.width, w.height);
      glutReshapeWindow(w.window_size_x, w.window_size_y);
      glutPositionWindow(w.position_x, w.position_y);
    }
    if (d->console.hud_level >= 4) d->console.hud_level = 2;
    npPostMsg("Globals Updated!", kNPmsgFile, d);
  } else {
    w.fullscreen = 1 - w.fullscreen;
    npWindowFullscreen(d);
  }
}

void npWindowFullscreen(NPdata* data) {
  NPdata* d = npData(data);
  NPwindowData& w = d->win;
  bool window = w.id != 0;
  if (w.fullscreen) {
    if (window && glutGameModeGet(GLUT_GAME_MODE_ACTIVE)) {
      glutLeaveGameMode();
      glutSetWindow(w.id);
      glutShowWindow();
      npRegisterCallbacks(d);
      npFontsInit(d);
    }
    w.fullscreen = 0;
    if (window) {
      glutReshapeWindow(w.window_size_x, w.window_size_y);
      glutPositionWindow(w.windowed_x - 8, w.windowed_y - 31);
    }
    npPostMsg("Exit Fullscreen", kNPmsgWindow, d);
  } else {
    if (window) {
      w.position_x = glutGet(GLUT_WINDOW_X);
      w.position_y = glutGet(GLUT_WINDOW_Y);
    }
    w.windowed_x = w.position_x;
    w.windowed_y = w.position_y;
    if (w.width > 0 && w.height > 0) {
      w.window_size_x = w.width;
      w.window_size_y = w.height;
    }
    if (window) {
      glutShowWindow();
      glutFullScreen();
    }
    npPrintF("Fullscreen Window\n");
    w.fullscreen = 1;
  }
}
