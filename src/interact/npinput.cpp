// Registration of the keyboard and mouse callbacks with GLUT.
#include "interact/npinput.h"
#include <GL/freeglut.h>

void npInputRegister(NPdata*) {
  glutKeyboardFunc(npKeyDown);
  glutKeyboardUpFunc(npKeyUp);
  glutSpecialFunc(npKeyDownSpecial);
  glutSpecialUpFunc(npKeyUpSpecial);
  glutMouseFunc(npMouseEvent);
  glutMotionFunc(npMouseMotion);
  glutPassiveMotionFunc(npMousePosition);
  glutMouseWheelFunc(npMouseWheel);
}
