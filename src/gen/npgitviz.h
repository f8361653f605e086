// Issue feed: the per-frame step that runs a triggered fetch.
// Declared for the frame loop; the owning subsystem replaces the weak placeholder in npgitviz.cpp.
#pragma once
struct NPdata;
void npGitvizUpdate(NPdata* data);
