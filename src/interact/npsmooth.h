// Mouse smoothing: the ten-frame rings that turn raw mouse motion into the smoothed motion the
// camera and the node drag read. Called once per frame by the frame loop's service step.
#pragma once
struct NPdata;
void npMouseSmooth(NPdata* data);
