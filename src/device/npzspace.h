// Stereo display: per-frame tracking and the stereo render path.
// Declared for the frame loop; an empty placeholder in npzspace.cpp until its subsystem lands.
#pragma once
struct NPdata;
void npZsUpdate(NPdata* data);
void npZsRender(NPdata* data);
