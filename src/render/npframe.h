// Frame loop: GLUT callback registration, one frame per display callback, reshape and GL state.
#pragma once
struct NPdata;
// Registers the window callbacks (called at start-up and after the window is re-created).
void npRegisterCallbacks(NPdata* data);
void npFrameDisplay();
void npFrameReshape(int width, int height);
// Allocates the window record's tag arrays and initialises the console record (start-up phase one).
void npInitWindow(NPdata* data);
