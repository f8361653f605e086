// Channel playback: the per-frame playback step.
// Declared for the frame loop; the owning subsystem replaces the weak placeholder in npchplay.cpp.
#pragma once
struct NPdata;
void npChPlay(NPdata* data);
