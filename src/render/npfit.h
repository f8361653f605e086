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
  NPfloatXYZ centre;           // the view's centre: the orbit target
  NPfloatXYZ data_centre;      // the centre of what is shown (aside of it when part of the window is covered)
  float distance;
  NPfloatXYZ eye;
  float clip_near, clip_far;
  int points;                  // nodes taken into account
};

// The view of the current camera that shows every drawn data root with its branches (kNPfitAll) or
// the selected glyphs (kNPfitSelection; the current node when nothing is selected) in the part of
// the window npFitWindowSpan leaves, keeping the camera's heading, tilt, field of view and aspect
// ratio. Returns false when there is nothing to show.
bool npFitCompute(int what, NPfitView* view, NPdata* data);
// The part of the window a fit may fill, in normalised window coordinates (-1 .. 1 across): right
// of the HUD item column (when drawn), left of the right-edge reserve (win.fit_reserve_right), less
// kNPfitMarginPixels at every edge; the middle third when less is left. The whole window before it
// has a size.
struct NPfitSpan {
  float left, right, bottom, top;
};
NPfitSpan npFitWindowSpan(NPdata* data);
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
