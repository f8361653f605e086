// Database load update: the per-frame step that runs a requested load update and reports it.
// Declared for the frame loop; the owning subsystem replaces the weak placeholder in npdbupdate.cpp.
#pragma once
struct NPdata;
void npdbFrameUpdate(NPdata* data);
