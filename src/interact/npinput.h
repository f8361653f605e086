// GLUT input callbacks for the keyboard (key map, interact/npkey.h) and the mouse (tools, picking,
// wheel, interact/npmouse.h). They reach the context through gData.
#pragma once
struct NPdata;

// Registers the callbacks below for the current window; the frame loop's callback registration
// calls it through its register_input hook.
void npInputRegister(NPdata* data);
void npKeyDown(unsigned char key, int x, int y);
void npKeyUp(unsigned char key, int x, int y);
void npKeyDownSpecial(int key, int x, int y);
void npKeyUpSpecial(int key, int x, int y);
void npMouseEvent(int button, int state, int x, int y);     // button press or release
void npMouseMotion(int x, int y);                          // motion with a button down
void npMousePosition(int x, int y);                        // motion without buttons
void npMouseWheel(int wheel, int direction, int x, int y);
