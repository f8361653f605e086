// Fitting the view to the data: the bounds of every drawn data root with its branches (or of the
// selection), placed as the scene drawing places them, and the camera distance at which they fill
// the view for the camera's own heading and tilt. Main thread, scene lock held by the caller.
#pragma once
#include "types/npvec.h"

struct NPdata;

enum { kNPfitAll = 1, kNPfitSelection = 2 };

// Where a fit puts the camera: the orbit target (the centre of what is shown), the orbit distance
// and the eye, and the clipping distances that keep it all in view.
struct NPfitView {
  NPfloatXYZ centre;
  float distance;
  NPfloatXYZ eye;
  float clip_near, clip_far;
  int points;                  // nodes taken into account
};

// The view of the current camera that shows every drawn data root with its branches (kNPfitAll) or
// the selected glyphs (kNPfitSelection; the current node when nothing is selected), keeping the
// camera's heading, tilt, field of view and aspect ratio. Returns false when there is nothing to show.
bool npFitCompute(int what, NPfitView* view, NPdata* data);
// The share of the window's half width and half height a fit may fill: what the HUD item column
// (when drawn) and the right-edge reserve (win.fit_reserve_right) leave, kept free on both sides so
// the data stays centred, less kNPfitMarginPixels at every edge. 1 and 1 before the window has a size.
void npFitWindowShare(float* share_x, float* share_y, NPdata* data);
constexpr float kNPfitMarginPixels = 28.0f;   // room for tick labels along the data's bounds
// Moves the current camera to that view: the orbit target becomes the centre and stays there
// through camera drags and background clicks until the user makes a node current (a pick, Tab, the
// arrow keys, the console's pick); the camera glides there (jump: moves at once). Posts what was
// framed, or "nothing to frame". Returns false when nothing was framed.
bool npFitView(int what, bool jump, NPdata* data);
// Turns a current camera that still looks straight down with its start-up angles to a
// three-quarter view (tilt kNPfitTilt, heading kNPfitHeading), for data that has depth.
void npFitThreeQuarter(NPdata* data);
constexpr float kNPfitTilt = 55.0f, kNPfitHeading = 15.0f;
