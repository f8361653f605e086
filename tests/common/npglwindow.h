// Opening a GLUT window for tests and benchmarks: header-only, so that the benchmarks (which do not
// link the test helpers) share it.
#pragma once
#include <GL/freeglut.h>
#include <string>

// Initialises GLUT, opens a double-buffered RGBA window with depth of width x height at the screen's
// corner named title, and lets it be shown. Returns the GLUT window id.
inline int npGLWindowOpen(const char* title, int width, int height) {
  int argc = 1;
  std::string arg0 = title;
  char* argv[] = {arg0.data(), nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(width, height);
  int id = glutCreateWindow(title);
  glutDisplayFunc([] {});
  for (int i = 0; i < 5; i++) glutMainLoopEvent();
  return id;
}
