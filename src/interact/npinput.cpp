// Placeholders until the key map and mouse tools land: weak, so the real definitions replace them.
#include "interact/npinput.h"
__attribute__((weak)) void npKeyDown(unsigned char, int, int) {}
__attribute__((weak)) void npKeyUp(unsigned char, int, int) {}
__attribute__((weak)) void npKeyDownSpecial(int, int, int) {}
__attribute__((weak)) void npKeyUpSpecial(int, int, int) {}
__attribute__((weak)) void npMouseEvent(int, int, int, int) {}
__attribute__((weak)) void npMouseMotion(int, int) {}
__attribute__((weak)) void npMousePosition(int, int) {}
__attribute__((weak)) void npMouseWheel(int, int, int, int) {}
