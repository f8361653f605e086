// 3D mouse: the three GLUT spaceball callbacks (translation, rotation, buttons), registered by the
// frame loop. They never move anything themselves: they overwrite the rate fields of the current
// camera, or of the current node and the selected nodes (and change colours directly), and the
// per-frame update turns the rates into motion. The mode, camera sub-mode and edit tool live in the
// context's NPdof record (data->devices.dof). Main thread only; they reach the context through gData.
#pragma once

constexpr int kNPdofErrTool = 9801;   // a tool value outside 1..5 after a button-2 step

void npDofMotion(int x, int y, int z);
void npDofRotate(int rx, int ry, int rz);
// The line of an edit tool, as posted and shown by the HUD ("3Dmouse: Combo" .. "3Dmouse: Color" for
// 1..5); null for any other value.
const char* npDofToolLine(int tool);

// button 1, 2, ...; state as GLUT gives it (1, GLUT_UP, is the release that acts).
void npDofButton(int button, int state);
