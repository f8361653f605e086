// Frame loop: GLUT callback registration, one frame per display callback (service step, selection
// list, node update, HUD text, log transfer, draw or capture, 60 fps limiter, swap), reshape, the
// per-frame GL state, the camera view and the mono render path, and the colour-coded pick pass.
#pragma once
struct NPdata;

// Registers the window callbacks (called at start-up and after the window is re-created).
void npRegisterCallbacks(NPdata* data);
// One frame (GLUT display callback). Leaves the main loop when a quit was requested.
void npFrameDisplay();
// Viewport, perspective and aspect ratio for a new window size (GLUT reshape callback).
void npFrameReshape(int width, int height);
// Idle callback: does nothing.
void npFrameIdle();
// Starts the timer that keeps frames coming while the window is not drawn (covered, minimised or
// unmapped): when no display call came for a while, it runs the frame's steps without drawing
// (command line, loads, service step, node update, log) and a pending shot. Called once.
void npFrameTimerStart(NPdata* data);
// Viewport and the current camera's perspective for the current window size.
void npFrameProjection(NPdata* data);
// Allocates the window record's arrays (tag arrays, link queues, screen tag list) and initialises
// the console record (start-up phase one). Exits with code 1 when an allocation fails.
void npInitWindow(NPdata* data);
// Frees what npInitWindow allocated (context teardown).
void npFreeWindow(NPdata* data);

// The frame's steps before drawing, in order: command line from the sixth call on (it goes on
// after the loads it waits for), the view requests of loaders (a file's camera view, fitting the
// view to new data), service step, selection list, node update, HUD text update, log transfer,
// mouse reset. The caller holds nothing; the scene lock is taken here around the steps that touch
// the graph.
void npFrameUpdate(NPdata* data);
// Applies what finished loads asked of the view, when anything is pending: a file's camera view, the
// framing of a table of points. Takes the scene lock. Start-up commands call it again after the loads
// they waited for, which may end after the frame's own call.
void npFrameViewPending(NPdata* data);
// Rebuilds the selection list: every selected glyph and link by id order.
void npFrameSelectionList(NPdata* data);
// Fixed-function state every render path starts from: depth test, lighting and blending (off in
// the pick pass), clear, blend mode by alpha_mode, colour material and the two lights.
void npGLFrameState(NPdata* data);
// Camera look-at and the render path (stereo or mono); posts GL errors as 2388.
void npCameraView(NPdata* data);
// The mono render path: camera matrices, GL state, scene, HUD overlay. Inside the display call's
// own draw (keep.enabled) the scene part goes through npKeepDraw (render/npkeep.h).
void npRenderScene(NPdata* data);
// Steps shared by the mono and stereo render paths: the cursor shape a tool change asked for; the
// model-view GL holds stored as the current camera's view matrix with its inverse; the per-frame GL
// state, face culling, shade model and normalisation, then the scene; the HUD through its overlay
// look-at (the projection stays as it is).
void npFrameCursor(NPdata* data);
void npFrameCameraMatrix(NPdata* data);
void npFrameDrawScene(NPdata* data);
void npFrameDrawHud(NPdata* data);
// The two halves of npFrameDrawHud: the tags of the drawn scene, and the overlay over the scene.
void npFrameDrawTags(NPdata* data);
void npFrameDrawOverlay(NPdata* data);
// Renders a pick pass through the camera view and returns the id under window pixel (x, y)
// (y from the bottom), or 0 for the background or an id of kNPnodeMax or more: first the HUD alone
// (a HUD item there is the answer), then the scene with the HUD. The caller holds the scene lock.
// The back buffer holds the pick image afterwards (it is never swapped); the kept scene image is
// untouched.
int npPickRender(int x, int y, NPdata* data);
