// Program start-up and shutdown around the GLUT main loop: GLUT initialisation, the two context
// phases, the window (stereo only when a stereo visual exists), the main loop, and shutdown.
// SIGINT and SIGTERM end the main loop the same way closing the window does.
#include "core/npmain.h"
#include <GL/freeglut.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include "console/npcmdline.h"
#include "core/npdata.h"
#include "render/npframe.h"
#include "render/nphud.h"
#include "render/nptag.h"
#include "render/npwindow.h"

namespace {

// The one flag a signal handler may write; polled by a GLUT timer on the main thread.
volatile sig_atomic_t gNPquitSignal = 0;

void npSignalQuit(int) { gNPquitSignal = 1; }

// Polls the quit flag ten times a second, so that a signal ends the loop even when no frame is drawn.
void npQuitPoll(int) {
  NPdata* data = gData;
  if (gNPquitSignal && data) data->win.quit_requested = true;
  if (data && data->win.quit_requested) {
    glutLeaveMainLoop();
    return;
  }
  glutTimerFunc(100, npQuitPoll, 0);
}

void npInstallSignals() {
  struct sigaction sa{};
  sa.sa_handler = npSignalQuit;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// Requests RGBA, double buffer and depth, with quad-buffered stereo only when the display offers it;
// asking freeglut for a mode it cannot give ends the program.
void npChooseDisplayMode(NPdata* data) {
  unsigned int mode = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;
  glutInitDisplayMode(mode | GLUT_STEREO);
  data->win.stereo = glutGet(GLUT_DISPLAY_MODE_POSSIBLE) != 0;
  if (!data->win.stereo) glutInitDisplayMode(mode);
}

}  // namespace

void npRequestQuit() { gNPquitSignal = 1; }

int npMain(int argc, char** argv) {
  // Version and help need no display, so they are answered before GLUT opens one.
  if (npVersionHelp(argc, argv)) return 0;
  int glut_argc = 0;
  glutInit(&glut_argc, nullptr);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);

  NPdata* data = npContextNewChecked(argc, argv);
  NPdata* ref = data;
  npCommandLineEarly(argc, argv, data);
  npContextStart(data);
  data->start.commands_accepted = true;
  npInstallSignals();

  npPostMsgF(kNPmsgLib, data, "%s: %d", "freeglut", glutGet(GLUT_VERSION));

  npChooseDisplayMode(data);
  // The globals file's window settings, held to what the screen can show before the window exists.
  npWindowClampSettings(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT), data);
  glutInitWindowSize(data->win.window_size_x, data->win.window_size_y);
  glutInitWindowPosition(data->win.position_x, data->win.position_y);
  data->win.id = glutCreateWindow(data->win.title);
  glutSetWindow(data->win.id);
  glutHideWindow();

  GLboolean stereo = GL_FALSE;
  glGetBooleanv(GL_STEREO, &stereo);
  data->win.stereo = stereo == GL_TRUE;
  npPostMsg(data->win.stereo ? "Stereo 3D: YES" : "Stereo 3D: NO", kNPmsgInfo, data);

  GLint red = 0, green = 0, blue = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  if (red < 8 || green < 8 || blue < 8)
    npPostMsgF(kNPmsgWarn, data, "warn 5530 - %d/%d/%d colour bits: picking needs 8 bits per channel", red,
               green, blue);

  npRegisterCallbacks(data);
  npFontsInit(data);
  glutTimerFunc(100, npQuitPoll, 0);
  npFrameTimerStart(data);

  glutShowWindow();
  if (data->win.fullscreen) {
    npPostMsg("Fullscreen", kNPmsgInfo, data);
    glutFullScreen();
  }
  data->start.display_ready = true;
  npHudToolLineUpdate(data);

  npPrintF("\n");
  npPostMsg("3rd party licenses are in the apps 'doc' folder", kNPmsgInfo, data);
  npPostMsg(data->help_line, kNPmsgInfo, data);

  glutMainLoop();

  npPrintF("\nShutting down...\n");
  int code = data->run.exit_code;
  npContextClose(data);
  if (gData == ref) {
    // Worker threads still running may reach the context through gData: keep it then.
    if (data->os.thread_count <= 1) npContextFree(data);
  } else {
    npPrintF("err 8888 - gData: %p != sgRef: %p\n", (void*)gData, (void*)ref);
  }
  return code;
}
