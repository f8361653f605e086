// Stereo display: per-frame tracking and the stereo render path.
// Declared for the frame loop; the owning subsystem replaces the weak placeholder in npzspace.cpp.
#pragma once
struct NPdata;
void npZsUpdate(NPdata* data);
void npZsRender(NPdata* data);
