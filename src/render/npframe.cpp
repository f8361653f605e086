// Frame loop: GLUT callback registration, one frame per display callback, reshape and GL state.
// Minimal frame until scene drawing lands: clear, transfer the log, swap, chain the next frame.
#include "render/npframe.h"
#include <GL/freeglut.h>
#include "console/npconsole.h"
#include "core/npdata.h"

void npInitWindow(NPdata* data) {
  data = npData(data);
  npInitConsole(data);
}

void npFrameDisplay() {
  NPdata* data = gData;
  if (!data) return;
  data->win.frame_count++;
  npMsgTransfer(data);
  const NPfloatRGBA& bg = data->run.background;
  glClearColor(bg.r, bg.g, bg.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glutSwapBuffers();
  npSleep(1.0 / 60.0);
  glutPostRedisplay();
}

void npFrameReshape(int width, int height) {
  NPdata* data = gData;
  if (!data) return;
  data->win.width = width;
  data->win.height = height;
  glViewport(0, 0, width, height);
}

static void npFrameIdle() {}

void npRegisterCallbacks(NPdata*) {
  glutDisplayFunc(npFrameDisplay);
  glutIdleFunc(npFrameIdle);
  glutReshapeFunc(npFrameReshape);
}
