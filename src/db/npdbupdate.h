// Database load update: the per-frame step that runs a requested load update and reports it.
// Declared for the frame loop; an empty placeholder in npdbupdate.cpp until its subsystem lands.
#pragma once
struct NPdata;
void npdbFrameUpdate(NPdata* data);
