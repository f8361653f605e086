// Issue feed: the per-frame step that runs a triggered fetch.
// Declared for the frame loop; an empty placeholder in npgitviz.cpp until its subsystem lands.
#pragma once
struct NPdata;
void npGitvizUpdate(NPdata* data);
