// Stereo display with tracked stylus: start-up and shutdown through the runtime binding, per-frame
// tracking (viewport, stylus pose, stylus buttons acting as the mouse, the pick-mode button, the LED
// colour), and the stereo render path that draws each eye with the runtime's view and projection,
// picks for a pending mouse press and draws the stylus beam. Main thread only. Stereo is active from
// a successful npZsInit until npZsShutdown; without the runtime the program stays mono and nothing
// about stereo is posted.
#pragma once

struct NPdata;

// Error numbers of the stereo display (posted as "err %d - ZS msg: %s" with the runtime code's text).
enum {
  kNPzsErrBuffer = 8801, kNPzsErrViewport = 8802, kNPzsErrFrustum = 8803, kNPzsErrStylus = 8804,
  kNPzsErrLed = 8805, kNPzsErrFeature = 8806, kNPzsErrDisplay = 8807, kNPzsErrDisplayPos = 8808,
  kNPzsErrLedOff = 8810, kNPzsErrShutdown = 8811, kNPzsErrViewportPos = 8812,
  kNPzsErrViewportSize = 8813, kNPzsErrUpdate = 8814, kNPzsErrPose = 8815, kNPzsErrTransform = 8816,
  kNPzsErrAlloc = 8820, kNPzsErrLedColor = 8823, kNPzsErrButton0 = 8824, kNPzsErrButton1 = 8826,
  kNPzsErrButton2 = 8828, kNPzsErrFrame = 8830, kNPzsErrEyeView = 8831, kNPzsErrEyeProjection = 8832,
  kNPzsErrFeedback = 8835
};

// Start-up: binds the runtime, initialises it and creates the stereo buffer, viewport and frustum,
// finds the stylus (LED and second feature on) and the display. Returns 0 with stereo active; else
// stereo stays off and the result is the runtime code of a missing or failing runtime (nothing
// posted), kNPzsErrAlloc, or the error number of the step that failed (posted).
int npZsInit(NPdata* data);
// Per-frame tracking, called by the camera view with the camera look-at loaded: viewport position
// and size, tracking update, stylus pose, camera matrices, stylus buttons, LED colour.
void npZsUpdate(NPdata* data);
// The same with the camera's model-view matrix given (column-major), as npZsUpdate reads it from GL.
void npZsTrack(const float* camera_view, NPdata* data);
// The stereo render path: begins a stereo frame, runs a pending pick through the left eye and then
// the right, and draws the left eye and the right eye.
void npZsRender(NPdata* data);
// Draws one eye (0 left, 1 right): scene with the eye's view and projection, the stylus beam (not in
// the pick pass), the HUD. Into the eye's back buffer when the window is quad-buffered, else into
// the one back buffer.
void npZsDrawEye(int eye, NPdata* data);
// Shutdown (only while stereo is active): LED off, runtime shut down, the binding released.
void npZsShutdown(NPdata* data);
// Posts "err %d - ZS msg: %s" with the runtime code's text when code is not 0; returns code.
int npZsPostErr(int err, int code);
