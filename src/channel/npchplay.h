// Channel playback: the per-frame playback step.
// Declared for the frame loop; an empty placeholder in npchplay.cpp until its subsystem lands.
#pragma once
struct NPdata;
void npChPlay(NPdata* data);
