// Placeholders until the 3D mouse lands: weak, so the real definitions replace them.
#include "device/npdof.h"
__attribute__((weak)) void npDofMotion(int, int, int) {}
__attribute__((weak)) void npDofRotate(int, int, int) {}
__attribute__((weak)) void npDofButton(int, int) {}
