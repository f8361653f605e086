// Cameras: the per-frame camera step (rates, mouse camera modes, orbit), the orbit target, the view
// direction, the mouse-wheel orbit zoom and the aspect ratio kept from reshape. A camera is a node,
// so its step is part of the node update; no GL calls here: the frame loop applies the result with
// gluLookAt and gluPerspective. The camera modes (cam_mode values) are in interact/npinputdata.h.
#pragma once
#include "types/npvec.h"

struct NPdata;
struct NPnode;

// Unit view direction for tilt t and heading h in degrees, with the roll in s.
NPfloatXYZS npCameraViewDir(NPfloatXYZ rotate);
// Keeps a camera's angles in range: tilt clamped to 0..180, heading wrapped once into 0..360,
// roll wrapped once into -180..180.
void npCameraClampAngles(NPfloatXYZ* rotate);
// One frame of a camera node: mouse motion by cam_mode (current node only), the orbit step (current
// camera with a non-zero orbit distance, not in Fly mode), the rates, the view direction, the world
// step or the orbit steering, and the altitude limits. Called by the per-frame node update.
void npCameraUpdate(NPnode* camera, NPdata* data);
// The orbit step: eye position around the orbit target at distance proximity.x (Zoom mode changes
// the distance by the vertical mouse motion); glides when the orbit smoothing flag is set.
void npCameraOrbit(NPnode* camera, NPdata* data);
// Takes the current node's world position (lifted for pins and rods at branch level 1) as the orbit
// target, starts the current camera orbiting from where it stands, and sets the smoothing flag.
void npSetCamTarget(NPdata* data);
// Holds the view a file gave the main camera when it is the current one: while it orbits, the orbit target becomes the point
// it looks at, at its orbit distance, until another node is made current.
void npCameraHoldView(NPdata* data);
// Ends a glide at once: an orbiting current camera moves to its orbit position (for a shot).
void npCameraSettle(NPdata* data);
// One wheel step s (+1 or -1): the current camera's orbit distance *= 1 - s * 0.2.
void npCameraWheel(int step, NPdata* data);
// Stores width / height as the current camera's aspect ratio; a zero or negative height keeps it.
void npCameraSetAspect(int width, int height, NPdata* data);
