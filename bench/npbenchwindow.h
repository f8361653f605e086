// The GLUT window a drawing benchmark runs in: GLUT started without the command line, an RGBA,
// double-buffered window with a depth buffer at the screen's corner, its first events handled.
#pragma once
#include <GL/freeglut.h>

inline void npBenchWindow(const char* title, int width, int height) {
  int argc = 1;
  char arg0[] = "bench";
  char* argv[] = {arg0, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(width, height);
  glutCreateWindow(title);
  glutDisplayFunc([] {});
  for (int i = 0; i < 5; i++) glutMainLoopEvent();
}
