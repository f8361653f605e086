// Empty placeholders until the 3D mouse lands.
#include "device/npdof.h"
void npDofMotion(int, int, int) {}
void npDofRotate(int, int, int) {}
void npDofButton(int, int) {}
